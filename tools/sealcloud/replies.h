// The replies of the sealcloud service, as pure functions of the request and the service's
// data, so the HTTP layer (cloud_service.cpp) only routes. Every reply text is UTF-8.
#pragma once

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
};

// Signed XML requests: body = the request text as sent, sign = the "sign" URL parameter.
std::string SealReply(const ServiceData& data, const ServiceKeys& keys, const std::string& body,
                      const std::string& sign);
std::string ExpiryReply(const ServiceData& data, const ServiceKeys& keys, const std::string& body,
                        const std::string& sign);

// Unsigned notices.
std::string UpgradeReply(const ServiceData& data, const std::string& version);
std::string PopWebReply(const ServiceData& data);
std::string PushReply(const ServiceData& data);

// JSON requests. The merge query's texts arrive as the client's ANSI code-page bytes.
std::string MergeReply(const ServiceData& data, const std::string& sealCode, const std::string& certSN);
// Checks a signing log; on success *line is its compact one-line form.
std::string SignLogReply(const std::string& body, std::string* line);

}  // namespace sealcloud
