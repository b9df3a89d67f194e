/*
 * Implements the editor calls for modules on top of the command processor and the current
 * frontend. Point and integer prompts loop: they read one word and either return, or print a
 * message in the host language and ask again. Points are parsed by splitting on commas and reading
 * each piece with strtod. Selection-set calls always report an empty selection, and the main frame
 * is the address of one static object.
 */
#include "host/runtime/editor.h"

#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/runtime/command_processor.h"
#include "host/runtime/host_language.h"
#include "host/runtime/wide_format.h"

namespace {

// A null prompt or message is treated as empty text.
std::u16string_view text(const ACHAR* p) { return p ? std::u16string_view(p) : std::u16string_view(); }

// Parses one finite number that fills `part` entirely.
bool parseNumber(std::u16string_view part, double* value) {
  std::string narrow;
  for (char16_t c : part) {
    // Any non-ASCII unit rejects the number, so strtod only ever sees ASCII.
    if (c > 0x7F) return false;
    narrow.push_back(static_cast<char>(c));
  }
  while (!narrow.empty() && narrow.front() == ' ') narrow.erase(0, 1);
  if (narrow.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(narrow.c_str(), &end);
  // Leading spaces are dropped but trailing ones are not, so "1.5 " fails because strtod stops
  // before the end. "inf" and "nan" parse but fail the finite test.
  if (end != narrow.c_str() + narrow.size() || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

// "x,y" or "x,y,z"; "@dx,dy[,dz]" relative to `base` when there is one.
bool parsePoint(std::u16string_view input, const ads_real* base, ads_point out) {
  bool relative = false;
  if (!input.empty() && input.front() == u'@') {
    // "@" without a base point is refused, and askPoint asks again.
    if (!base) return false;
    relative = true;
    input.remove_prefix(1);
  }
  std::vector<std::u16string_view> parts;
  std::size_t start = 0;
  // Empty pieces are kept: "1,,2" gives three parts, and parseNumber rejects the empty middle one.
  for (std::size_t i = 0; i <= input.size(); ++i) {
    if (i == input.size() || input[i] == u',') {
      parts.push_back(input.substr(start, i - start));
      start = i + 1;
    }
  }
  if (parts.size() < 2 || parts.size() > 3) return false;
  double v[3] = {0, 0, 0};
  for (std::size_t i = 0; i < parts.size(); ++i)
    if (!parseNumber(parts[i], &v[i])) return false;
  // An absolute two-value point takes its z from the base point when there is one, otherwise z is
  // 0.
  if (parts.size() == 2 && base && !relative) v[2] = base[2];
  // For a relative point, base (10,5,1) with "@2,3" gives (12,8,1), since the missing dz stays 0.
  for (int i = 0; i < 3; ++i) out[i] = relative ? base[i] + v[i] : v[i];
  return true;
}

int askPoint(const ads_real* base, const ACHAR* prompt, ads_point result) {
  // Loops until a valid point, an empty answer (RTNONE) or a cancel (RTCAN).
  for (;;) {
    const std::optional<std::u16string> answer = hostCommandProcessor().readInput(text(prompt), InputKind::Word);
    if (!answer) return RTCAN;
    if (answer->empty()) return RTNONE;
    if (parsePoint(*answer, base, result)) return RTNORM;
    acutPrintf(u"\n%s\n", std::u16string(hostText(u"Point or option keyword required: type X,Y (or X,Y,Z, or @DX,DY from the base point).",
                                                   u"需要点或选项关键字：请输入 X,Y（或 X,Y,Z，或相对基点的 @DX,DY）。")).c_str());
  }
}

// Only its address is used, as the main window handle, and it lives for the whole process.
struct HostFrame {};
HostFrame mainFrame;

}  // namespace

int acedGetPoint(const ads_point basePoint, const ACHAR* prompt, ads_point result) {
  // The base point may be null here, while acedGetCorner requires one.
  if (!result) return RTREJ;
  return askPoint(basePoint, prompt, result);
}

int acedGetCorner(const ads_point basePoint, const ACHAR* prompt, ads_point result) {
  if (!basePoint || !result) return RTREJ;
  return askPoint(basePoint, prompt, result);
}

int acedGetString(int allowBlanks, const ACHAR* prompt, ACHAR* result, std::size_t size) {
  if (!result || size == 0) return RTREJ;
  const std::optional<std::u16string> answer =
      hostCommandProcessor().readInput(text(prompt), allowBlanks ? InputKind::Line : InputKind::Word);
  if (!answer) return RTCAN;
  // Cuts the answer to size-1 units plus the terminator; with size 4, "hello" becomes "hel". An
  // empty answer is still RTNORM.
  const std::size_t n = std::min(answer->size(), size - 1);
  answer->copy(result, n);
  result[n] = 0;
  return RTNORM;
}

int acedGetInt(const ACHAR* prompt, int* result) {
  if (!result) return RTREJ;
  for (;;) {
    const std::optional<std::u16string> answer = hostCommandProcessor().readInput(text(prompt), InputKind::Word);
    if (!answer) return RTCAN;
    if (answer->empty()) return RTNONE;
    double v = 0;
    // Takes whole values only: "3.0" gives 3 and "3.5" is refused, as is anything outside
    // -32768..32767.
    if (parseNumber(*answer, &v) && v == std::floor(v) && v >= -32768 && v <= 32767) {
      *result = static_cast<int>(v);
      return RTNORM;
    }
    acutPrintf(u"\n%s\n", std::u16string(hostText(u"Requires an integer between -32768 and 32767.", u"需要 -32768 到 32767 之间的整数。")).c_str());
  }
}

int acedAlert(const ACHAR* message) {
  hostFrontend().alert(text(message));
  return RTNORM;
}

int acutPrintf(const ACHAR* format, ...) {
  std::va_list args;
  va_start(args, format);
  const std::u16string out = formatWide(format, args);
  va_end(args);
  hostFrontend().print(out);
  // Counts UTF-16 units of the formatted text, not bytes.
  return static_cast<int>(out.size());
}

int acedSSGet(const ACHAR*, const void*, const void*, const void*, ads_name selection) {
  // Always fails, but first clears the selection name so a caller never reads stale values.
  if (selection) selection[0] = selection[1] = 0;
  return RTERROR;
}

int acedSSFree(const ads_name) { return RTNORM; }

int acedSSLength(const ads_name, std::int32_t* length) {
  if (length) *length = 0;
  return RTERROR;
}

HostWindowHandle acedGetAcadFrame() { return &mainFrame; }

void InitAcUiDLL() {}

// The owner handle is ignored; the answer comes straight from the frontend.
int hostMessageBox(HostWindowHandle, const ACHAR* messageText, const ACHAR* caption, unsigned type) {
  return hostFrontend().messageBox(text(messageText), text(caption), type);
}
