// The status values of the seal storage, beside the host's own (host/status.h), and the
// names of the drawing entries it keeps. The numbers are part of the system's behaviour:
// callers and users compare against them.
#pragma once

#include <string>
#include <string_view>

#include "host/status.h"

namespace storage {

// The outcome of a storage operation: 0 for success, one of the storage's own statuses
// below, or a host status passed on as the host gave it. A host status has to be passed on
// on purpose (Host), so a storage status is never mistaken for a host one inside storage;
// at the boundary the value is the plain number callers compare against.
class StorageStatus {
 public:
  constexpr StorageStatus() = default;
  static constexpr StorageStatus Host(Acad::ErrorStatus es) { return StorageStatus(es); }
  // Only for the storage's own numbers below.
  static constexpr StorageStatus Own(int number) { return StorageStatus(number); }
  constexpr bool ok() const { return number_ == 0; }
  constexpr int number() const { return number_; }
  constexpr operator int() const { return number_; }

 private:
  constexpr explicit StorageStatus(int number) : number_(number) {}
  int number_ = 0;
};

inline constexpr StorageStatus kStatusEmptyInput = StorageStatus::Own(3);       // no image path and no image key
inline constexpr StorageStatus kStatusAlreadyExists = StorageStatus::Own(10);   // the name or image key is taken
inline constexpr StorageStatus kStatusNotFound = StorageStatus::Own(11);        // a dictionary, layer, table or the seal's image is missing
inline constexpr StorageStatus kStatusPictureFailed = StorageStatus::Own(76);   // the seal picture files could not be made
inline constexpr StorageStatus kStatusNoDatabase = StorageStatus::Own(124);     // no working database
inline constexpr StorageStatus kStatusNoText = StorageStatus::Own(312);         // a list text was not given
inline constexpr StorageStatus kStatusSaveFailed = StorageStatus::Own(313);     // the drawing could not be saved to its file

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
