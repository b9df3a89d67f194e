/*
 * Ties a remembered PIN to the certificate list a signing device reports, and drops that PIN when
 * a device reports a different list.
 */
#include "workflows/pin_device.h"

#include "ui/dlg_single_page_sign.h"
#include "ui/remembered_values.h"

namespace workflows {

std::u16string DeviceIdentity(sealservice::ISign& service) {
  const int count = service.GetCertCount();
  const int selected = service.GetCurrentIndex();
  std::u16string identity;
  for (int i = 0; i < count; ++i) {
    // Certificates that fail to select are left out. The device's selection is restored
    // afterwards, but only if it was a valid index.
    if (service.SelectCert(i) != 0) continue;
    identity += service.GetCertificate();
    identity += u'\n';
  }
  if (selected >= 0 && selected < count) service.SelectCert(selected);
  return identity;
}

void ForgetPinOfAnotherDevice(const std::u16string& identity) {
  // Any difference in the identity text, including a different certificate order, forgets the
  // remembered PIN.
  if (ui::Remembered().PinDevice != identity) ui::CDlgSinglePageSign::ForgetPin();
}

void TiePinToDevice(const std::u16string& identity) { ui::Remembered().PinDevice = identity; }

}  // namespace workflows
