// List texts: the modified-entity list ("ExtraDict") and the erased-entity map ("ExtraDie")
// a drawing carries beside its seals, with the splitter and the number reader under them. The
// input is the list text as UTF-16. The splitter also gets a separator of one to three units
// taken from the front of the text, so separators other than ":" and "," are tried too.
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "fuzz/common/fuzz_input.h"
#include "integrity/change_lists.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::u16string text = fuzzing::AsUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
  integrity::ParseModifiedList(text);
  integrity::ParseErasedMap(text);
  for (const auto& field : integrity::SplitText(text, u",")) integrity::ReadListNumber(field);
  if (!text.empty()) {
    const std::u16string_view view(text);
    const std::size_t separatorLength = std::min<std::size_t>(1 + text[0] % 3, view.size());
    integrity::SplitText(view.substr(separatorLength), view.substr(0, separatorLength));
  }
  return 0;
}
