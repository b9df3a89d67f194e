#include "platform/softkey/content_digests.h"

#include <openssl/objects.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/softkey/sm2.h"

namespace softkey {
namespace {

using MdPtr = std::unique_ptr<EVP_MD, OsslDeleter<EVP_MD_free>>;

// The last content and, per digest algorithm, a digest chain that has read it (and its SM3
// digest, for SM2 signatures). A chain is a
// digest filter over a sink; CMS_SignerInfo_verify_content copies the filter's digest state
// and finishes the copy, so one chain serves any number of signatures.
class DigestChains {
 public:
  int verify(CMS_SignerInfo* si, const char* data, uint32_t length) {
    std::lock_guard<std::mutex> lock(mutex_);
    keep(data, length);
    X509_ALGOR* digestAlgorithm = nullptr;
    CMS_SignerInfo_get0_algs(si, nullptr, nullptr, &digestAlgorithm, nullptr);
    const ASN1_OBJECT* oid = nullptr;
    if (digestAlgorithm != nullptr) X509_ALGOR_get0(&oid, nullptr, nullptr, digestAlgorithm);
    const int nid = oid != nullptr ? OBJ_obj2nid(oid) : NID_undef;
    if (nid == NID_undef) return 0;
    BIO* chain = chainFor(nid);
    return chain != nullptr && CMS_SignerInfo_verify_content(si, chain) == 1 ? 1 : 0;
  }

  Bytes sm3(const char* data, uint32_t length) {
    std::lock_guard<std::mutex> lock(mutex_);
    keep(data, length);
    if (sm3_.empty()) sm3_ = Sm3(content_.data(), content_.size());
    return sm3_;
  }

 private:
  // Makes `data` the kept content, dropping what was made from another.
  void keep(const char* data, uint32_t length) {
    if (known_ && content_.size() == length && (length == 0 || std::memcmp(content_.data(), data, length) == 0)) return;
    chains_.clear();
    sm3_.clear();
    content_.assign(data, data + length);
    known_ = true;
  }

  struct Chain {
    int nid;
    MdPtr md;  // the chain's digest context refers to it
    BioPtr bio;
  };

  BIO* chainFor(int nid) {
    for (const Chain& c : chains_)
      if (c.nid == nid) return c.bio.get();
    MdPtr md(EVP_MD_fetch(nullptr, OBJ_nid2sn(nid), nullptr));
    BioPtr bio(BIO_new(BIO_f_md()));
    BIO* sink = BIO_new(BIO_s_null());
    if (!md || !bio || sink == nullptr || BIO_set_md(bio.get(), md.get()) != 1) {
      BIO_free(sink);
      return nullptr;
    }
    BIO_push(bio.get(), sink);
    // Fed in pieces: BIO_write takes an int, and SHA-1 and SHA-256 run fastest on large ones.
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    for (std::size_t at = 0; at < content_.size(); at += kPiece) {
      const int n = static_cast<int>(std::min(kPiece, content_.size() - at));
      if (BIO_write(bio.get(), content_.data() + at, n) != n) return nullptr;
    }
    chains_.push_back(Chain{nid, std::move(md), std::move(bio)});
    return chains_.back().bio.get();
  }

  std::mutex mutex_;
  bool known_ = false;
  Bytes content_;
  std::vector<Chain> chains_;
  Bytes sm3_;
};

DigestChains& Chains() {
  static DigestChains chains;
  return chains;
}

}  // namespace

int VerifyContentDigest(CMS_SignerInfo* si, const char* data, uint32_t length) {
  return Chains().verify(si, data != nullptr ? data : "", length);
}

Bytes KeptSm3(const char* data, uint32_t length) { return Chains().sm3(data != nullptr ? data : "", length); }

}  // namespace softkey
