/*
 * Parses option values by strict rules. A number must fill the whole text and be finite, and entry
 * and slot numbers must be plain decimal digits within fixed lengths. Each parser writes the
 * user's message to *error on failure, and parseLayerList also leaves its list empty then.
 */
#include "tools/sealcad/option_values.h"

#include <cmath>
#include <cstdlib>

namespace {

bool parseNumber(const std::string& text, double* value) {
  // strtod would skip leading whitespace, so a leading space is refused here; the end check below
  // refuses trailing text.
  if (text.empty() || text.front() == ' ') return false;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // For example "1.5x" stops before the x and is refused, "1e400" overflows to infinity, and "nan"
  // is not finite, so both are refused too.
  if (end != text.c_str() + text.size() || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

bool allDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

bool parsePlanePoint(const std::string& option, const std::string& text, PlanePoint* point, std::string* error) {
  const auto comma = text.find(',');
  // Exactly one comma is accepted: "3,4" gives x=3 and y=4, while "3,4,5" and "3" are refused.
  if (comma == std::string::npos || text.find(',', comma + 1) != std::string::npos ||
      !parseNumber(text.substr(0, comma), &point->x) || !parseNumber(text.substr(comma + 1), &point->y)) {
    *error = option + " needs a point written X,Y (two numbers), not '" + text + "'";
    return false;
  }
  return true;
}

bool parseCertIndex(const std::string& text, int* index, std::string* error) {
  // Four digits at most keeps the value within 0 to 9999 and atoi from overflowing. Leading zeros
  // are allowed, so "0042" gives 42.
  if (!allDigits(text) || text.size() > 4) {
    *error = "--cert needs a certificate entry number (0 to 9999), not '" + text + "'";
    return false;
  }
  *index = std::atoi(text.c_str());
  return true;
}

bool parseLayerList(const std::string& text, std::vector<std::string>* layers, std::string* error) {
  layers->clear();
  std::size_t start = 0;
  for (;;) {
    const auto colon = text.find(':', start);
    // An empty piece comes from empty text or from a leading, trailing or doubled colon; "a::b",
    // for example, fails at its second piece.
    const std::string name = text.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (name.empty()) {
      *error = "--layers needs layer names separated by ':', without empty names";
      layers->clear();
      return false;
    }
    layers->push_back(name);
    if (colon == std::string::npos) return true;
    start = colon + 1;
  }
}

bool parseSealSlot(const std::string& text, int* slot, std::string* error) {
  static const std::string prefix = "SIGN_DICT";
  // rfind at position 0 tests for the prefix. Without it, number stays empty and allDigits refuses
  // it.
  const std::string number = text.rfind(prefix, 0) == 0 ? text.substr(prefix.size()) : std::string();
  // Two digits at most, and a leading zero only for 0 itself: "SIGN_DICT07" is refused and
  // "SIGN_DICT7" gives 7.
  const bool ok = allDigits(number) && number.size() <= 2 && (number.size() == 1 || number[0] != '0');
  if (!ok) {
    *error = "the seal must be named SIGN_DICT0 to SIGN_DICT99, not '" + text + "'";
    return false;
  }
  *slot = std::atoi(number.c_str());
  return true;
}

bool parsePinSource(const std::optional<std::string>& file, bool fromStdin, PinSource* source, std::string* error) {
  if (file && fromStdin) {
    *error = "--pin-file and --pin-stdin exclude each other";
    return false;
  }
  // When neither is set, the PIN comes from $SEALCAD_PIN or a prompt.
  source->file = file;
  source->fromStdin = fromStdin;
  return true;
}
