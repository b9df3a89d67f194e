/*
 * Builds a Control tree from a parsed SkinElement tree. Each tag is looked up in the kTags table
 * to choose a ControlKind, and the element's UTF-8 attributes are converted to UTF-16 and handed
 * to the control. Children are built recursively and added to their parent. The first failure
 * stops the build and leaves one message with the element's source line in the shared error
 * string. BuildControls also requires the root to be <Window>.
 */
#include "platform/dui/skin_builder.h"

#include <optional>

#include "platform/os/codepage.h"

namespace dui {
namespace {

struct TagEntry {
  const char* tag;
  ControlKind kind;
};

// Every control tag a skin may use.
constexpr TagEntry kTags[] = {
    {"Window", ControlKind::kContainer},
    {"Container", ControlKind::kContainer},
    {"VerticalLayout", ControlKind::kContainer},
    {"HorizontalLayout", ControlKind::kContainer},
    {"Control", ControlKind::kLabel},
    {"Label", ControlKind::kLabel},
    {"Text", ControlKind::kLabel},
    {"Button", ControlKind::kButton},
    {"CheckBox", ControlKind::kCheckBox},
    {"Option", ControlKind::kOption},
    {"Edit", ControlKind::kEdit},
    {"List", ControlKind::kList},
    {"Combo", ControlKind::kCombo},
    {"ListContainerElement", ControlKind::kListElement},
    {"ListLabelElement", ControlKind::kListElement},
};

// Elements that describe the look (fonts, defaults) and are not controls.
constexpr const char* kLookTags[] = {"Font", "Default", "Image"};

// A linear search with an exact, case-sensitive match. For example, "button" is unknown.
std::optional<ControlKind> KindOf(const std::string& tag) {
  for (const auto& entry : kTags) {
    if (tag == entry.tag) return entry.kind;
  }
  return std::nullopt;
}

bool IsLookTag(const std::string& tag) {
  for (const char* look : kLookTags) {
    if (tag == look) return true;
  }
  return false;
}

std::unique_ptr<Control> Build(const SkinElement& element, std::string& error) {
  const auto kind = KindOf(element.tag);
  if (!kind) {
    error = "line " + std::to_string(element.line) + ": unknown control <" + element.tag + ">";
    return nullptr;
  }
  auto control = MakeControl(*kind, element.tag);
  for (const auto& [key, value] : element.attributes) {
    auto wide = platform::Utf8ToUtf16(value);
    // Conversion failure rejects the whole skin rather than setting a truncated attribute.
    if (!wide) {
      error = "line " + std::to_string(element.line) + ": attribute " + key + " is not valid UTF-8";
      return nullptr;
    }
    control->SetAttribute(key, std::move(*wide));
  }
  for (const auto& child : element.children) {
    // A look element is skipped together with all of its children. Only a child may be a look tag,
    // because the root must be <Window>.
    if (IsLookTag(child.tag)) continue;
    auto built = Build(child, error);
    if (!built) return nullptr;
    // Add decides which kinds a control may hold. The refusal is reported at the child's line, not
    // the parent's.
    if (!control->Add(std::move(built))) {
      error = "line " + std::to_string(child.line) + ": <" + element.tag + "> cannot hold <" + child.tag + ">";
      return nullptr;
    }
  }
  return control;
}

}  // namespace

BuildResult BuildControls(const SkinElement& window) {
  BuildResult result;
  // Checking the root tag first gives a clearer message than the generic unknown-control error.
  if (window.tag != "Window") {
    result.error = "the skin's root element is <" + window.tag + ">, not <Window>";
    return result;
  }
  result.root = Build(window, result.error);
  return result;
}

}  // namespace dui
