// The host's editor functions for modules: prompts, alerts, the command line, selection
// sets, the main window and message boxes.
//
// Prompts read their answers through the command processor (typed-ahead text first, then the
// current frontend); everything shown goes to the current frontend. All of them run on the
// host's main thread, normally from inside a command.
#pragma once

#include <cstddef>

#include "host/runtime/ads.h"
#include "host/runtime/frontend.h"

// Asks for a point, typed as "x,y" or "x,y,z" (or "@dx,dy" relative to `basePoint` when one
// is given). RTNORM with the point in `result`; RTNONE for Enter without input; RTCAN when
// cancelled. Input that is not a point is refused and asked for again.
int acedGetPoint(const ads_point basePoint, const ACHAR* prompt, ads_point result);
// Asks for the opposite corner of a rectangle starting at `basePoint` (required).
int acedGetCorner(const ads_point basePoint, const ACHAR* prompt, ads_point result);
// Asks for a text; with `allowBlanks` non-zero only Enter ends it. The answer is cut to fit
// `size` units (terminator included). RTNORM or RTCAN.
int acedGetString(int allowBlanks, const ACHAR* prompt, ACHAR* result, std::size_t size);
// Asks for a whole number; RTNORM, RTNONE (Enter) or RTCAN.
int acedGetInt(const ACHAR* prompt, int* result);

// A modal alert through the frontend. RTNORM.
int acedAlert(const ACHAR* message);
// Prints on the command line (formatting as in wide_format.h). Returns the units printed.
int acutPrintf(const ACHAR* format, ...);

// Selection sets. This host keeps no pick-first selection, so the implied selection ("_I" or
// "I") is always empty and answers RTERROR, as it does when nothing was picked beforehand;
// any other mode is not supported and answers RTERROR too. `filter` is a result-buffer chain
// and is not used.
int acedSSGet(const ACHAR* mode, const void* point1, const void* point2, const void* filter, ads_name selection);
int acedSSFree(const ads_name selection);
int acedSSLength(const ads_name selection, std::int32_t* length);

// The host main frame window, owner of every dialog and message box. Valid for the whole
// process; never nullptr.
using HostWindowHandle = void*;
HostWindowHandle acedGetAcadFrame();

// The host's user-interface extension library needs no setting up here.
void InitAcUiDLL();

// A modal message box owned by `owner` (ignored: the frontend has one place to show it).
// `type` combines HOST_MB_OK or HOST_MB_OKCANCEL with an icon; the answer is HOST_IDOK or
// HOST_IDCANCEL.
int hostMessageBox(HostWindowHandle owner, const ACHAR* text, const ACHAR* caption, unsigned type);
