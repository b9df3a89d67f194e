// Revocation of one seal by the holder of the certificate that made it: the key device must
// hold the record's certificate and the user must log in to it. Then the seal's picture and
// record are removed, the revocation is reported when the profile asks for it, and when no
// seal is left the drawing's change-tracking data goes too. Called from the verification
// dialog's revoke button on the host's main thread.
#pragma once

#include <string_view>

#include "storage/records/seal_record.h"

namespace workflows {

inline constexpr char16_t kRevokeFailedText[] = u"撤章失败!";
inline constexpr char16_t kLoginFailedText[] = u"用户名或密码错误!";
inline constexpr char16_t kExtraCleanupFailedText[] = u"额外字典清除失败!";

// The FindCert alerts.
inline constexpr char16_t kCertUnparsableText[] = u"签名证书解析失败";
inline constexpr char16_t kCertSerialEmptyText[] = u"证书序列号为空";
inline constexpr char16_t kNoCertText[] = u"无可用证书，请插入UKey";
inline constexpr char16_t kWrongCertText[] = u"请插入签章时使用的证书";

// True when the key device holds the record's certificate and the PIN was accepted.
bool SelectRevocationCertificate(const storage::SealRecord& record);

// 0 when revoked; 11 when the seal is missing or the certificate step failed; otherwise the
// status of removing the seal's entries (kStatusSaveFailed when the drawing was not saved),
// after the alert "撤章失败!". The revocation log is sent only for a revocation that was saved.
int RevokeSeal(std::u16string_view name);

}  // namespace workflows
