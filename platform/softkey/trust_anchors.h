// Trust anchors: the CA certificates that a signer's certificate must chain to before the
// verifiers call its signer trusted.
//
// Anchors come from two places, taken together: the paths set with SetTrustAnchors (the seal
// service hands over the module profile's [TRUST] AnchorPath) and the environment variable
// SEALCAD_TRUST (sealcad sets it from its --trust options). Each is one or more paths, one per
// line; a path is a file of certificates (PEM, several allowed, or one DER certificate) or a
// folder whose *.pem, *.crt, *.cer and *.der files are read. docs/key-device.md describes it.
//
// The store is built once per set of paths and rebuilt only when the paths or the files they
// name change (size, time or identity of a file, files added to or removed from a folder). It
// is shared and read-only once built; any thread may ask for it.
//
// Private to platform/softkey.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/softkey/ossl.h"

namespace softkey {

inline constexpr char kTrustEnvironmentVariable[] = "SEALCAD_TRUST";

struct AnchorSet {
  StorePtr store;           // null when no anchor could be read
  size_t count = 0;         // certificates in the store
  std::string problems;     // UTF-8: paths or files that could not be read; empty when none
  uint64_t generation = 0;  // a new number for every set built
};

// The anchors configured now; never null (an empty set when none are configured).
std::shared_ptr<const AnchorSet> CurrentAnchors();

// The process-wide paths (newline separated; empty clears them).
void SetProcessTrustAnchors(const std::string& paths);

}  // namespace softkey
