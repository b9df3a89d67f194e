// The sign command and its steps: a key session through the signing dialog, the rectangle the
// seal picture fills, and the storing of a new seal under the next free slot.
//
// Everything runs on the host's main thread inside the modal command; every failure is shown
// to the user (alert or message box) and ends the command. The values a session sets live in
// workflows/workflow_state.h.
#pragma once

#include <string>
#include <string_view>

#include "host/db/geometry.h"
#include "host/db/ids.h"
#include "storage/records/seal_record.h"

namespace workflows {

// Texts of the sign command shown to the user.
inline constexpr char16_t kSealLimitText[] = u"您已达到文档最大签章上限!";
inline constexpr char16_t kPointErrorText[] = u"插入点错误\n";
inline constexpr char16_t kCornerErrorText[] = u"结束点错误\n";
inline constexpr char16_t kFlatRectangleText[] = u"您绘制的矩形区在一条直线，请重新绘制\n";
inline constexpr char16_t kSmallRectangleText[] = u"您绘制的矩形区太小，无法放置印章图片，请重新绘制\n";
inline constexpr char16_t kNameTakenText[] = u"已有同名签章!";
inline constexpr char16_t kNoServiceText[] = u"您的ukey未成功加载！";
inline constexpr char16_t kSignRefusedText[] = u"证书文件不存在或出错!";
inline constexpr char16_t kStoreFailedText[] = u"签章失败!";
inline constexpr char16_t kLogFailedText[] = u"日志模块错误!";
// Our own refusals, for what earlier releases did not guard against.
inline constexpr char16_t kLayersTooLongText[] =
    u"所选保护图层的名称总长超出签章记录的容量，请减少保护图层后重新签章！";
inline constexpr char16_t kCertificateTooLongText[] =
    u"所选证书的长度超出签章记录的容量，无法用此证书签章！";
inline constexpr char16_t kLayerNameColonText[] =
    u"所选保护图层的名称中含有“:”，签章记录无法保存该名称，请改名后重新签章！";
// Printed on the command line (%ls: the seal names) before a drawing with broken seals is signed.
inline constexpr char16_t kBrokenSealsText[] =
    u"\n警告：图纸中已有签章失效（%ls），图纸在其签章后已被改动，新签章将覆盖改动后的图纸。\n";
inline constexpr char16_t kOldDrawingText[] =
    u"该图纸为R12格式，无法保存电子签章，请另存为较新的DXF版本后再签章！";

// True when a seal is ready for signing: certificate chosen, PIN accepted, seal information,
// picture and information text loaded. Once a key device is found, the last session's texts,
// picture and record (CurrentSealRecord) are cleared first.
bool OpenSigningSession();

// Checks the slot, collects the protected entities of SignLayerList and stores the seal.
void SignAtRectangle(const AcGePoint3d& first, const AcGePoint3d& corner, std::u16string_view name);

// Builds the content text of `entities`, signs it, stores record and signature under `name`,
// reports the signing when the profile asks for it. Nothing is reported when the seal was
// not stored or the drawing not saved.
void SignAndStore(const AcDbObjectIdArray& entities, const AcGePoint3d& first, const AcGePoint3d& corner,
                  std::u16string_view name, storage::SealRecord& record);

}  // namespace workflows
