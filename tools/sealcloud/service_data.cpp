#include "tools/sealcloud/service_data.h"

#include <json/json.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>

namespace sealcloud {
namespace {

// Folder files are small; anything larger than this is not a data file of ours.
constexpr std::streamoff kMaxFileSize = 16 * 1024 * 1024;

bool ReadFile(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0 || size > kMaxFileSize) return false;
  in.seekg(0);
  bytes->assign(static_cast<size_t>(size), '\0');
  return static_cast<bool>(in.read(bytes->data(), size));
}

std::string Text(const Json::Value& object, const char* name, const char* fallback = "") {
  const Json::Value& v = object[name];
  return v.isString() ? v.asString() : std::string(fallback);
}

int32_t Int(const Json::Value& object, const char* name, int32_t fallback) {
  const Json::Value& v = object[name];
  return v.isInt() ? v.asInt() : fallback;
}

bool LoadSeal(const std::string& folder, const Json::Value& item, SealEntry* seal, std::string* error) {
  if (!item.isObject() || !item["certSN"].isString() || item["certSN"].asString().empty()) {
    *error = "a seal without \"certSN\"";
    return false;
  }
  seal->certSN = item["certSN"].asString();
  seal->encCert = Text(item, "encCert");
  seal->signName = Text(item, "signName");
  seal->signCompany = Text(item, "signCompany");
  seal->signCode = Text(item, "signCode");
  seal->signTypeName = Text(item, "signTypeName");
  seal->orgCode = Text(item, "orgCode");
  seal->creditCode = Text(item, "creditCode");
  seal->signApp = Text(item, "signApp", "1,4");
  seal->validityBefore = Text(item, "validityBefore");
  seal->validityAfter = Text(item, "validityAfter");
  seal->createTime = Text(item, "createTime");
  seal->secretKey = Text(item, "secretKey");
  seal->signType = Int(item, "signType", 1);
  seal->signStatus = Int(item, "signStatus", 1);
  seal->width = Int(item, "width", 40);
  seal->height = Int(item, "height", 40);
  seal->packType = Int(item, "packType", 1);
  seal->bindType = Int(item, "bindType", 1);
  const Json::Value& expiry = item["expiry"];
  if (expiry.isObject()) {
    seal->expiryRet = Int(expiry, "ret", 1);
    seal->expiryMsg = Text(expiry, "msg");
  }
  const std::string picture = Text(item, "picture");
  if (picture.empty()) {
    seal->picture = DefaultSealPicture(200);
  } else {
    if (picture.find("..") != std::string::npos || picture[0] == '/') {
      *error = "picture \"" + picture + "\" must be a file inside the data folder";
      return false;
    }
    std::string bytes;
    if (!ReadFile(folder + "/" + picture, &bytes)) {
      *error = "cannot read picture \"" + picture + "\"";
      return false;
    }
    seal->picture.assign(bytes.begin(), bytes.end());
  }
  return true;
}

void LoadNotices(const Json::Value& root, NoticeData* notices) {
  const Json::Value& upgrade = root["upgrade"];
  notices->upgradeVersion = Text(upgrade, "version");
  notices->upgradeFileUrl = Text(upgrade, "fileUrl");
  notices->upgradeDescription = Text(upgrade, "description");
  const Json::Value& pop = root["popWeb"];
  notices->popRet = Int(pop, "ret", 1);
  notices->popEnable = Int(pop, "enable", 0);
  notices->popId = Int(pop, "id", 0);
  notices->popWidth = Int(pop, "width", 0);
  notices->popHeight = Int(pop, "height", 0);
  notices->popShowUrl = Text(pop, "showUrl");
  notices->popJumpUrl = Text(pop, "jumpUrl");
  const Json::Value& push = root["push"];
  notices->pushTriggerType = Text(push, "triggerType");
  notices->pushTriggerValue = Text(push, "trigger");
  notices->pushContentType = Text(push, "contentType");
  notices->pushContentValue = Text(push, "content");
  notices->pushButtonName = Text(push, "buttonName");
  notices->pushActionType = Text(push, "actionType");
  notices->pushActionPara = Text(push, "actionPara");
  notices->pushDate = Text(push, "date");
}

}  // namespace

const SealEntry* ServiceData::FindByCert(const std::string& certSN) const {
  for (const SealEntry& seal : seals) {
    if (seal.certSN == certSN) return &seal;
  }
  return nullptr;
}

std::optional<ServiceData> LoadServiceData(const std::string& folder, std::string* error) {
  const std::string path = folder + "/service.json";
  std::string bytes;
  if (!ReadFile(path, &bytes)) {
    *error = path + ": cannot read the file";
    return std::nullopt;
  }
  Json::CharReaderBuilder builder;
  builder["stackLimit"] = 64;
  Json::Value root;
  std::string problems;
  try {
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (!reader->parse(bytes.data(), bytes.data() + bytes.size(), &root, &problems)) {
      *error = path + ": not JSON: " + problems;
      return std::nullopt;
    }
  } catch (const std::exception& e) {
    *error = path + ": " + e.what();
    return std::nullopt;
  }
  if (!root.isObject()) {
    *error = path + ": the top level must be an object";
    return std::nullopt;
  }
  ServiceData data;
  const Json::Value& seals = root["seals"];
  if (!seals.isNull() && !seals.isArray()) {
    *error = path + ": \"seals\" must be a list";
    return std::nullopt;
  }
  for (Json::ArrayIndex i = 0; i < seals.size(); ++i) {
    SealEntry seal;
    std::string problem;
    if (!LoadSeal(folder, seals[i], &seal, &problem)) {
      *error = path + ": seal " + std::to_string(i) + ": " + problem;
      return std::nullopt;
    }
    data.seals.push_back(std::move(seal));
  }
  LoadNotices(root, &data.notices);
  return data;
}

std::vector<uint8_t> DefaultSealPicture(int size) {
  if (size < 100) size = 100;
  if (size > 999) size = 999;
  std::vector<uint8_t> out;
  const std::string header = "8888888888888" + std::to_string(size) + '\0' + std::to_string(size) + '\0' + "3";
  out.assign(header.begin(), header.end());
  const double center = (size - 1) / 2.0;
  const double outer = size * 0.48, inner = size * 0.42, dot = size * 0.12;
  // Runs of ink (0) and background (1), one row at a time; a background run reaching the end
  // of its row is left to the end-of-row code.
  auto emit = [&out](bool ink, int n) {
    if (n < 32) {
      out.push_back(static_cast<uint8_t>((ink ? 0x00 : 0x20) + n));
    } else {
      out.push_back(static_cast<uint8_t>((ink ? 0xC0 : 0xA0) + n / 256));
      out.push_back(static_cast<uint8_t>(n % 256));
    }
  };
  for (int y = 0; y < size; ++y) {
    int x = 0;
    while (x < size) {
      auto isInk = [&](int px) {
        const double d = std::hypot(px - center, y - center);
        return (d <= outer && d >= inner) || d <= dot;
      };
      const bool ink = isInk(x);
      int run = 1;
      while (x + run < size && isInk(x + run) == ink) ++run;
      if (!(!ink && x + run == size)) emit(ink, run);
      x += run;
    }
    out.push_back(0x00);
  }
  return out;
}

}  // namespace sealcloud
