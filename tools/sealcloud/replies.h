// The replies of the sealcloud service, as functions of the request and the seals and notices
// it finds, so the HTTP layer (cloud_service.cpp) only routes. Every reply text is UTF-8.
#pragma once

#include <optional>
#include <string>

#include "tools/sealcloud/service_data.h"

namespace sealcloud {

// The two keys the service shares with its clients.
struct ServiceKeys {
  std::string requestKey;  // UTF-8; signs the XML requests
  std::string pictureKey;  // 16 ASCII characters; encrypts the seal pictures (may be unset)
};

// "Ret" values of the service besides 1 (success).
enum ServiceRet : int {
  kRetNeedEncCert = 2001,
  kRetEncCertMismatch = 2008,
  kRetNoSeal = 3003,
  kRetBadSignature = 4001,
  kRetBadRequest = 4002,
  kRetNoPictureKey = 5001,
  kRetLogNotKept = 5002,
  kRetStoreUnreadable = 5003,
};

// The result code a reply carries ("Ret" of an XML reply, "code" of a JSON reply), for the
// request log; nullopt when it has none.
std::optional<int> ReplyResultCode(const std::string& reply);

// Signed XML requests: body = the request text as sent, sign = the "sign" URL parameter.
std::string SealReply(const SealSource& data, const ServiceKeys& keys, const std::string& body,
                      const std::string& sign);
std::string ExpiryReply(const SealSource& data, const ServiceKeys& keys, const std::string& body,
                        const std::string& sign);

// Unsigned notices.
std::string UpgradeReply(const SealSource& data, const std::string& version);
std::string PopWebReply(const SealSource& data);
std::string PushReply(const SealSource& data);

// JSON requests. The merge query's texts arrive as the client's ANSI code-page bytes.
std::string MergeReply(const SealSource& data, const std::string& sealCode, const std::string& certSN);
// Checks a signing log; on success *line is its compact one-line form.
std::string SignLogReply(const std::string& body, std::string* line);

}  // namespace sealcloud
