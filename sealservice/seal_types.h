// The numeric seal type of a seal type name. Standard keys (key type 1) use table A, keys of
// kinds "gass" and "skf_kfx" table B; names are compared exactly and an unlisted name gives 0.
#pragma once

#include <string_view>

namespace sealservice {

int SealTypeCode(std::u16string_view sealTypeName, int keyType);

// The name and code a handwritten signature carries whatever the key.
inline constexpr char16_t kHandwrittenTypeName[] = u"手写签名";
inline constexpr int kHandwrittenTypeCode = -2;

}  // namespace sealservice
