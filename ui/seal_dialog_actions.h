// What the verification dialog needs from the verify and revoke commands: the verified seals
// of the last verification (by seal name) and the two actions on one seal. The command that
// shows the dialog hands it an implementation that lives as long as the dialog.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/seal_verdict_view.h"

namespace ui {

class ISealDialogActions {
 public:
  virtual ~ISealDialogActions() = default;

  // True when no verified seal is held at all.
  virtual bool Empty() const = 0;
  // A copy of the stored record of seal |name| with its validity flag (seal_details.h), or
  // nothing when no verified seal has that name.
  virtual std::optional<std::vector<uint8_t>> FindRecord(std::u16string_view name) const = 0;
  // The verdicts of seal |name|, or nothing when they are not known (the dialog then shows
  // the record's texts and its validity flag only).
  virtual std::optional<SealVerdictView> FindVerdict(std::u16string_view /*name*/) const { return std::nullopt; }
  // Forgets the verified seal |name| (after a successful revocation).
  virtual void RemoveRecord(std::u16string_view name) = 0;
  // Shows the certificate stored with seal |name|.
  virtual void ViewSealCertificate(std::u16string_view name) = 0;
  // Revokes seal |name|; 0 when it was revoked (the command has shown any failure itself).
  virtual int RevokeSeal(std::u16string_view name) = 0;
};

}  // namespace ui
