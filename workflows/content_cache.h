// The content texts of one verification run, kept per protection list and content rule.
//
// A drawing with many seals that protect the same layers would otherwise serialise the same
// entities once per seal. The drawing does not change while the verify command runs, so one
// text per (layer list, rule) is exact for the run; the cache is emptied when the run ends.
// Main thread only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "integrity/extension_canonical.h"
#include "integrity/protected_content.h"
#include "workflows/seal_coverage.h"

namespace workflows {

// While one of these lives, ContentFor keeps what it builds. Not nestable.
class ContentCacheScope {
 public:
  ContentCacheScope();
  ~ContentCacheScope();
  ContentCacheScope(const ContentCacheScope&) = delete;
  ContentCacheScope& operator=(const ContentCacheScope&) = delete;
};

// A content text and its digest, made together: every seal of a run compares its stored
// digest with the same text's, so the text is hashed once, not once per seal.
struct BuiltContent {
  std::string text;
  integrity::ContentDigest digest{};
};

// The content text of the working drawing's entities on `layers` by the rule `version`
// selects ("empty" when no handle was written), with its digest. Collecting refills the
// change tracker's origin list; a cached answer leaves the list as the same collection left
// it. The reference is valid until the next call.
const BuiltContent& ContentFor(const std::vector<std::u16string>& layers, std::u16string_view version);

// The content extension's digests of the working drawing's entities on `layers` (its picture
// digest is of no picture; each seal digests its own), made once per layer list and run. The
// reference is valid until the next call.
const integrity::CanonicalContent& CanonicalFor(const std::vector<std::u16string>& layers);

// The entities per layer of the working drawing, counted once per run like the texts above.
// The reference is valid until the next call.
const LayerCensus& CensusOfWorkingDrawing();

}  // namespace workflows
