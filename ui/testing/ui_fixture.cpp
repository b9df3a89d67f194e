/*
 * Builds the inputs the dialog tests need. ShippedSkins reads the skin files from the source tree,
 * and SkinFolder lets a test edit that map before writing it out as an archive. RemoveControl cuts
 * controls out of skin XML, and Recorder captures message boxes and alerts in the order they
 * appear. MakeRecord writes seal-record bytes at fixed offsets, and FakeSealActions answers
 * lookups from its public maps.
 */
#include "ui/testing/ui_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "ui/seal_details.h"

namespace ui::testing {
namespace {

// The environment variable wins only when it is set and non-empty; otherwise the folder is found
// from this source file's compile-time path, going from ui/testing up to ui and then into skin.
std::filesystem::path SkinSourceFolder() {
  if (const char* source = std::getenv("SEALCAD_SOURCE_DIR"); source != nullptr && *source != '\0') {
    return std::filesystem::path(source) / "ui" / "skin";
  }
  return std::filesystem::path(__FILE__).parent_path().parent_path() / "skin";
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing skin file stops the fixture with an exception that names the path.
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace

std::map<std::string, std::string> ShippedSkins() {
  std::map<std::string, std::string> files;
  // The archive holds exactly these seven files, and each one is read again on every call.
  for (const char* name : {"Aboutour.xml", "Signature.xml", "SinglePageSign.xml", "Image/valid.png",
                           "Image/unvalid.png", "Image/check.png", "Image/uncheck.png"}) {
    files[name] = ReadFile(SkinSourceFolder() / name);
  }
  return files;
}

SkinFolder::SkinFolder(const std::function<void(std::map<std::string, std::string>&)>& edit) {
  auto files = ShippedSkins();
  // An empty function leaves the shipped files unchanged.
  if (edit) edit(files);
  folder_.WriteArchive(files);
}

void RemoveControl(std::string& xml, const std::string& name) {
  const std::string needle = "name=\"" + name + "\"";
  const size_t at = xml.find(needle);
  if (at == std::string::npos) throw std::runtime_error("no control " + name);
  // The cut runs from the '<' before the attribute to just past the first "/>" after it, so it
  // removes a whole element only when that element is self-closing.
  const size_t start = xml.rfind('<', at);
  const size_t end = xml.find("/>", at);
  xml.erase(start, end + 2 - start);
}

MessageBoxFn Recorder::Box() {
  return [this](const dui::SkinWindow*, std::u16string_view text, std::u16string_view caption, unsigned) {
    // The caption is stored before the text, and 1 is returned as the box's answer.
    shown.push_back(Shown{std::u16string(caption), std::u16string(text)});
    return 1;
  };
}

AlertFn Recorder::Alert() {
  return [this](std::u16string_view text) { shown.push_back(Shown{u"", std::u16string(text)}); };
}

void PutText(std::vector<uint8_t>& record, size_t offset, const std::u16string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    // Each UTF-16 unit is stored little-endian, low byte first, so u'A' at offset 8288 becomes
    // 0x41 at 8288 and 0x00 at 8289. at() throws if the text runs past the record's end. No
    // terminator is written; later bytes keep their zero fill.
    record.at(offset + 2 * i) = static_cast<uint8_t>(text[i] & 0xFF);
    record.at(offset + 2 * i + 1) = static_cast<uint8_t>(text[i] >> 8);
  }
}

std::vector<uint8_t> MakeRecord(const RecordFields& fields) {
  std::vector<uint8_t> record(fields.size, 0);
  PutText(record, 8288, fields.signName);
  PutText(record, 8416, fields.signCode);
  PutText(record, 8552, fields.signType);
  PutText(record, 8680, fields.company);
  PutText(record, 8808, fields.creditCode);
  // The sign time is stored as 8 little-endian bytes starting at 8960.
  for (int i = 0; i < 8; ++i) record.at(8960 + i) = static_cast<uint8_t>(static_cast<uint64_t>(fields.signtime) >> (8 * i));
  PutText(record, 21352, fields.validFrom);
  PutText(record, 21480, fields.validTo);
  // A record smaller than kSealRecordSize gets no version text and no validity flag.
  if (fields.size >= kSealRecordSize) {
    PutText(record, 73658, fields.version);
    record[kValidFlagOffset] = fields.valid ? 1 : 0;
  }
  return record;
}

std::optional<std::vector<uint8_t>> FakeSealActions::FindRecord(std::u16string_view name) const {
  auto it = records.find(std::u16string(name));
  if (it == records.end()) return std::nullopt;
  // The caller receives its own copy of the stored bytes.
  return it->second;
}

std::optional<SealVerdictView> FakeSealActions::FindVerdict(std::u16string_view name) const {
  auto it = verdicts.find(std::u16string(name));
  if (it == verdicts.end()) return std::nullopt;
  return it->second;
}

}  // namespace ui::testing
