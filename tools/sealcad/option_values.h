// Checks and converts the values of sealcad's subcommand options. Each returns false with a
// message naming the option when the value is not acceptable.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct PlanePoint {
  double x = 0;
  double y = 0;
};

// "X,Y" with two finite numbers.
bool parsePlanePoint(const std::string& option, const std::string& text, PlanePoint* point, std::string* error);
// A certificate entry number: decimal digits only, 0 to 9999.
bool parseCertIndex(const std::string& text, int* index, std::string* error);
// "A:B:...": layer names separated by ':'; none of them empty.
bool parseLayerList(const std::string& text, std::vector<std::string>* layers, std::string* error);
// "SIGN_DICTn", n from 0 to 99 in decimal without leading zeros.
bool parseSealSlot(const std::string& text, int* slot, std::string* error);

// Where the PIN comes from: a file, standard input, $SEALCAD_PIN, or a prompt.
struct PinSource {
  std::optional<std::string> file;
  bool fromStdin = false;
};
// --pin-file and --pin-stdin exclude each other.
bool parsePinSource(const std::optional<std::string>& file, bool fromStdin, PinSource* source, std::string* error);
