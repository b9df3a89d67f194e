// The status values of the seal storage, beside the host's own (host/status.h), and the
// names of the drawing entries it keeps. The numbers are part of the system's behaviour:
// callers and users compare against them.
#pragma once

#include <string>
#include <string_view>

namespace storage {

inline constexpr int kStatusEmptyInput = 3;         // no image path and no image key
inline constexpr int kStatusAlreadyExists = 10;     // the name or image key is taken
inline constexpr int kStatusNotFound = 11;          // a dictionary, layer, table or the seal's image is missing
inline constexpr int kStatusPictureFailed = 76;     // the seal picture files could not be made
inline constexpr int kStatusNoDatabase = 124;       // no working database
inline constexpr int kStatusNoText = 312;           // a list text was not given
inline constexpr int kStatusSaveFailed = 313;       // the drawing could not be saved to its file

// Seal slots are "SIGN_DICT" + n; listing covers n below kSealLimit.
inline constexpr char16_t kSealDictPrefix[] = u"SIGN_DICT";
inline constexpr int kSealLimit = 100;
inline constexpr char16_t kXrecSuffix[] = u"_XREC";
inline constexpr char16_t kImageKeySuffix[] = u"ImgKey";
// The list-text dictionaries.
inline constexpr char16_t kModifiedListDict[] = u"ExtraDict";
inline constexpr char16_t kErasedMapDict[] = u"ExtraDie";
// List texts are read into a buffer of this many bytes.
inline constexpr std::size_t kListTextBufferSize = 204800;

// "SIGN_DICT0" -> "SIGN_DICT0_XREC".
inline std::u16string XrecName(std::u16string_view dictName) { return std::u16string(dictName) + kXrecSuffix; }
// "SIGN_DICT0" -> "SIGN_DICT0_XRECImgKey", the key of the seal's image definition.
inline std::u16string SealImageKey(std::u16string_view dictName) { return XrecName(dictName) + kImageKeySuffix; }

}  // namespace storage
