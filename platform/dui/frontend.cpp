#include "platform/dui/frontend.h"

#include <iostream>

#include "platform/dui/scripted_frontend.h"

namespace dui {
namespace {

Frontend* g_frontend = nullptr;

}  // namespace

void SetDefaultFrontend(Frontend* frontend) { g_frontend = frontend; }

Frontend& DefaultFrontend() {
  if (g_frontend != nullptr) return *g_frontend;
  // Without a chosen frontend a dialog must still end and its messages must still be seen.
  static ScriptedFrontend fallback(&std::cerr);
  return fallback;
}

}  // namespace dui
