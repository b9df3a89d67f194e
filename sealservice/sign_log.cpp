// BuildSignLog: the JSON body of the signing log, from the log record the command filled and
// the seal facts of the current key session, with the machine's identity.
#include <json/json.h>

#include <cstring>
#include <string>

#include "config/machine_identity.h"
#include "platform/os/codepage.h"
#include "sealservice/sign_vemo.h"

namespace sealservice {
namespace {

// ANSI code page bytes in UTF-8 for the JSON writer. Handing the writer the code page's own
// bytes would not do: in double-byte pages a trail byte can be 0x5C, which the writer escapes
// as a backslash.
std::string AnsiBytes(const std::string& narrow) { return platform::Utf16ToUtf8Lossy(platform::AnsiToWide(narrow)); }

// A text as the configured ANSI code page carries it (characters it lacks become "?").
std::string Ansi(const std::u16string& text) { return AnsiBytes(platform::WideToAnsi(text)); }

std::string Probe(void (*probe)(char*)) {
  char buffer[kIdentityBufferSize] = {};
  probe(buffer);
  return AnsiBytes(std::string(buffer, ::strnlen(buffer, sizeof buffer)));
}

}  // namespace

int CSignVEMO::BuildSignLog(const SignLogRecord& record, std::u16string& out) {
  Json::Value log(Json::objectValue);
  log["guid"] = Ansi(record.guid);
  log["oid"] = Ansi(record.oid);
  log["enterpriseName"] = Ansi(unitName_);
  log["enterpriseCode"] = Ansi(creditCode_);
  log["esealName"] = Ansi(sealName_);
  log["esealType"] = sealTypeCode_;
  log["esealTypeName"] = Ansi(sealTypeName_);
  log["esealCode"] = Ansi(record.esealCode);
  log["bizValidStart"] = Ansi(certValidFrom_);
  log["bizValidEnd"] = Ansi(certValidTo_);
  log["keySn"] = Ansi(record.keySn);
  log["signTime"] = Ansi(record.signTime);
  log["idType"] = sealSource_;
  log["oemType"] = keyType_;
  log["operateType"] = record.operateType;
  log["signType"] = record.signType;
  log["signMode"] = record.signMode + 1;
  log["signetDocument"] = Ansi(record.signetDocument);
  log["signetDocumentSize"] = Ansi(record.signetDocumentSize);
  log["abstractBefore"] = Ansi(record.abstractBefore);
  log["abstractAfter"] = Ansi(record.abstractAfter);
  log["clientAppVersion"] = Ansi(record.clientAppVersion);
  log["clientDocEnv"] = Ansi(record.clientDocEnv);
  log["clientAppType"] = record.clientAppType;
  log["ip"] = Probe(GetLocalIp);
  log["mac"] = Probe(GetLocalMac);
  log["clientOsEnv"] = Probe(GetOsName);
  log["operateStatus"] = 0;
  log["operateRemark"] = Ansi(u"成功");
  log["isDelete"] = 1;
  log["isSync"] = 1;
  // Compact, members in name order, a line feed at the end, non-ASCII characters as they are.
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  writer["emitUTF8"] = true;
  out = platform::Utf8ToUtf16Lossy(Json::writeString(writer, log) + "\n");
  return kSignOk;
}

}  // namespace sealservice
