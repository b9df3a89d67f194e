// XML document: request templates and cloud replies are loaded, walked, read and edited
// through CXmlDoc. The input's first byte picks child names to look for and whether to edit;
// the rest is the document as UTF-8 (as replies arrive) or, with the top bit set, as raw
// UTF-16 units. Escaping and unescaping must give the text back.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/common/fuzz_input.h"
#include "platform/os/codepage.h"
#include "support/xml_doc.h"

namespace {

constexpr std::u16string_view kNames[] = {u"Msg", u"Ret", u"Data", u"SignName", u"Sign", u"Content",
                                          u"Trigger", u"a", u"b", u""};
constexpr std::size_t kNameCount = sizeof kNames / sizeof kNames[0];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::FuzzInput input(data, size);
  const std::uint8_t choice = input.Byte();
  const std::string body = input.Rest();
  const std::u16string text = (choice & 0x80) ? fuzzing::AsUtf16(body) : platform::Utf8ToUtf16Lossy(body);

  CXmlDoc doc;
  doc.LoadText(text);
  doc.GetResult();
  // Walk down along names picked by the choice byte, reading every child met on the way.
  for (int depth = 0; depth < 4; ++depth) {
    const std::u16string_view name = kNames[(choice >> depth) % kNameCount];
    if (!doc.FindChild(name)) break;
    doc.GetChildText();
    if ((choice & 0x40) && depth == 1) {
      doc.SetChildText(u"x<&>y");
      CXmlDoc again;
      again.LoadText(doc.GetText());
      break;
    }
    if (!doc.EnterChild()) break;
  }
  doc.ResetPosition();
  CXmlDoc::UnescapeText(text);
  // Escaping is undone exactly by unescaping, whatever the text holds.
  if (CXmlDoc::UnescapeText(CXmlDoc::EscapeText(text, (choice & 1) != 0)) != text) {
    std::fprintf(stderr, "escaping does not round-trip\n");
    std::abort();
  }
  return 0;
}
