// Every profile key the code reads is documented: a row of the key table in
// docs/profile-files.md and a line of the installed sample module profile (app/config.ini).
// The keys are collected from the readers' source, so a new key without its documentation
// fails here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

std::filesystem::path SourceDir() {
  const char* dir = std::getenv("SEALCAD_SOURCE_DIR");
  return dir ? std::filesystem::path(dir) : std::filesystem::path(".");
}

std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// (section, key) pairs of the profile reads in the given sources: u"SECTION", u"Key".
std::set<std::pair<std::string, std::string>> KeysReadIn(const std::vector<std::string>& files) {
  static const std::regex kRead(R"re(u"(SERVER|CONFIG|TSA|NET|TRUST|UKEY)",\s*u"([A-Za-z]+)")re");
  std::set<std::pair<std::string, std::string>> keys;
  for (const std::string& file : files) {
    const std::string text = Slurp(SourceDir() / file);
    EXPECT_FALSE(text.empty()) << file;
    for (std::sregex_iterator it(text.begin(), text.end(), kRead), end; it != end; ++it) {
      keys.insert({(*it)[1].str(), (*it)[2].str()});
    }
  }
  return keys;
}

TEST(ProfileDocs, EveryKeyTheCodeReadsIsDocumented) {
  const auto keys = KeysReadIn({"config/profile_config.cpp", "cloud/server_keys.cpp"});
  ASSERT_GE(keys.size(), 20u) << "the readers were not found under " << SourceDir();
  const std::string table = Slurp(SourceDir() / "docs/profile-files.md");
  const std::string sample = Slurp(SourceDir() / "app/config.ini");
  for (const auto& [section, key] : keys) {
    EXPECT_NE(table.find("| " + section + " | " + key + " |"), std::string::npos)
        << section << "/" << key << " has no row in docs/profile-files.md";
    // The sample names every key, module keys as commented settings, user keys in its list.
    EXPECT_TRUE(std::regex_search(sample, std::regex("(^|[ ;])" + key + "="))) << key << " missing in app/config.ini";
  }
}

TEST(ProfileDocs, SaasNewUrlIsDescribedByWhatItCarries) {
  const std::string table = Slurp(SourceDir() / "docs/profile-files.md");
  const size_t row = table.find("| SERVER | SaasNewUrl |");
  ASSERT_NE(row, std::string::npos);
  const std::string line = table.substr(row, table.find('\n', row) - row);
  EXPECT_NE(line.find("seal-information query"), std::string::npos) << line;
  EXPECT_NE(Slurp(SourceDir() / "app/config.ini").find("seal-information query that every signing needs"),
            std::string::npos);
  EXPECT_NE(Slurp(SourceDir() / "README.md").find("`SaasNewUrl` is the\naddress of the seal-information query"),
            std::string::npos);
}

}  // namespace
