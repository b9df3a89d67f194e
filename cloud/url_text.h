// Query-parameter values of the client's URLs.
#pragma once

#include <string>
#include <string_view>

namespace cloud {

// Percent-encodes every byte outside the URL-safe set (letters, digits, "-", ".", "_",
// "~"), so that a value can neither end its parameter nor add one. Values made only of
// URL-safe characters come back unchanged. The bytes are taken as they are (the caller
// chooses the code page).
std::string PercentEncode(std::string_view bytes);

}  // namespace cloud
