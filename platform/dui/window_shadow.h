// A drop shadow around a dialog window. The toolkit records the shadow's look so a frontend
// that can draw one does; the terminal frontend ignores it. The shadow belongs to the dialog
// that creates it and must live as long as the window it is attached to.
#pragma once

#include <cstdint>

namespace dui {

class SkinWindow;

class WindowShadow {
 public:
  // Records the program instance the shadows belong to (kept for frontends that draw them).
  static void Initialize(const void* instance);
  static const void* instance();

  // Attaches the shadow to |window|; the window reports it through SkinWindow::shadow().
  void Create(SkinWindow* window);
  bool SetSize(int size);
  bool SetPosition(int x, int y);
  bool SetColor(uint32_t rgb);

  int size() const { return size_; }
  int offsetX() const { return x_; }
  int offsetY() const { return y_; }
  uint32_t color() const { return color_; }

 private:
  int size_ = 0;
  int x_ = 0;
  int y_ = 0;
  uint32_t color_ = 0;
};

}  // namespace dui
