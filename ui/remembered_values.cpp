#include "ui/remembered_values.h"

#include <string.h>

namespace ui {

RememberedValues& Remembered() {
  static RememberedValues values;
  return values;
}

void WipeText(std::u16string& text) {
  // explicit_bzero is not removed by the optimiser the way a plain fill of dying memory can be.
  if (!text.empty()) explicit_bzero(text.data(), text.size() * sizeof(char16_t));
  text.clear();
}

void ForgetPin() {
  RememberedValues& values = Remembered();
  values.RememberPin = false;
  WipeText(values.SavedPin);
  values.PinDevice.clear();
}

void WipeRememberedValues() {
  RememberedValues& values = Remembered();
  ForgetPin();
  values.LastKeyName.clear();
  values.ProtectedLayers.clear();
}

}  // namespace ui
