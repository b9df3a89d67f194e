/*
 * Builds the signing dialog's key list and layer rows, and turns the user's clicks and keys into a
 * confirmed or a cancelled choice. AddKey collects entries before the window exists; InitWindow
 * copies them into "comboKeyName" and selects one, and Notify records that selection in
 * selectedIndex_. Each layer row's check box keeps its state in the custom attribute "bMark" and a
 * matching background image. All the boxes share the group "listcheck", through which
 * UpdateAllOrNone, SetAllMarks and Confirm reach them. Confirm writes the choices into the
 * process-wide remembered values and closes with 1; cancel also closes with 1, so only cancelled()
 * tells the two apart.
 */
#include "ui/dlg_single_page_sign.h"

#include "platform/dui/frontend.h"
#include "ui/remembered_values.h"

namespace ui {
namespace {

constexpr char16_t kCheckedImage[] = u"file='Image/check.png' dest='0,0,16,16'";
constexpr char16_t kUncheckedImage[] = u"file='Image/uncheck.png' dest='0,0,16,16'";
constexpr char16_t kMarkGroup[] = u"listcheck";

// The mark is this custom attribute, not the check box's own check state; a missing attribute
// reads as unmarked.
bool IsMarked(const dui::Control& box) {
  const auto* mark = box.GetCustomAttribute("bMark");
  return mark != nullptr && *mark == u"check";
}

// The attribute and the image change together, so the drawn mark always matches what Confirm
// reads.
void Mark(dui::Control& box, bool marked) {
  if (marked) {
    box.AddCustomAttribute("bMark", u"check");
    box.SetBkImage(kCheckedImage);
  } else {
    box.RemoveCustomAttribute("bMark");
    box.SetBkImage(kUncheckedImage);
  }
}

std::unique_ptr<dui::Control> Layout(const char* className, int width, int height) {
  auto layout = dui::MakeControl(dui::ControlKind::kContainer, className);
  layout->SetFixedWidth(width);
  layout->SetFixedHeight(height);
  return layout;
}

// One layer row: the name on the left, the protection check box on the right.
std::unique_ptr<dui::Control> LayerRow(const std::u16string& layer) {
  auto label = dui::MakeControl(dui::ControlKind::kLabel, "Label");
  label->SetAttribute("name", layer);
  label->SetText(layer);
  label->SetAttribute("textpadding", u"15,0,0,0");
  label->SetAttribute("font", u"6");
  label->SetAttribute("valign", u"center");
  label->SetAttribute("height", u"30");
  label->SetAttribute("textcolor", u"#FF333333");
  auto nameColumn = Layout("VerticalLayout", 444, 30);
  nameColumn->Add(std::move(label));

  // Every row's box has the same name "selectme", so Notify routes all of them by that name, while
  // "layername" tells them apart; each row starts marked.
  auto box = dui::MakeControl(dui::ControlKind::kCheckBox, "CheckBox");
  box->SetAttribute("name", u"selectme");
  box->AddCustomAttribute("layername", layer);
  box->SetAttribute("padding", u"5,5,0,0");
  box->SetAttribute("endellipsis", u"true");
  box->SetAttribute("textcolor", u"#FF386382");
  box->SetAttribute("hottextcolor", u"#FF386382");
  box->SetAttribute("selectedtextcolor", u"#FF386382");
  box->SetAttribute("disabledtextcolor", u"#FFbac0c5");
  box->SetAttribute("textpadding", u"20,3,0,0");
  box->SetAttribute("align", u"left");
  box->AddCustomAttribute("bMark", u"check");
  box->SetBkImage(kCheckedImage);
  // The shared group is how GetOptionGroup later finds every row's box without walking the list.
  box->SetAttribute("group", kMarkGroup);
  auto markColumn = Layout("VerticalLayout", 100, 30);
  markColumn->Add(std::move(box));

  auto line = Layout("HorizontalLayout", 544, 30);
  line->Add(std::move(nameColumn));
  line->Add(std::move(markColumn));
  auto row = dui::MakeControl(dui::ControlKind::kListElement, "ListContainerElement");
  row->SetFixedHeight(30);
  row->Add(std::move(line));
  return row;
}

}  // namespace

CDlgSinglePageSign::CDlgSinglePageSign(std::u16string title) : CSealDialog(std::move(title)) {}

CDlgSinglePageSign::~CDlgSinglePageSign() = default;

void CDlgSinglePageSign::AddKey(std::u16string name, uint32_t keyType, uint32_t index, bool requiresPin) {
  // The aggregate follows the struct's field order, so index comes before keyType even though the
  // parameters are the other way round: AddKey(name, 7, 4, false) stores index 4 and keyType 7.
  entries_.push_back(KeyEntry{std::move(name), index, keyType, static_cast<uint8_t>(requiresPin ? 1 : 0)});
}

const KeyEntry* CDlgSinglePageSign::SelectedEntry() const {
  // selectedIndex_ stays -1 until a combo selection reaches Notify; the upper bound also covers an
  // index beyond the entries.
  if (selectedIndex_ < 0 || selectedIndex_ >= static_cast<int>(entries_.size())) return nullptr;
  return &entries_[static_cast<size_t>(selectedIndex_)];
}

const std::u16string& CDlgSinglePageSign::SavedPin() { return Remembered().SavedPin; }

// Returns a copy, so later changes to the remembered layers do not affect the caller's vector.
std::vector<std::u16string> CDlgSinglePageSign::ProtectedLayers() { return Remembered().ProtectedLayers; }

void CDlgSinglePageSign::ForgetPin() { ui::ForgetPin(); }

void CDlgSinglePageSign::FillLayers(const std::vector<std::u16string>& layerNames) {
  dui::Control* list = FindControl(u"list_data");
  // Without the list or without names the existing rows stay; otherwise each call replaces every
  // row.
  if (list == nullptr || layerNames.empty()) return;
  list->RemoveAll();
  for (const auto& layer : layerNames) list->Add(LayerRow(layer));
}

void CDlgSinglePageSign::InitWindow() {
  dui::WindowShadow::Initialize(this);
  shadow_.Create(this);
  shadow_.SetSize(3);
  shadow_.SetPosition(0, 3);
  shadow_.SetColor(0xC9C9C9);

  // selectedIndex_ is set only in Notify, so the SelectItem below has to reach it as an
  // itemselect; initialising_ makes that first one keep the remembered PIN. For example, entries
  // 甲, 乙, 甲, 丙 with 甲 remembered give preselect 2. With no entries nothing is selected, and
  // Confirm later returns at once.
  if (dui::ListControl* combo = dui::AsList(FindControl(u"comboKeyName"))) {
    int preselect = -1;
    for (size_t i = 0; i < entries_.size(); ++i) {
      auto item = dui::MakeControl(dui::ControlKind::kListElement, "ListLabelElement");
      item->SetText(entries_[i].name);
      combo->Add(std::move(item));
      // The last entry of the remembered name wins when names repeat.
      if (entries_[i].name == Remembered().LastKeyName) preselect = static_cast<int>(i);
    }
    if (preselect >= 0) {
      combo->SelectItem(preselect);
    } else if (combo->GetCount() > 0) {
      combo->SelectItem(0);
    }
  }
  ApplyRememberedPin();
  SetFocus(FindControl(u"btnOk"));
  if (dui::Control* caption = FindControl(u"loginTitle")) caption->SetText(title());
}

void CDlgSinglePageSign::ApplyRememberedPin() {
  const RememberedValues& values = Remembered();
  // The PIN is prefilled only when RememberPin is set, although SavedPin may hold a value either
  // way.
  if (dui::Control* remember = FindControl(u"checkRememberPin")) remember->SetCheck(values.RememberPin);
  if (dui::Control* pin = FindControl(u"editKeyPin")) pin->SetText(values.RememberPin ? values.SavedPin : u"");
}

void CDlgSinglePageSign::Notify(const dui::Notification& msg) {
  if (msg.type == "itemselect") {
    dui::ListControl* combo = dui::AsList(msg.sender);
    if (msg.senderName != u"comboKeyName" || combo == nullptr) return;
    // The first itemselect from the combo is treated as part of initialisation; after it the flag
    // stays cleared.
    selectedIndex_ = combo->GetCurSel();
    // Choosing another seal always asks for its PIN again.
    if (!initialising_) {
      // ForgetPin clears the remember flag and the saved PIN, so the next call empties the edit
      // and unchecks the box.
      ui::ForgetPin();
      ApplyRememberedPin();
    }
    initialising_ = false;
    return;
  }
  if (msg.type != "click") return;
  // Cancel closes with the same 1 as a confirmation; cancelled_ is what callers must check.
  if (msg.senderName == u"btnClose" || msg.senderName == u"btnCancle") {
    cancelled_ = true;
    Close(1);
  } else if (msg.senderName == u"btnOk") {
    Confirm();
  } else if (msg.senderName == u"selectme") {
    ToggleRowMark(*msg.sender);
  } else if (msg.senderName == u"protectall") {
    SetAllMarks(true);
  } else if (msg.senderName == u"unprotect") {
    SetAllMarks(false);
  } else if (msg.senderName == u"continusign") {
    // The click arrives before the check box changes: the new state is the opposite.
    continuousSign_ = !msg.sender->GetCheck();
  }
}

long CDlgSinglePageSign::MessageHandler(unsigned message, uintptr_t wParam, intptr_t lParam, bool& handled) {
  // Enter confirms and Escape cancels. Both are marked handled, so the base handler never sees
  // them.
  if (message == dui::kMsgKeyDown && wParam == dui::kVkReturn) {
    handled = true;
    Confirm();
    return 1;
  }
  if (message == dui::kMsgKeyDown && wParam == dui::kVkEscape) {
    handled = true;
    cancelled_ = true;
    Close(1);
    return 1;
  }
  return dui::SkinWindow::MessageHandler(message, wParam, lParam, handled);
}

void CDlgSinglePageSign::ToggleRowMark(dui::Control& box) {
  Mark(box, !IsMarked(box));
  UpdateAllOrNone();
}

void CDlgSinglePageSign::SetAllMarks(bool marked) {
  // The protectall and unprotect boxes are left alone here, since those are the controls whose
  // click leads to this call.
  for (dui::Control* box : GetOptionGroup(kMarkGroup)) Mark(*box, marked);
}

void CDlgSinglePageSign::UpdateAllOrNone() {
  const auto rows = GetOptionGroup(kMarkGroup);
  size_t marked = 0;
  for (const dui::Control* box : rows) marked += IsMarked(*box) ? 1 : 0;
  dui::Control* all = FindControl(u"protectall");
  dui::Control* none = FindControl(u"unprotect");
  // With no rows at all, marked and rows.size() are both 0, so this first branch runs and only
  // protectall is touched.
  if (marked == rows.size()) {
    if (all) all->SetCheck(true);
  } else if (marked == 0) {
    if (none) none->SetCheck(true);
  } else {
    if (all) all->SetCheck(false);
    if (none) none->SetCheck(false);
  }
}

void CDlgSinglePageSign::Confirm() {
  const KeyEntry* entry = SelectedEntry();
  // Without a selected entry there is nothing to confirm; the user can still cancel.
  if (entry == nullptr) return;
  dui::Control* pinEdit = FindControl(u"editKeyPin");
  std::u16string pin = pinEdit ? pinEdit->GetText() : std::u16string();
  // The PIN check runs before the layer check, so an empty PIN with no marked layer reports only
  // the PIN.
  if (pin.empty() && entry->requiresPin) {
    ShowMessage(kEmptyPinText, kHintCaption, dui::kMbOk);
    return;
  }
  RememberedValues& values = Remembered();
  const auto rows = GetOptionGroup(kMarkGroup);
  // The revoke command's login has no layer rows and leaves the remembered layers alone.
  if (!rows.empty()) {
    std::vector<std::u16string> layers;
    for (const dui::Control* box : rows) {
      const auto* layer = box->GetCustomAttribute("layername");
      if (IsMarked(*box) && layer != nullptr && !layer->empty()) layers.push_back(*layer);
    }
    if (layers.empty()) {
      // The typed PIN is wiped before returning, because it is not stored when the layer check
      // fails.
      WipeText(pin);
      ShowMessage(kNoLayerText, kHintCaption, dui::kMbOk);
      return;
    }
    // Only marked boxes with a non-empty layername count: unmarking 墙体 out of 0, 墙体, 标注 stores 0
    // and 标注.
    values.ProtectedLayers = std::move(layers);
  }
  values.LastKeyName = entry->name;
  const dui::Control* remember = FindControl(u"checkRememberPin");
  values.RememberPin = remember != nullptr && remember->GetCheck();
  // The PIN is stored even when RememberPin is false, because that flag only decides whether the
  // next dialog prefills it; the old value is wiped before it is replaced.
  WipeText(values.SavedPin);
  values.SavedPin = std::move(pin);
  Close(1);
}

}  // namespace ui
