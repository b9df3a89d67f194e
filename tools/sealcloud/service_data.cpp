/*
 * Turns a data folder into an in-memory ServiceData. LoadServiceData reads service.json with a
 * nesting-limited JSON reader and checks each seal through LoadSeal, which reads the picture files
 * it names. It then hands the remaining top-level members to ReadNoticeMembers. Both readers rely
 * on Members, which reads each expected member by type and then refuses any member nobody asked
 * for. NoticesJson writes the notices back in the shape ReadNoticeMembers reads.
 * DefaultSealPicture draws the fallback picture in the run-length format.
 */
#include "tools/sealcloud/service_data.h"

#include <json/json.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <utility>

namespace sealcloud {
namespace {

// Folder files are small; anything larger than this is not a data file of ours.
constexpr std::streamoff kMaxFileSize = 16 * 1024 * 1024;

// The size comes from seeking to the end. A file of unknown size or over the limit is refused, and
// otherwise exactly that many bytes are read. On a failed read, *bytes may already have been
// resized.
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

// Reads the members of one JSON object, each by its expected type, and then refuses any
// member it was not asked for: a misspelled or mistyped member is an error naming it.
class Members {
 public:
  // A non-object is recorded as the error but not thrown. Take then returns null for every name,
  // so the later reads do nothing and Finish reports this one problem.
  Members(const Json::Value& object, std::string where) : object_(object), where_(std::move(where)) {
    if (!object_.isObject()) Fail(where_ + " must be an object");
  }
  // An absent member leaves *out untouched, so a default the caller set beforehand survives;
  // signApp relies on this.
  void Text(const char* name, std::string* out) {
    const Json::Value* v = Take(name);
    if (v == nullptr) return;
    if (!v->isString()) return Fail(Name(name) + " must be a text");
    *out = v->asString();
  }
  void Int(const char* name, int32_t* out) {
    const Json::Value* v = Take(name);
    if (v == nullptr) return;
    if (!v->isInt()) return Fail(Name(name) + " must be a whole number");
    *out = v->asInt();
  }
  // The member when it is present, for members read by the caller.
  const Json::Value* Take(const char* name) {
    // The name counts as asked for even when it is absent, so Finish never reports an optional
    // member that was simply left out.
    known_.emplace_back(name);
    if (!object_.isObject() || !object_.isMember(name)) return nullptr;
    return &object_[name];
  }
  // True when every member was asked for and read; otherwise the first problem in *error.
  bool Finish(std::string* error) {
    // The unknown-member scan runs only when no type error was found, and it reports just the
    // first unknown name.
    if (error_.empty() && object_.isObject()) {
      for (const std::string& name : object_.getMemberNames()) {
        if (std::find(known_.begin(), known_.end(), name) == known_.end()) {
          Fail("unknown member \"" + Path(name) + "\"");
          break;
        }
      }
    }
    if (error_.empty()) return true;
    *error = error_;
    return false;
  }
  std::string Name(const std::string& name) const { return "member \"" + Path(name) + "\""; }

 private:
  // Builds dotted paths for messages; for example, where "seals[0].expiry" and name "ret" give
  // "seals[0].expiry.ret".
  std::string Path(const std::string& name) const { return where_.empty() ? name : where_ + "." + name; }
  void Fail(const std::string& problem) {
    // Only the first problem is kept, so the message names the earliest failure in reading order.
    if (error_.empty()) error_ = problem;
  }

  // A reference into the caller's JSON value, which must outlive this object.
  const Json::Value& object_;
  std::string where_;
  std::vector<std::string> known_;
  std::string error_;
};

bool LoadSeal(const std::string& folder, const Json::Value& item, const std::string& where, SealEntry* seal,
              std::string* error) {
  Members m(item, where);
  m.Text("certSN", &seal->certSN);
  m.Text("encCert", &seal->encCert);
  m.Text("signName", &seal->signName);
  m.Text("signCompany", &seal->signCompany);
  m.Text("signCode", &seal->signCode);
  m.Text("signTypeName", &seal->signTypeName);
  m.Text("orgCode", &seal->orgCode);
  m.Text("creditCode", &seal->creditCode);
  // The default goes in before the read, because Text leaves it in place when service.json has no
  // "signApp".
  seal->signApp = "1,4";
  m.Text("signApp", &seal->signApp);
  m.Text("validityBefore", &seal->validityBefore);
  m.Text("validityAfter", &seal->validityAfter);
  m.Text("createTime", &seal->createTime);
  m.Text("secretKey", &seal->secretKey);
  m.Int("signType", &seal->signType);
  m.Int("signStatus", &seal->signStatus);
  m.Int("width", &seal->width);
  m.Int("height", &seal->height);
  m.Int("packType", &seal->packType);
  m.Int("bindType", &seal->bindType);
  std::string picture;
  m.Text("picture", &picture);
  // Taking "expiry" marks it as known to the outer reader. Its own members are checked first, so
  // an error inside expiry is reported before any unknown member of the seal.
  if (const Json::Value* expiry = m.Take("expiry")) {
    Members e(*expiry, where + ".expiry");
    e.Int("ret", &seal->expiryRet);
    e.Text("msg", &seal->expiryMsg);
    if (!e.Finish(error)) return false;
  }
  if (!m.Finish(error)) return false;
  // Checked after the type checks, so a seal with a mistyped member reports that member and not
  // the missing serial.
  if (seal->certSN.empty()) {
    *error = where + ": a seal without \"certSN\"";
    return false;
  }
  if (picture.empty()) {
    seal->picture = DefaultSealPicture(200);
  } else {
    // Any ".." in the name is refused, including one inside a file name such as "a..b.rle", as is
    // a leading "/". Indexing [0] is fine here because picture is not empty on this branch.
    if (picture.find("..") != std::string::npos || picture[0] == '/') {
      *error = where + ": picture \"" + picture + "\" must be a file inside the data folder";
      return false;
    }
    std::string bytes;
    if (!ReadFile(folder + "/" + picture, &bytes)) {
      *error = where + ": cannot read picture \"" + picture + "\"";
      return false;
    }
    // The file's bytes are stored unchanged as the clear-text picture.
    seal->picture.assign(bytes.begin(), bytes.end());
  }
  return true;
}

std::string Compact(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value);
}

}  // namespace

// Linear scan returning the first match; LoadServiceData refuses duplicate serials, so the match
// is the only one.
const SealEntry* ServiceData::FindByCert(const std::string& certSN) const {
  for (const SealEntry& seal : seals) {
    if (seal.certSN == certSN) return &seal;
  }
  return nullptr;
}

// Copies the entry out; this in-memory source answers only 1 or 0, never a negative read failure.
int MemorySealSource::FindSeal(const std::string& certSN, SealEntry* seal) const {
  const SealEntry* found = data_.FindByCert(certSN);
  if (found == nullptr) return 0;
  *seal = *found;
  return 1;
}

int MemorySealSource::ReadNotices(NoticeData* notices) const {
  *notices = data_.notices;
  return 0;
}

// Each of the three notice objects is optional; an absent one leaves the NoticeData defaults. The
// final r.Finish refuses any other top-level member, which is why the caller must remove "seals"
// first.
bool ReadNoticeMembers(const Json::Value& root, NoticeData* notices, std::string* error) {
  Members r(root, "");
  if (const Json::Value* upgrade = r.Take("upgrade")) {
    Members m(*upgrade, "upgrade");
    m.Text("version", &notices->upgradeVersion);
    m.Text("fileUrl", &notices->upgradeFileUrl);
    m.Text("description", &notices->upgradeDescription);
    if (!m.Finish(error)) return false;
  }
  if (const Json::Value* pop = r.Take("popWeb")) {
    Members m(*pop, "popWeb");
    m.Int("ret", &notices->popRet);
    m.Int("enable", &notices->popEnable);
    m.Int("id", &notices->popId);
    m.Int("width", &notices->popWidth);
    m.Int("height", &notices->popHeight);
    m.Text("showUrl", &notices->popShowUrl);
    m.Text("jumpUrl", &notices->popJumpUrl);
    if (!m.Finish(error)) return false;
  }
  if (const Json::Value* push = r.Take("push")) {
    Members m(*push, "push");
    m.Text("triggerType", &notices->pushTriggerType);
    m.Text("trigger", &notices->pushTriggerValue);
    m.Text("contentType", &notices->pushContentType);
    m.Text("content", &notices->pushContentValue);
    m.Text("buttonName", &notices->pushButtonName);
    m.Text("actionType", &notices->pushActionType);
    m.Text("actionPara", &notices->pushActionPara);
    m.Text("date", &notices->pushDate);
    if (!m.Finish(error)) return false;
  }
  return r.Finish(error);
}

// Every member is written, empty or zero ones included, so reading the result back with
// ReadNoticeMembers gives the same NoticeData.
std::string NoticesJson(const NoticeData& n) {
  Json::Value root(Json::objectValue);
  Json::Value& upgrade = root["upgrade"];
  upgrade["version"] = n.upgradeVersion;
  upgrade["fileUrl"] = n.upgradeFileUrl;
  upgrade["description"] = n.upgradeDescription;
  Json::Value& pop = root["popWeb"];
  pop["ret"] = n.popRet;
  pop["enable"] = n.popEnable;
  pop["id"] = n.popId;
  pop["width"] = n.popWidth;
  pop["height"] = n.popHeight;
  pop["showUrl"] = n.popShowUrl;
  pop["jumpUrl"] = n.popJumpUrl;
  Json::Value& push = root["push"];
  push["triggerType"] = n.pushTriggerType;
  push["trigger"] = n.pushTriggerValue;
  push["contentType"] = n.pushContentType;
  push["content"] = n.pushContentValue;
  push["buttonName"] = n.pushButtonName;
  push["actionType"] = n.pushActionType;
  push["actionPara"] = n.pushActionPara;
  push["date"] = n.pushDate;
  return Compact(root);
}

std::optional<ServiceData> LoadServiceData(const std::string& folder, std::string* error) {
  const std::string path = folder + "/service.json";
  std::string bytes;
  if (!ReadFile(path, &bytes)) {
    *error = path + ": cannot read the file";
    return std::nullopt;
  }
  Json::CharReaderBuilder builder;
  // Bounds the nesting depth. Deeper input makes the reader either fail or throw, and both
  // outcomes are turned into a message starting with the path.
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
  std::string problem;
  // "seals" is optional; without it the service starts with no seals.
  if (const Json::Value* seals = root.isMember("seals") ? &root["seals"] : nullptr) {
    if (!seals->isArray()) {
      *error = path + ": member \"seals\" must be a list";
      return std::nullopt;
    }
    for (Json::ArrayIndex i = 0; i < seals->size(); ++i) {
      SealEntry seal;
      if (!LoadSeal(folder, (*seals)[i], "seals[" + std::to_string(i) + "]", &seal, &problem)) {
        *error = path + ": " + problem;
        return std::nullopt;
      }
      // Compared only against the seals already accepted, so the error names the index of the
      // second occurrence.
      if (data.FindByCert(seal.certSN) != nullptr) {
        *error = path + ": seals[" + std::to_string(i) + "]: certificate serial \"" + seal.certSN +
                 "\" is registered twice";
        return std::nullopt;
      }
      data.seals.push_back(std::move(seal));
    }
  }
  // A copy without "seals" goes to the notice reader, so any other unknown top-level member is
  // still refused there.
  Json::Value rest = root;
  rest.removeMember("seals");
  if (!ReadNoticeMembers(rest, &data.notices, &problem)) {
    *error = path + ": " + problem;
    return std::nullopt;
  }
  return data;
}

std::vector<uint8_t> DefaultSealPicture(int size) {
  // The clamp keeps the size at three digits in the header; for example, 50 becomes 100 and 1500
  // becomes 999.
  if (size < 100) size = 100;
  if (size > 999) size = 999;
  std::vector<uint8_t> out;
  // For size 200 this gives "8888888888888", "200", a NUL, "200", a NUL and "3": 22 bytes,
  // matching the check in the test.
  const std::string header = "8888888888888" + std::to_string(size) + '\0' + std::to_string(size) + '\0' + "3";
  out.assign(header.begin(), header.end());
  const double center = (size - 1) / 2.0;
  // Pixels between 0.42 and 0.48 of the size from the center form the ring, and those within 0.12
  // form the dot. For size 200 the center is 99.5, the ring spans 84 to 96 and the dot's radius is
  // 24.
  const double outer = size * 0.48, inner = size * 0.42, dot = size * 0.12;
  // Runs of ink (0) and background (1), one row at a time; a background run reaching the end
  // of its row is left to the end-of-row code.
  auto emit = [&out](bool ink, int n) {
    // Runs below 32 take one byte, 0x00 plus n for ink or 0x20 plus n for background. Longer runs
    // take two bytes, a high byte of 0xC0 or 0xA0 plus n/256, then n%256. A background run of 100
    // becomes 0xA0 0x64, and even 999 fits, since 999/256 is 3.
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
      // A background run that ends the row is not written, so a row with no ink is only the
      // end-of-row byte.
      if (!(!ink && x + run == size)) emit(ink, run);
      x += run;
    }
    // Every row ends with a 0x00 byte, even though that is also the code an ink run of zero would
    // have.
    out.push_back(0x00);
  }
  return out;
}

}  // namespace sealcloud
