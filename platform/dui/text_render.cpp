#include "platform/dui/text_render.h"

#include <vector>

#include "platform/dui/skin_window.h"
#include "platform/os/codepage.h"

namespace dui {
namespace {

std::string Narrow(std::u16string_view text) {
  // Text shown on a terminal: control characters would move the cursor, so they are escaped.
  std::u16string clean;
  for (char16_t c : text) {
    if (c < 0x20 || c == 0x7F) {
      static const char kHex[] = "0123456789abcdef";
      clean += u"\\x";
      clean += static_cast<char16_t>(kHex[(c >> 4) & 0xF]);
      clean += static_cast<char16_t>(kHex[c & 0xF]);
    } else {
      clean += c;
    }
  }
  auto utf8 = platform::Utf16ToUtf8(clean);
  return utf8 ? *utf8 : std::string("?");
}

// What a control shows as its text; a control without text shows its name in braces, so a
// person still has a word to name it by.
std::string ShownText(const Control& c) {
  if (!c.GetText().empty()) return Narrow(c.GetText());
  const std::u16string name = c.GetName();
  return name.empty() ? std::string() : "{" + Narrow(name) + "}";
}

std::string Join(const std::vector<std::string>& parts) {
  std::string line;
  for (const auto& p : parts) {
    if (p.empty()) continue;
    if (!line.empty()) line += "  ";
    line += p;
  }
  return line;
}

// What a check box shows. A box drawn with a check image shows that image's state (programs
// mark rows that way); other boxes show their selected state.
std::string CheckMark(const Control& c) {
  const std::u16string image = c.GetBkImage();
  if (image.find(u"uncheck.png") != std::u16string::npos) return "[ ]";
  if (image.find(u"check.png") != std::u16string::npos) return "[x]";
  return c.IsSelected() ? "[x]" : "[ ]";
}

// The texts of a row, joined on one line, with the mark of its first check box.
std::string RowText(Control& row) {
  std::vector<std::string> texts;
  std::string mark;
  row.ForEach([&](Control& c) {
    if (&c == &row) {
      if (!c.GetText().empty()) texts.push_back(Narrow(c.GetText()));
      return;
    }
    if (c.IsCheckable()) {
      if (mark.empty()) mark = CheckMark(c);
      if (!c.GetText().empty()) texts.push_back(Narrow(c.GetText()));
    } else if (c.kind() == ControlKind::kLabel && !c.GetText().empty()) {
      texts.push_back(Narrow(c.GetText()));
    }
  });
  if (!mark.empty()) texts.insert(texts.begin(), mark);
  return Join(texts);
}

void Render(Control& c, std::vector<std::string>& lines);

std::vector<std::string> Lines(Control& c) {
  std::vector<std::string> lines;
  Render(c, lines);
  return lines;
}

void Render(Control& c, std::vector<std::string>& lines) {
  if (!c.IsVisible()) return;
  switch (c.kind()) {
    case ControlKind::kContainer:
    case ControlKind::kListElement: {
      if (c.className() == "HorizontalLayout") {
        // The children's first lines share one line; longer children (lists) continue below.
        std::vector<std::string> parts;
        std::vector<std::string> below;
        for (size_t i = 0; i < c.GetCount(); ++i) {
          const auto childLines = Lines(*c.GetItemAt(i));
          if (childLines.empty()) continue;
          parts.push_back(childLines.front());
          below.insert(below.end(), childLines.begin() + 1, childLines.end());
        }
        if (std::string line = Join(parts); !line.empty()) lines.push_back(line);
        lines.insert(lines.end(), below.begin(), below.end());
      } else {
        for (size_t i = 0; i < c.GetCount(); ++i) Render(*c.GetItemAt(i), lines);
      }
      return;
    }
    case ControlKind::kLabel: {
      std::vector<std::string> parts{Narrow(c.GetText())};
      if (!c.GetText().empty() || !c.GetBkImage().empty()) {
        if (!c.GetBkImage().empty()) parts.push_back("<" + Narrow(c.GetBkImage()) + ">");
      }
      if (std::string line = Join(parts); !line.empty()) lines.push_back(line);
      return;
    }
    case ControlKind::kButton:
      lines.push_back("[" + ShownText(c) + "]");
      return;
    case ControlKind::kCheckBox:
    case ControlKind::kOption:
      lines.push_back(Join({CheckMark(c), ShownText(c)}));
      return;
    case ControlKind::kEdit: {
      std::string shown = c.IsPassword() ? std::string(c.GetText().size(), '*') : Narrow(c.GetText());
      lines.push_back("\"" + shown + "\"");
      return;
    }
    case ControlKind::kList:
    case ControlKind::kCombo: {
      auto& list = static_cast<ListControl&>(c);
      const size_t n = c.GetCount();
      lines.push_back(std::to_string(n) + (c.kind() == ControlKind::kList ? (n == 1 ? " row" : " rows") : (n == 1 ? " entry" : " entries")));
      for (size_t i = 0; i < c.GetCount(); ++i) {
        const bool current = static_cast<int>(i) == list.GetCurSel();
        lines.push_back(std::string(current ? " > " : "   ") + std::to_string(i + 1) + ") " + RowText(*c.GetItemAt(i)));
      }
      return;
    }
  }
}

}  // namespace

std::string RenderWindow(const SkinWindow& window) {
  std::string out = "=== " + Narrow(window.GetWindowText()) + " ===\n";
  if (window.root() != nullptr) {
    for (const auto& line : Lines(*window.root())) out += line + "\n";
  }
  return out;
}

}  // namespace dui
