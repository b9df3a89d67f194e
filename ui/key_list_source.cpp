/*
 * Fills the signing dialog's key list from an IKeyListSource. The sign command adds one entry per
 * certificate, and the revoke command adds a single entry; both get the entry name through
 * DisplayName.
 */
#include "ui/key_list_source.h"

#include "ui/dlg_single_page_sign.h"

namespace ui {
namespace {

std::u16string DisplayName(IKeyListSource& keys, int index) {
  std::u16string name;
  // A failed read leaves an empty name rather than a partial one.
  if (keys.GetCertDisplayName(index, name) != 0) name.clear();
  return name;
}

}  // namespace

int AddSigningKeys(CDlgSinglePageSign& dialog, IKeyListSource& keys) {
  const int count = keys.GetCertCount();
  for (int i = 0; i < count; ++i) dialog.AddKey(DisplayName(keys, i), 1, static_cast<uint32_t>(i), true);
  return count > 0 ? count : 0;
}

void AddRevocationKey(CDlgSinglePageSign& dialog, IKeyListSource& keys, int index) {
  dialog.AddKey(DisplayName(keys, index), static_cast<uint32_t>(keys.GetEntryKind()), static_cast<uint32_t>(index),
                keys.GetEntryFlag());
}

}  // namespace ui
