/*
 * Records a shadow's look with range checks: a size of 0 to 20 and offsets of -20 to 20, else
 * false with nothing changed; the colour keeps its low 24 bits, and Initialize sets one file-wide
 * instance pointer.
 */
#include "platform/dui/window_shadow.h"

#include "platform/dui/skin_window.h"

namespace dui {
namespace {
const void* g_instance = nullptr;
}

void WindowShadow::Initialize(const void* instance) { g_instance = instance; }
const void* WindowShadow::instance() { return g_instance; }

void WindowShadow::Create(SkinWindow* window) {
  if (window != nullptr) window->SetShadow(this);
}

bool WindowShadow::SetSize(int size) {
  if (size < 0 || size > 20) return false;
  size_ = size;
  return true;
}

bool WindowShadow::SetPosition(int x, int y) {
  if (x < -20 || x > 20 || y < -20 || y > 20) return false;
  x_ = x;
  y_ = y;
  return true;
}

bool WindowShadow::SetColor(uint32_t rgb) {
  color_ = rgb & 0xFFFFFFu;
  return true;
}

}  // namespace dui
