#include "tools/sealcloud/admin_commands.h"

#include <json/json.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <optional>
#include <set>

#include "platform/softkey/file_io.h"
#include "tools/sealcloud/key_device_seals.h"
#include "tools/sealcloud/log_formats.h"
#include "tools/sealcloud/seal_store.h"
#include "tools/sealcloud/usage.h"

namespace sealcloud {
namespace {

constexpr int kUsageError = 64;
constexpr size_t kMaxPictureSize = 8 * 1024 * 1024;

struct Arguments {
  std::map<std::string, std::string> options;  // "--name" -> value
  std::set<std::string> flags;
  std::vector<std::string> positional;
  bool help = false;
};

// Splits the words after the command: `valued` options take the next word, `flags` none.
std::optional<Arguments> Parse(const std::vector<std::string>& args, const std::set<std::string>& valued,
                               const std::set<std::string>& flags, std::string* error) {
  Arguments a;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word == "--help" || word == "-h") {
      a.help = true;
    } else if (valued.count(word) != 0) {
      if (i + 1 >= args.size()) {
        *error = word + " needs a value";
        return std::nullopt;
      }
      a.options[word] = args[++i];
    } else if (flags.count(word) != 0) {
      a.flags.insert(word);
    } else if (word.size() > 1 && word[0] == '-') {
      *error = "unknown option " + word;
      return std::nullopt;
    } else {
      a.positional.push_back(word);
    }
  }
  return a;
}

int Usage(const char* text, const std::string& problem) {
  std::fprintf(stderr, "sealcloud: %s\n\n%s", problem.c_str(), text);
  return kUsageError;
}

int Failed(const std::string& problem) {
  std::fprintf(stderr, "sealcloud: %s\n", problem.c_str());
  return 1;
}

std::string Option(const Arguments& a, const std::string& name) {
  const auto it = a.options.find(name);
  return it == a.options.end() ? std::string() : it->second;
}

// The registry of the data folder, made (and service.json imported) on first use.
std::shared_ptr<SealStore> OpenStore(const std::string& dataDir) {
  std::string error, notice;
  std::shared_ptr<SealStore> store = SealStore::Open(dataDir, &error, &notice);
  if (!store) {
    std::fprintf(stderr, "sealcloud: %s\n", error.c_str());
  } else if (!notice.empty()) {
    std::fprintf(stderr, "sealcloud: %s\n", notice.c_str());
  }
  return store;
}

int SealAdd(const std::vector<std::string>& args) {
  std::string error;
  const auto a = Parse(args,
                       {"--data", "--from-ukey", "--slot", "--name", "--company", "--code", "--type-name",
                        "--credit-code", "--valid-from", "--valid-to", "--picture"},
                       {"--replace"}, &error);
  if (!a) return Usage(kSealAddUsage, error);
  if (a->help) return std::fputs(kSealAddUsage, stdout), 0;
  if (!a->positional.empty()) return Usage(kSealAddUsage, "unexpected argument " + a->positional[0]);
  if (Option(*a, "--data").empty()) return Usage(kSealAddUsage, "--data is required");
  if (Option(*a, "--from-ukey").empty()) return Usage(kSealAddUsage, "--from-ukey is required");
  std::optional<int> slot;
  if (a->options.count("--slot") != 0) {
    const std::string text = Option(*a, "--slot");
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) {
      return Usage(kSealAddUsage, "--slot takes a slot number");
    }
    slot = std::stoi(text);
  }
  std::vector<uint8_t> picture;
  if (a->options.count("--picture") != 0) {
    const std::string path = Option(*a, "--picture");
    const auto bytes = softkey::ReadFileCapped(path, kMaxPictureSize);
    if (!bytes || bytes->empty()) return Failed(path + ": cannot read the seal picture");
    if (bytes->size() < 13 || std::string(bytes->begin(), bytes->begin() + 13) != "8888888888888") {
      return Failed(path + ": not a run-length seal picture (it must start with \"8888888888888\")");
    }
    picture.assign(bytes->begin(), bytes->end());
  }

  std::vector<DeviceSeal> found;
  if (!ReadKeyDeviceSeals(Option(*a, "--from-ukey"), &found, &error)) return Failed(error);
  if (slot && *slot >= static_cast<int>(found.size())) {
    return Failed(Option(*a, "--from-ukey") + ": the key device has no slot " + std::to_string(*slot));
  }
  std::shared_ptr<SealStore> store = OpenStore(Option(*a, "--data"));
  if (!store) return 1;
  const std::pair<const char*, std::string SealEntry::*> overrides[] = {
      {"--name", &SealEntry::signName},           {"--company", &SealEntry::signCompany},
      {"--code", &SealEntry::signCode},           {"--type-name", &SealEntry::signTypeName},
      {"--credit-code", &SealEntry::creditCode},  {"--valid-from", &SealEntry::validityBefore},
      {"--valid-to", &SealEntry::validityAfter},
  };
  int status = 0;
  for (DeviceSeal& d : found) {
    if (slot && d.slot != *slot) continue;
    for (const auto& [option, member] : overrides) {
      if (a->options.count(option) != 0) d.seal.*member = Option(*a, option);
    }
    if (!picture.empty()) {
      d.seal.picture = picture;
    } else if (!d.hasPicture) {
      d.seal.picture = DefaultSealPicture(200);
    }
    const int added = store->AddSeal(d.seal, a->flags.count("--replace") != 0, &error);
    if (added == 1) {
      std::fprintf(stderr, "sealcloud: %s (slot %d) is registered already; --replace replaces it\n",
                   d.seal.certSN.c_str(), d.slot);
      status = 1;
    } else if (added < 0) {
      return Failed(store->path() + ": " + error);
    } else {
      std::printf("%s %s\n", d.seal.certSN.c_str(), d.seal.signName.c_str());
    }
  }
  return status;
}

int SealList(const std::vector<std::string>& args) {
  std::string error;
  const auto a = Parse(args, {"--data", "--format"}, {}, &error);
  if (!a) return Usage(kSealListUsage, error);
  if (a->help) return std::fputs(kSealListUsage, stdout), 0;
  if (!a->positional.empty()) return Usage(kSealListUsage, "unexpected argument " + a->positional[0]);
  if (Option(*a, "--data").empty()) return Usage(kSealListUsage, "--data is required");
  const std::string format = a->options.count("--format") != 0 ? Option(*a, "--format") : "text";
  if (format != "text" && format != "json") return Usage(kSealListUsage, "--format takes text or json");
  std::shared_ptr<SealStore> store = OpenStore(Option(*a, "--data"));
  if (!store) return 1;
  std::vector<SealEntry> seals;
  if (!store->ListSeals(&seals, &error)) return Failed(store->path() + ": " + error);
  const std::string text = format == "json" ? SealsJson(seals) : SealsText(seals);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

int SealRemove(const std::vector<std::string>& args) {
  std::string error;
  const auto a = Parse(args, {"--data"}, {}, &error);
  if (!a) return Usage(kSealRemoveUsage, error);
  if (a->help) return std::fputs(kSealRemoveUsage, stdout), 0;
  if (Option(*a, "--data").empty()) return Usage(kSealRemoveUsage, "--data is required");
  if (a->positional.size() != 1) return Usage(kSealRemoveUsage, "give exactly one certificate serial");
  std::shared_ptr<SealStore> store = OpenStore(Option(*a, "--data"));
  if (!store) return 1;
  const int removed = store->RemoveSeal(a->positional[0], &error);
  if (removed < 0) return Failed(store->path() + ": " + error);
  if (removed == 0) return Failed("no seal is registered for " + a->positional[0]);
  std::printf("removed %s\n", a->positional[0].c_str());
  return 0;
}

}  // namespace

int RunSealCommand(const std::vector<std::string>& args) {
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    std::fputs(kSealAddUsage, args.empty() ? stderr : stdout);
    std::fputs("\n", args.empty() ? stderr : stdout);
    std::fputs(kSealListUsage, args.empty() ? stderr : stdout);
    std::fputs("\n", args.empty() ? stderr : stdout);
    std::fputs(kSealRemoveUsage, args.empty() ? stderr : stdout);
    return args.empty() ? kUsageError : 0;
  }
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (args[0] == "add") return SealAdd(rest);
  if (args[0] == "list") return SealList(rest);
  if (args[0] == "remove") return SealRemove(rest);
  return Usage(kUsage, "\"seal\" knows add, list and remove, not \"" + args[0] + "\"");
}

int RunLogCommand(const std::vector<std::string>& args) {
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    std::fputs(kLogUsage, args.empty() ? stderr : stdout);
    return args.empty() ? kUsageError : 0;
  }
  const bool exporting = args[0] == "export";
  if (!exporting && args[0] != "list") {
    return Usage(kUsage, "\"log\" knows list and export, not \"" + args[0] + "\"");
  }
  std::string error;
  const auto a = Parse({args.begin() + 1, args.end()},
                       {"--data", "--since", "--until", "--cert", "--drawing", "--format", "-o"}, {}, &error);
  if (!a) return Usage(kLogUsage, error);
  if (a->help) return std::fputs(kLogUsage, stdout), 0;
  if (!a->positional.empty()) return Usage(kLogUsage, "unexpected argument " + a->positional[0]);
  if (Option(*a, "--data").empty()) return Usage(kLogUsage, "--data is required");
  const std::string output = Option(*a, "-o");
  if (exporting && output.empty()) return Usage(kLogUsage, "export needs -o FILE");
  if (!exporting && a->options.count("-o") != 0) return Usage(kLogUsage, "-o belongs to export");
  const std::string format =
      a->options.count("--format") != 0 ? Option(*a, "--format") : (exporting ? "csv" : "text");
  if (format != "json" && format != "csv" && (exporting || format != "text")) {
    return Usage(kLogUsage, exporting ? "--format takes json or csv" : "--format takes text, json or csv");
  }
  SignLogFilter filter;
  for (const auto& [option, bound] : {std::pair{"--since", &filter.since}, std::pair{"--until", &filter.until}}) {
    if (a->options.count(option) == 0) continue;
    *bound = ParseUtcTime(Option(*a, option));
    if (!*bound) return Usage(kLogUsage, std::string(option) + ": not a time: " + Option(*a, option));
  }
  filter.certSN = Option(*a, "--cert");
  filter.drawing = Option(*a, "--drawing");

  std::shared_ptr<SealStore> store = OpenStore(Option(*a, "--data"));
  if (!store) return 1;
  std::vector<SignLogEntry> entries;
  if (!store->ListSignLogs(filter, &entries, &error)) return Failed(store->path() + ": " + error);
  const std::string text =
      format == "json" ? SignLogsJson(entries) : format == "csv" ? SignLogsCsv(entries) : SignLogsText(entries);
  if (!exporting) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }
  if (!softkey::WriteFileAtomic(output, text, 0640)) return Failed(output + ": cannot write the file");
  std::printf("%zu log(s) written to %s\n", entries.size(), output.c_str());
  return 0;
}

}  // namespace sealcloud
