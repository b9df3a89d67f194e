// The service's own profile file (config.ini): the two keys it shares with its clients.
//
//   [SERVER]
//   RequestKey=...   signs the XML requests; absent or empty: the client's built-in key
//   PictureKey=...   16 printable ASCII characters; encrypts the seal pictures
//
// Read strictly: the file must exist, and a section or key other than these, or a line that is
// neither a section, a "key=value" pair, a comment (";" or "#") nor blank, is an error naming
// it, the line and the file.
#pragma once

#include <string>

#include "tools/sealcloud/replies.h"

namespace sealcloud {

// False and *error when the file cannot be read or holds anything unknown.
bool LoadServiceKeys(const std::string& path, ServiceKeys* keys, std::string* error);

}  // namespace sealcloud
