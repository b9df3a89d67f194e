/*
 * Decides whether a certificate chains to the configured trust anchors at a given time and is fit
 * for its purpose. Evaluate runs one X509_verify_cert and maps OpenSSL's error and depth to a
 * reason code and a readable text, and it keeps the chain found as DER. VerdictCache wraps
 * Evaluate behind a mutex, keyed by purpose, role and the exact bytes of the certificate and its
 * candidate intermediates. The cache reuses a trusted verdict for any time inside the chain's
 * common validity, and other verdicts only for the same time. All entries are dropped when the
 * anchor generation changes. CheckCertificateTrust is the entry point; the validity helpers report
 * and describe a certificate's own dates.
 */
#include "platform/softkey/cert_trust.h"

#include <openssl/objects.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>

#include "platform/softkey/sm2.h"
#include "platform/softkey/trust_anchors.h"

namespace softkey {

namespace {

using StoreCtxPtr = std::unique_ptr<X509_STORE_CTX, OsslDeleter<X509_STORE_CTX_free>>;
using CertStackPtr = std::unique_ptr<STACK_OF(X509), OsslDeleter<[](STACK_OF(X509)* s) { sk_X509_free(s); }>>;
using EkuPtr = std::unique_ptr<EXTENDED_KEY_USAGE, OsslDeleter<EXTENDED_KEY_USAGE_free>>;

// The document-signing extended key usage, compared as dotted text rather than by NID.
constexpr char kDocumentSigningOid[] = "1.3.6.1.5.5.7.3.36";

std::time_t TimeOf(const ASN1_TIME* t) {
  struct tm tm {};
  if (t == nullptr || ASN1_TIME_to_tm(t, &tm) != 1) return 0;
  return timegm(&tm);
}

// A signer's certificate must allow signing: digitalSignature or nonRepudiation when it lists
// key usages, and one of the uses below when it lists extended key usages.
bool FitForSigning(X509* cert) {
  // EXFLAG_KUSAGE is set only when a key-usage extension is present; without one, any usage passes
  // this check.
  const uint32_t flags = X509_get_extension_flags(cert);
  if ((flags & EXFLAG_KUSAGE) != 0 && (X509_get_key_usage(cert) & (KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION)) == 0) {
    return false;
  }
  if ((flags & EXFLAG_XKUSAGE) == 0) return true;
  // The extension is flagged as present but does not decode, so signing is refused rather than
  // assumed.
  EkuPtr eku(static_cast<EXTENDED_KEY_USAGE*>(X509_get_ext_d2i(cert, NID_ext_key_usage, nullptr, nullptr)));
  if (!eku) return false;
  for (int i = 0; i < sk_ASN1_OBJECT_num(eku.get()); ++i) {
    const ASN1_OBJECT* use = sk_ASN1_OBJECT_value(eku.get(), i);
    const int nid = OBJ_obj2nid(use);
    if (nid == NID_anyExtendedKeyUsage || nid == NID_email_protect) return true;
    char oid[64];
    if (OBJ_obj2txt(oid, sizeof oid, use, 1) > 0 && std::strcmp(oid, kDocumentSigningOid) == 0) return true;
  }
  return false;
}

// A certificate signed by its own key under its own name, whatever its key usages say (OpenSSL
// calls a certificate self-signed only when its key usages allow signing certificates).
bool SignedByItself(X509* cert) {
  // The name comparison runs first, so the signature check is paid for only by certificates that
  // name themselves as issuer.
  return X509_NAME_cmp(X509_get_subject_name(cert), X509_get_issuer_name(cert)) == 0 &&
         VerifyCertificateSignature(cert, X509_get0_pubkey(cert));
}

// Builds an untrusted verdict with an empty chain; callers add a chain when they need one.
TrustVerdict Untrusted(const char* reason, std::string text) {
  TrustVerdict v;
  v.reason = reason;
  v.text = std::move(text);
  return v;
}

// One run of X509_verify_cert and the verdict it gives.
TrustVerdict Evaluate(X509_STORE* store, X509* cert, const std::vector<X509*>& untrusted, std::time_t when,
                      TrustPurpose purpose, const std::string& role) {
  StoreCtxPtr ctx(X509_STORE_CTX_new());
  // The stack borrows the caller's certificates, and its deleter frees only the stack. Nulls and
  // the leaf itself are left out.
  CertStackPtr others(sk_X509_new_null());
  if (!ctx || !others) return Untrusted(kTrustChainInvalid, role + "无法检查（内存不足）");
  for (X509* c : untrusted) {
    if (c != nullptr && c != cert) sk_X509_push(others.get(), c);
  }
  if (X509_STORE_CTX_init(ctx.get(), store, cert, others.get()) != 1) {
    ClearOpensslErrors();
    return Untrusted(kTrustChainInvalid, role + "无法检查");
  }
  X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx.get());
  // With no signing time, time checks are turned off so the current clock cannot fail the chain; a
  // good chain then yields no-signing-time instead of trusted.
  if (when != 0) {
    X509_VERIFY_PARAM_set_time(param, when);
  } else {
    X509_VERIFY_PARAM_set_flags(param, X509_V_FLAG_NO_CHECK_TIME);
  }
  // Only time stamping sets an OpenSSL purpose; signing fitness is checked afterwards by
  // FitForSigning.
  if (purpose == TrustPurpose::kTimeStamping) X509_STORE_CTX_set_purpose(ctx.get(), X509_PURPOSE_TIMESTAMP_SIGN);
  const bool ok = X509_verify_cert(ctx.get()) == 1;
  // Error, depth and the failing certificate are read before ctx is freed; depth 0 means the leaf.
  const int error = X509_STORE_CTX_get_error(ctx.get());
  const int depth = X509_STORE_CTX_get_error_depth(ctx.get());
  X509* failing = X509_STORE_CTX_get_current_cert(ctx.get());

  TrustVerdict v;
  if (STACK_OF(X509)* chain = X509_STORE_CTX_get0_chain(ctx.get())) {
    for (int i = 0; i < sk_X509_num(chain); ++i) v.chain.push_back(CertToDer(sk_X509_value(chain, i)));
  }
  // The chain always holds at least the leaf, even when OpenSSL built none.
  if (v.chain.empty()) v.chain.push_back(CertToDer(cert));
  // The error queue is emptied so that later OpenSSL calls do not see errors from this run.
  ClearOpensslErrors();

  if (ok) {
    // Key usage is checked before the signing time, so a leaf that cannot sign reports
    // wrong-key-usage even when no time is known.
    if (purpose == TrustPurpose::kSigning && !FitForSigning(cert)) {
      v.reason = kTrustWrongKeyUsage;
      v.text = role + "的密钥用途不允许签名";
    } else if (when == 0) {
      v.reason = kTrustNoSigningTime;
      v.text = "签名中没有可信的签章时间，无法确认" + role + "在签章时有效";
    } else {
      v.trusted = true;
    }
    return v;
  }
  // Failures above the leaf name that certificate by its holder name; failures at the leaf name
  // the role.
  const std::string which = depth > 0 && failing != nullptr ? "证书链中“" + HolderName(failing) + "”的证书" : role;
  switch (error) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
      // Only the leaf's own dates are described with ValidityProblemText; an intermediate out of
      // its validity counts as a broken chain.
      if (depth == 0) {
        v.reason = error == X509_V_ERR_CERT_HAS_EXPIRED ? kTrustExpired : kTrustNotYetValid;
        v.text = ValidityProblemText(cert, v.reason, role);
      } else {
        v.reason = kTrustChainInvalid;
        v.text = which + (error == X509_V_ERR_CERT_HAS_EXPIRED ? "在签章时间已过期" : "在签章时间尚未生效");
      }
      return v;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
      // Each of these errors means no anchor was reached. A lone leaf that verifies under its own
      // key is reported as self-signed; anything else is reported as an unknown issuer.
      if (v.chain.size() == 1 && SignedByItself(cert)) {
        v.reason = kTrustSelfSigned;
        v.text = role + "是自签名证书，不是由信任锚签发的";
      } else {
        v.reason = kTrustUnknownIssuer;
        // The issuer named is that of the last certificate OpenSSL was examining, whose own issuer
        // was not found.
        X509* top = failing != nullptr ? failing : cert;
        v.text = role + "的签发者不在信任锚中（签发者：" + NameLine(X509_get_issuer_name(top)) + "）";
      }
      return v;
    case X509_V_ERR_INVALID_PURPOSE:
      if (depth == 0) {
        v.reason = kTrustWrongKeyUsage;
        v.text = role + (purpose == TrustPurpose::kTimeStamping ? "不是时间戳服务器证书" : "的密钥用途不允许签名");
        return v;
      }
      // A purpose error above the leaf falls through to chain-invalid.
      break;
    default:
      break;
  }
  v.reason = kTrustChainInvalid;
  v.text = which + "无效：" + X509_verify_cert_error_string(error);
  return v;
}

// The span in which every certificate of a good chain is valid.
void ChainValidity(const std::vector<Bytes>& chain, std::time_t& from, std::time_t& to) {
  // Intersects every certificate's validity. For example, a leaf valid 2020–2030 under a CA valid
  // 2015–2025 gives 2020–2025.
  from = std::numeric_limits<std::time_t>::min();
  to = std::numeric_limits<std::time_t>::max();
  for (const Bytes& der : chain) {
    X509Ptr c = CertFromDer(der.data(), der.size());
    if (!c) {
      from = 1;
      // With from 1 and to 0, no time satisfies from <= when <= to.
      to = 0;  // an empty span: nothing is reused
      return;
    }
    from = std::max(from, TimeOf(X509_get0_notBefore(c.get())));
    to = std::min(to, TimeOf(X509_get0_notAfter(c.get())));
  }
}

class VerdictCache {
 public:
  TrustVerdict check(X509* cert, const std::vector<X509*>& untrusted, std::time_t when, TrustPurpose purpose,
                     const std::string& role) {
    // The shared pointer keeps this snapshot of the anchors, and its store, alive for the whole
    // check even if the anchors are replaced meanwhile.
    std::shared_ptr<const AnchorSet> anchors = CurrentAnchors();
    // Without a store the verdict is built here and never cached.
    if (!anchors->store) {
      std::string text = "未配置信任锚，无法确认" + role + "是否可信";
      if (!anchors->problems.empty()) text += "（" + anchors->problems + "）";
      TrustVerdict v = Untrusted(kTrustNoAnchors, std::move(text));
      v.chain.push_back(CertToDer(cert));
      return v;
    }
    const std::string key = Key(cert, untrusted, purpose, role);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // A new anchor generation makes every kept verdict stale.
      if (generation_ != anchors->generation) {
        entries_.clear();
        generation_ = anchors->generation;
      }
      auto it = entries_.find(key);
      if (it != entries_.end()) {
        for (const Good& g : it->second.good) {
          // Good spans match any nonzero time inside them, with both ends included. A time of 0
          // never gives a trusted verdict, so it can be matched only by an exact-time entry.
          if (when != 0 && when >= g.from && when <= g.to) return g.verdict;
        }
        for (const Other& o : it->second.other) {
          if (o.when == when) return o.verdict;
        }
      }
    }
    // Evaluation runs outside the lock, so two threads may evaluate the same key and both store
    // their result.
    TrustVerdict verdict = Evaluate(anchors->store.get(), cert, untrusted, when, purpose, role);
    std::lock_guard<std::mutex> lock(mutex_);
    // When the anchors changed during evaluation, the verdict is returned but not stored under the
    // new generation.
    if (generation_ != anchors->generation) return verdict;
    // Bounds memory coarsely: at 256 keys, or 64 verdicts in one list, everything in that scope is
    // dropped.
    if (entries_.size() >= kMaxEntries) entries_.clear();
    Entry& entry = entries_[key];
    if (verdict.trusted) {
      Good g{0, 0, verdict};
      ChainValidity(verdict.chain, g.from, g.to);
      if (entry.good.size() >= kMaxPerEntry) entry.good.clear();
      entry.good.push_back(std::move(g));
    } else {
      if (entry.other.size() >= kMaxPerEntry) entry.other.clear();
      entry.other.push_back(Other{when, verdict});
    }
    return verdict;
  }

 private:
  static constexpr size_t kMaxEntries = 256;
  static constexpr size_t kMaxPerEntry = 64;

  struct Good {
    std::time_t from, to;
    TrustVerdict verdict;
  };
  struct Other {
    std::time_t when;
    TrustVerdict verdict;
  };
  struct Entry {
    std::vector<Good> good;
    std::vector<Other> other;
  };

  // The certificates by their exact bytes (each with its length before it), the purpose and
  // the role the texts name.
  static std::string Key(X509* cert, const std::vector<X509*>& untrusted, TrustPurpose purpose,
                         const std::string& role) {
    // Layout is a purpose letter, the role, a NUL, then each certificate as its decimal length, a
    // colon and its DER (for example "1234:" followed by 1234 bytes). The length prefix keeps
    // different splits of the same bytes apart, and the order of the intermediates is part of the
    // key.
    std::string key(1, purpose == TrustPurpose::kSigning ? 'S' : 'T');
    key += role;
    key += '\0';
    auto add = [&key](X509* c) {
      Bytes der = CertToDer(c);
      char len[16];
      std::snprintf(len, sizeof len, "%zu:", der.size());
      key += len;
      key.append(der.begin(), der.end());
    };
    add(cert);
    for (X509* c : untrusted) {
      // Uses the same filter as Evaluate, so the key covers exactly the certificates verified.
      if (c != nullptr && c != cert) add(c);
    }
    return key;
  }

  std::mutex mutex_;
  uint64_t generation_ = 0;
  std::map<std::string, Entry> entries_;
};

VerdictCache& Verdicts() {
  // A function-local static is constructed once, even when first reached from several threads.
  static VerdictCache cache;
  return cache;
}

}  // namespace

TrustVerdict CheckCertificateTrust(X509* cert, const std::vector<X509*>& untrusted, std::time_t when,
                                   TrustPurpose purpose, const std::string& role) {
  // A missing certificate gets not-checked and is never cached.
  if (cert == nullptr) return Untrusted(kTrustNotChecked, role + "不存在");
  return Verdicts().check(cert, untrusted, when, purpose, role);
}

std::string ValidityProblemAt(X509* cert, std::time_t when) {
  // An unknown time (0) reports no problem.
  if (cert == nullptr || when == 0) return {};
  // Both ends of the validity are included.
  if (when < TimeOf(X509_get0_notBefore(cert))) return kTrustNotYetValid;
  if (when > TimeOf(X509_get0_notAfter(cert))) return kTrustExpired;
  return {};
}

std::string ValidityProblemText(X509* cert, const std::string& problem, const std::string& role) {
  if (problem == kTrustExpired) {
    return role + "在签章时间已过期（有效期至 " + IsoTime(TimeOf(X509_get0_notAfter(cert))) + "）";
  }
  if (problem == kTrustNotYetValid) {
    return role + "在签章时间尚未生效（生效时间 " + IsoTime(TimeOf(X509_get0_notBefore(cert))) + "）";
  }
  return {};
}

std::string IsoTime(std::time_t when) {
  std::tm tm{};
  // Breaks the time down as UTC; for example 0 gives "1970-01-01T00:00:00Z".
  gmtime_r(&when, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

}  // namespace softkey
