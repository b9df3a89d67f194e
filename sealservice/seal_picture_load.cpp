// LoadSealPicture: the seal picture of the current certificate, from the key's electronic seal
// (SM2 keys), from the key's picture record, or from the cloud platform, in the seal colour.
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "cloud/server_keys.h"
#include "platform/os/codepage.h"
#include "platform/picture/default_seal.h"
#include "platform/softkey/seal_verify.h"
#include "sealservice/picture_decode.h"
#include "sealservice/sign_vemo.h"
#include "support/helpers.h"

namespace sealservice {
namespace {

constexpr char16_t kErrorTipCaption[] = u"错误提示";
constexpr char16_t kCloudCaption[] = u"云平台错误";
// Starting size of the key's picture buffer; LoadKeyOrCloudPicture reads once more with a larger
// buffer when the key reports a bigger picture.
constexpr int32_t kKeyPictureBufferSize = 204800;
constexpr int kDefaultDpi = 400;
// The seal's client type in cloud picture queries.
constexpr int32_t kPictureClientType = 5;

// Cloud answers: the seal needs the key's encryption certificate (missing, or not matching),
// and the platform has no seal for the certificate.
constexpr int32_t kNeedsEncCert = static_cast<int32_t>(0x800307D1u);
constexpr int32_t kEncCertMismatch = static_cast<int32_t>(0x800307D8u);
constexpr int32_t kNoSealOnPlatform = static_cast<int32_t>(0x80030BBBu);

// What the picture callback needs; lives on the stack of LoadCloudPicture.
struct CloudPictureContext {
  // Points at the caller's image and is valid only while LoadCloudPicture runs.
  CVEMO_Image* image = nullptr;
  std::string key;
  uint32_t sealColor = 255;
};

// Called by the cloud client with a record and its encrypted picture text. It decrypts with the
// context's key and paints into the context's image, taking the record's millimetre sizes when
// positive and 0 otherwise, which makes the decoder use 400 dpi. Returns 0 on success and -1 on
// any failure.
int32_t ReceiveCloudPicture(void* context, cloud::CStampClient*, const cloud::SealQueryRecord* record,
                            const char* picture) {
  auto* target = static_cast<CloudPictureContext*>(context);
  std::string plain;
  if (target == nullptr || record == nullptr || !DecryptCloudPicture(picture, target->key, plain)) return -1;
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(plain.data()), plain.size());
  const uint32_t widthMm = record->Width > 0 ? static_cast<uint32_t>(record->Width) : 0;
  const uint32_t heightMm = record->Height > 0 ? static_cast<uint32_t>(record->Height) : 0;
  return DecodeRunLengthInto(bytes, widthMm, heightMm, target->sealColor, *target->image) ? 0 : -1;
}

// Reads at most capacity bytes, so a field with no terminator stays within its record.
std::u16string FieldText(const char* field, size_t capacity) {
  return platform::AnsiToWide(std::string(field, ::strnlen(field, capacity)));
}

}  // namespace

// Picks the loader by the certificate's signature algorithm, so ReadCertificateFacts must have run
// first. A loader may return kSignOk and leave the image empty; that case gets a single message
// here.
int CSignVEMO::LoadSealPicture(CVEMO_Image& image) {
  const int result = certAlgorithmOid_ == kSm2Oid ? LoadSm2Picture(image) : LoadKeyOrCloudPicture(image);
  if (result != 0) return result;
  if (!image.IsLoaded()) {
    ShowMessage(u"取章模失败！", u"错误");
    return kSignFailed;
  }
  return kSignOk;
}

int CSignVEMO::LoadSm2Picture(CVEMO_Image& image) {
  std::vector<unsigned char> data;
  tagStampInfoC info{};
  std::vector<unsigned char> picture;
  // The picture buffer is as large as the whole seal data; when the data cannot be read it stays
  // empty and the check below refuses.
  if (ReadSealData(data) == 0) {
    picture.assign(data.size(), 0);
    info.picture = picture.data();
    info.pictureCapacity = static_cast<uint32_t>(picture.size());
  }
  // After parsing, pictureCapacity holds the picture's length; a length beyond the buffer is
  // refused, not read.
  if (picture.empty() || SESealParse_SESealDataASN(data.data(), static_cast<uint32_t>(data.size()), &info) != 0 ||
      info.pictureCapacity > picture.size()) {
    ShowMessage(u"获取印章图片错误", kErrorTipCaption);
    return kSignFailed;
  }
  pictureType_ = FieldText(info.pictureType, sizeof info.pictureType);
  pictureState_ = 2;
  const uint32_t color = environment_->Config().GetConfigSealColor();
  const std::span<const uint8_t> bytes(picture.data(), info.pictureCapacity);
  if (isRunLengthPicture(bytes.data(), bytes.size())) {
    // A picture that does not decode leaves the image empty, which the caller reports.
    DecodeRunLengthInto(bytes, info.widthMm, info.heightMm, color, image);
    return kSignOk;
  }
  // A picture the codec cannot load returns kSignOk with an empty image, which LoadSealPicture
  // reports.
  if (image.Load(bytes.data(), bytes.size(), CVEMO_Image::kFormatBmpPng) != kVemoImageOk) return kSignOk;
  if (image.BitDepth() != 24) image.ConvertTo24Bits();
  if (info.widthMm != 0 && info.heightMm != 0) {
    // Same pixels-per-millimetre formula as the run-length path, but the result goes through
    // roundAt07 instead of truncation.
    image.SetResolutionX(roundAt07(image.Width() * 25.4 / info.widthMm));
    image.SetResolutionY(roundAt07(image.Height() * 25.4 / info.heightMm));
  } else {
    image.SetResolutionX(kDefaultDpi);
    image.SetResolutionY(kDefaultDpi);
  }
  // Only pure red pixels take the seal colour; pixels of any other colour keep theirs.
  Recolour(image, color);
  return kSignOk;
}

int CSignVEMO::LoadKeyOrCloudPicture(CVEMO_Image& image) {
  if (!keyOperator_) {
    ShowMessage(u"获取印章图片错误", kErrorTipCaption);
    return kSignFailed;
  }
  std::vector<unsigned char> buffer(kKeyPictureBufferSize, 0);
  SealPictureRecord record{};
  record.picture = buffer.data();
  record.pictureCapacity = kKeyPictureBufferSize;
  int result = keyOperator_->GetSealPicture(currentIndex_, &record);
  // A positive result with a capacity above the buffer means the picture did not fit, so the
  // buffer grows to that capacity and the read runs once more. A second overflow is not retried;
  // its non-zero result ends the load.
  if (result > 0 && record.pictureCapacity > kKeyPictureBufferSize) {
    buffer.assign(static_cast<size_t>(record.pictureCapacity), 0);
    record.picture = buffer.data();
    record.pictureCapacity = static_cast<int32_t>(buffer.size());
    result = keyOperator_->GetSealPicture(currentIndex_, &record);
  }
  // Any non-zero result, positive ones included, ends the load and goes to the caller.
  if (result != 0) return result;
  pictureType_ = FieldText(record.pictureType, sizeof record.pictureType);
  pictureState_ = 2;
  // A seal fetched from the cloud by certificate keeps only the key's picture type; the key's
  // picture bytes are not used.
  if (sealSource_ == kSealFromCloudByCert) return LoadCloudPicture(image);

  const size_t size = record.pictureCapacity < 0 ? 0 : static_cast<size_t>(record.pictureCapacity);
  // A capacity beyond the buffer gives an empty span, which the decoder rejects.
  const std::span<const uint8_t> bytes(buffer.data(), size <= buffer.size() ? size : 0);
  if (!DecodeRunLengthInto(bytes, record.widthMm, record.heightMm, environment_->Config().GetConfigSealColor(),
                           image)) {
    ShowMessage(u"解码印章图片错误", kErrorTipCaption);
    return kSignFailed;
  }
  return kSignOk;
}

int CSignVEMO::LoadCloudPicture(CVEMO_Image& image) {
  const CProfileConfig& config = environment_->Config();
  CloudPictureContext context;
  context.image = &image;
  context.key = platform::Utf16ToUtf8Lossy(cloud::GetServerPictureKey(config));
  context.sealColor = config.GetConfigSealColor();
  // Without the key every cloud picture would fail to decode and end in a message about the
  // seal picture; name the missing setting instead.
  if (!IsUsablePictureKey(context.key)) {
    ShowMessage(u"未配置印章图片密钥：模块配置文件 config.ini 的 [SERVER] 节须有 PictureKey，"
                u"为16个可打印字符（与云平台相同）",
                kCloudCaption);
    return kSignFailed;
  }
  if (!cloudClient_) {
    ShowMessage(u"云平台客户端未创建", kCloudCaption);
    return kSignFailed;
  }
  // The first query sends no encryption certificate; the platform's answer decides whether a
  // second query with one is needed.
  int32_t result = cloud::QuerySeal(cloudClient_.get(), sealSource_, u"", keyId_.c_str(), certSerial_.c_str(),
                                    kPictureClientType, ReceiveCloudPicture, &context);
  // Retried only once: the second query's result goes straight to the check below.
  if (result == kNeedsEncCert || result == kEncCertMismatch) {
    const std::u16string encCert = keyOperator_->GetEncCert(currentIndex_);
    result = cloud::QuerySealWithEncCert(cloudClient_.get(), sealSource_, u"", keyId_.c_str(), certSerial_.c_str(),
                                         encCert.c_str(), kPictureClientType, ReceiveCloudPicture, &context);
  } else if (result == kNoSealOnPlatform) {
    // Our own default seal, drawn in pure red so that the seal colour applies to it too.
    const std::vector<uint8_t> dib = picture::DefaultSealDib();
    if (image.LoadBitmap(dib.data(), dib.size()) == kVemoImageOk) {
      image.SetResolutionX(kDefaultDpi);
      image.SetResolutionY(kDefaultDpi);
      Recolour(image, context.sealColor);
    }
    sealTypeCode_ = -1;
    // A missing platform seal counts as success even when the bitmap did not load; LoadSealPicture
    // then reports the empty image.
    result = 0;
  }
  // Only negative results are errors here; a positive result is passed back to the caller as it
  // is.
  if (result < 0) {
    ShowMessage(LastCloudError(), kCloudCaption);
    return kSignFailed;
  }
  return result;
}

}  // namespace sealservice
