// Basic types and result codes of the host's editor interface.
//
// Texts passed to the host are UTF-16 (ACHAR is char16_t). Prompt functions answer one of the
// RT* codes below: RTNORM (5100) is a normal answer; everything else means the user cancelled,
// pressed Enter without input, or the input could not be used. The values follow the host
// conventions modules are written against, so a module may compare them directly.
#pragma once

#include <cstdint>

using ACHAR = char16_t;

using ads_real = double;
using ads_point = ads_real[3];
using ads_name = std::int64_t[2];

enum : int {
  RTNORM = 5100,    // normal answer
  RTNONE = 5000,    // Enter pressed without input
  RTERROR = -5001,  // the request could not be carried out
  RTCAN = -5002,    // cancelled (Escape, or no answer left in a script)
  RTREJ = -5003,    // request rejected (bad argument)
  RTKWORD = -5005,  // a keyword was typed instead of a value
  RTINPUTTRUNCATED = -5008,
};

// Command flags accepted by the command registry.
enum : std::int32_t {
  ACRX_CMD_MODAL = 0x00000000,
  ACRX_CMD_TRANSPARENT = 0x00000001,
  ACRX_CMD_USEPICKSET = 0x00000002,
  ACRX_CMD_SESSION = 0x00200000,
};

// Messages the host sends to a module's entry point.
namespace AcRx {
enum AppMsgCode : int {
  kNullMsg = 0,
  kInitAppMsg = 1,
  kUnloadAppMsg = 2,
  kLoadDwgMsg = 3,
  kUnloadDwgMsg = 4,
  kInvkSubrMsg = 5,
  kCfgMsg = 6,
  kEndMsg = 7,
  kQuitMsg = 8,
  kSaveMsg = 9,
  kDependencyMsg = 10,
  kNoDependencyMsg = 11,
  kOleUnloadAppMsg = 12,
  kPreQuitMsg = 13,
  kInitDialogMsg = 14,
  kEndDialogMsg = 15,
};
enum AppRetCode : int {
  kRetOK = 0,
  kRetError = 3,
};
}  // namespace AcRx

// A command handler: runs on the host's main thread with the current document locked.
using AcRxFunctionPtr = void (*)();

// The entry points every module exports with C linkage:
//   extern "C" AcRx::AppRetCode acrxEntryPoint(AcRx::AppMsgCode msg, void* pkt);
//   extern "C" int acrxGetApiVersion();
// The host only loads modules whose acrxGetApiVersion() answers kHostApiVersion.
using AcrxEntryPointFn = AcRx::AppRetCode (*)(AcRx::AppMsgCode, void*);
using AcrxGetApiVersionFn = int (*)();
inline constexpr int kHostApiVersion = 19;
