// The unsigned notice requests: upgrade notice, push message and pop-up page.
#include <cstring>
#include <memory>
#include <vector>

#include "cloud/signed_request.h"
#include "cloud/stamp_client_impl.h"
#include "cloud/url_text.h"
#include "platform/os/codepage.h"

namespace cloud {
namespace {

// Every notice reply must fit in 5120 bytes: length goes into the transfer as this capacity and is
// then used as the reply's size for DecodeReply.
constexpr uint32_t kNoticeReplySize = 5120;
constexpr size_t kMaxUrlLength = 1023;

// Network check, transfer and loading of the reply; the common start of the three requests.
int32_t FetchNotice(CStampClient& client, const std::string& path, bool post, CXmlDoc& reply) {
  if (!client.NetworkAlive()) {
    client.SetError(kConnectFailed1);
    return kStampNoConnection;
  }
  const std::string url = platform::WideToAnsi(client.baseUrl) + path;
  if (url.size() > kMaxUrlLength) {
    client.SetError(kUrlTooLong);
    return kStampBadArgument;
  }
  const TransportOptions options = client.environment().Settings().transport;
  std::vector<char> buffer(kNoticeReplySize);
  uint32_t length = kNoticeReplySize;
  // Only the upgrade query posts, and with an empty body; the pop-up page and push message are
  // fetched with GET.
  const int32_t status = post ? HttpPost(url.c_str(), client.proxy(), "", 0, buffer.data(), &length, options)
                              : HttpGet(url.c_str(), client.proxy(), buffer.data(), &length, options);
  if (status != kHttpOk) {
    client.SetError(kConnectFailed2);
    return status;
  }
  // The reply is loaded without checks here; each query decides for itself which elements it
  // requires.
  reply.LoadText(DecodeReply(buffer.data(), length));
  return kStampOk;
}

// A text read for a fixed array; too long a text is refused rather than cut, since a cut
// address would lead somewhere else.
struct FixedText {
  const char16_t* name;
  std::u16string value;
  // Array size in characters; a value must be at least one shorter, leaving room for the
  // terminator: with capacity 8, a text of 7 passes and one of 8 is refused.
  size_t capacity;
};

bool ReadFixed(CStampClient& client, CXmlDoc& doc, FixedText& text) {
  if (!ReadChild(client, doc, text.name, &text.value)) return false;
  if (text.value.size() >= text.capacity) {
    client.SetError(TooLongText(text.name));
    return false;
  }
  return true;
}

// Optional element: the text when the child exists (the position then rests on it).
bool ReadOptional(CXmlDoc& doc, std::u16string_view name, std::u16string* text) {
  // Unlike ReadChild, a missing child records no error, so optional lookups leave the last error
  // as it was.
  if (!doc.FindChild(name)) return false;
  *text = doc.GetChildText();
  return true;
}

// Copies an optional text into its array when present and short enough.
void CopyOptional(CXmlDoc& doc, std::u16string_view name, char16_t* array, size_t capacity) {
  std::u16string text;
  if (ReadOptional(doc, name, &text)) CopyToArray(text, array, capacity);
}

}  // namespace

int32_t QueryUpgrade(CStampClient* client, const char16_t* version, UpgradeInfo* info) {
  if (client == nullptr || version == nullptr || info == nullptr) return kStampBadArgument;
  CXmlDoc reply;
  const std::string path =
      "/upgradeSoft/getDownloadInformation?version=" + PercentEncode(platform::WideToAnsi(version));
  const int32_t fetched = FetchNotice(*client, path, true, reply);
  if (fetched != kStampOk) return fetched;
  int32_t ret = 0;
  const int32_t checked = CheckReply(*client, reply, &ret);
  if (checked != kStampOk) return checked;
  // Any Ret other than 1 is returned in the service's range as kStampRefused | ret, with Msg
  // already recorded as the last error by CheckReply.
  if (ret != 1) return kStampRefused | ret;
  std::u16string data;
  // The remaining elements are read inside Data, so EnterChild must succeed before the FixedText
  // lookups.
  if (!ReadChild(*client, reply, u"Data", &data) || !reply.EnterChild()) return kStampMissingElement;
  FixedText fileUrl{u"FileUrl", {}, std::size(info->fileUrl)};
  FixedText description{u"UpgradeDescription", {}, std::size(info->description)};
  FixedText newVersion{u"Version", {}, std::size(info->version)};
  std::u16string upgrade;
  // All four values are read and length-checked before anything is copied, so on any failure the
  // caller's UpgradeInfo is left unchanged.
  if (!ReadFixed(*client, reply, fileUrl) || !ReadFixed(*client, reply, description) ||
      !ReadFixed(*client, reply, newVersion) || !ReadChild(*client, reply, u"Upgrade", &upgrade)) {
    return kStampMissingElement;
  }
  CopyToArray(fileUrl.value, info->fileUrl, std::size(info->fileUrl));
  CopyToArray(description.value, info->description, std::size(info->description));
  CopyToArray(newVersion.value, info->version, std::size(info->version));
  info->upgrade = ReadLeadingInt(upgrade);
  return kStampOk;
}

int32_t QueryPopWeb(CStampClient* client, PopWebInfo* info) {
  if (client == nullptr || info == nullptr) return kStampBadArgument;
  CXmlDoc reply;
  const int32_t fetched = FetchNotice(*client, "/GetPopWeb", false, reply);
  if (fetched != kStampOk) return fetched;
  std::u16string ret;
  // This reply is not run through CheckReply: only Ret is required, and its absence is reported as
  // a failed connection.
  if (!ReadOptional(reply, u"Ret", &ret)) {
    client->SetError(kConnectFailed3);
    return kStampJsonFailed;
  }
  std::u16string enable, id, width, height;
  FixedText showUrl{u"ShowUrl", {}, std::size(info->showUrl)};
  FixedText jumpUrl{u"JumpUrl", {}, std::size(info->jumpUrl)};
  if (!ReadChild(*client, reply, u"Enable", &enable) || !ReadChild(*client, reply, u"Id", &id) ||
      !ReadChild(*client, reply, u"Width", &width) || !ReadChild(*client, reply, u"Height", &height) ||
      !ReadFixed(*client, reply, showUrl) || !ReadFixed(*client, reply, jumpUrl)) {
    return kStampMissingElement;
  }
  // Enable is reduced to 0 or 1: any non-zero number, such as 5, gives 1.
  info->enable = ReadLeadingInt(enable) != 0 ? 1 : 0;
  info->id = ReadLeadingInt(id);
  info->width = ReadLeadingInt(width);
  info->height = ReadLeadingInt(height);
  CopyToArray(showUrl.value, info->showUrl, std::size(info->showUrl));
  CopyToArray(jumpUrl.value, info->jumpUrl, std::size(info->jumpUrl));
  // The result is Ret's number rather than kStampOk, and info has already been filled whatever
  // that number is.
  return ReadLeadingInt(ret);
}

int32_t QueryPushMessage(CStampClient* client, PushMessage* message) {
  if (client == nullptr || message == nullptr) return kStampBadArgument;
  CXmlDoc reply;
  const int32_t fetched = FetchNotice(*client, "/packetfile/pushMessage", false, reply);
  if (fetched != kStampOk) return fetched;

  // Everything is read into local values first; the caller's record changes only at the end.
  std::optional<int32_t> triggerKind;
  // Held in unique_ptrs until they are released into the caller's record at the end.
  std::unique_ptr<int32_t> trigger;
  std::u16string type;
  if (reply.FindChild(u"Trigger") && reply.EnterChild()) {
    ReadOptional(reply, u"Type", &type);
    // Type selects the trigger kind: TimeTrigger gives 0, EventTrigger 1, and any other or missing
    // Type gives 255 with no trigger value.
    if (type == u"TimeTrigger" || type == u"EventTrigger") {
      const bool time = type == u"TimeTrigger";
      triggerKind = time ? 0 : 1;
      // The value starts at -1 and keeps it when Data, Time or a known event type is missing; for
      // an event, OnClickSign gives 0 and AfterSign 1.
      trigger = std::make_unique<int32_t>(-1);
      std::u16string value;
      if (reply.FindChild(u"Data") && reply.EnterChild()) {
        if (time && ReadOptional(reply, u"Time", &value)) *trigger = ReadLeadingInt(value);
        if (!time && ReadOptional(reply, u"Type", &value)) {
          if (value == u"OnClickSign") *trigger = 0;
          if (value == u"AfterSign") *trigger = 1;
        }
      }
    } else {
      triggerKind = 255;
    }
  }

  // The lookups above moved the position into Trigger; resetting it lets Content be found from the
  // top of the reply.
  reply.ResetPosition();
  std::optional<int32_t> contentKind;
  std::unique_ptr<PushTextContent> text;
  std::unique_ptr<PushWebContent> web;
  if (reply.FindChild(u"Content") && reply.EnterChild()) {
    type.clear();
    ReadOptional(reply, u"Type", &type);
    if (type == u"TextContent" || type == u"WebContent") {
      const bool isText = type == u"TextContent";
      // These point into whichever content record was allocated, so the reads below fill the text
      // or the web record alike.
      char16_t* body;
      char16_t* buttonName;
      char16_t* actionPara;
      int32_t* actionType;
      size_t bodySize;
      if (isText) {
        text = std::make_unique<PushTextContent>();
        body = text->text, bodySize = std::size(text->text);
        buttonName = text->buttonName, actionPara = text->actionPara, actionType = &text->actionType;
      } else {
        web = std::make_unique<PushWebContent>();
        body = web->url, bodySize = std::size(web->url);
        buttonName = web->buttonName, actionPara = web->actionPara, actionType = &web->actionType;
      }
      *actionType = -1;
      contentKind = isText ? 0 : 1;
      if (reply.FindChild(u"Data") && reply.EnterChild()) {
        CopyOptional(reply, isText ? u"Text" : u"Url", body, bodySize);
      }
      if (reply.FindChild(u"Button") && reply.EnterChild()) {
        CopyOptional(reply, u"Name", buttonName, 260);
        std::u16string action;
        if (ReadOptional(reply, u"ActionType", &action) && action == u"JumpWebPage") *actionType = 0;
        CopyOptional(reply, u"ActionPara", actionPara, 260);
      }
    } else {
      contentKind = 255;
    }
  }

  // Date is looked up from the top again, outside Trigger and Content.
  reply.ResetPosition();
  std::u16string date;
  const bool hasDate = ReadOptional(reply, u"Date", &date);

  // A field is written only when its element was present: without Trigger the caller's triggerKind
  // and trigger keep their earlier values, and kind 255 sets the kind alone.
  if (triggerKind) {
    message->triggerKind = *triggerKind;
    if (trigger) message->trigger = trigger.release();
  }
  if (contentKind) {
    message->contentKind = *contentKind;
    // At most one of text and web was allocated, so content receives the one that exists, and the
    // caller then owns it until FreePushMessage.
    if (text) message->content = text.release();
    if (web) message->content = web.release();
  }
  if (hasDate) CopyToArray(date, message->date, std::size(message->date));
  return kStampOk;
}

// Releases what QueryPushMessage handed over; the pointers are set to null, so a second call
// deletes nothing.
void FreePushMessage(PushMessage* message) {
  if (message == nullptr) return;
  delete message->trigger;
  message->trigger = nullptr;
  // content is cast back to the record type that contentKind names, 0 text and 1 web, so the
  // matching destructor runs; for other kinds it is cleared without deleting.
  if (message->contentKind == 0) delete static_cast<PushTextContent*>(message->content);
  if (message->contentKind == 1) delete static_cast<PushWebContent*>(message->content);
  message->content = nullptr;
}

}  // namespace cloud
