// A seal's content extension in the sign and verify commands: made and signed when a seal is
// stored (beside the unchanged record), and checked when a seal is verified, where it names
// the entities that changed since signing. docs/seal-extension-format.md describes the format.
// Main thread only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/db/database.h"
#include "sealservice/sign_interface.h"
#include "storage/records/seal_record.h"
#include "workflows/verified_seal.h"

namespace workflows {

// Printed on the command line when the extension could not be made; the seal is stored all
// the same and verifies by its record alone.
inline constexpr char16_t kExtensionFailedText[] =
    u"\n警告：签章的完整内容扩展未能生成（签名失败），该签章仅由签章记录保护。\n";

// Builds the extension of seal `name` over `layers` for the completed `record`, has `signer`
// sign it and stores it in `db` (not saved here). False, with nothing stored, when signing fails.
bool AddContentExtension(AcDbDatabase* db, std::u16string_view name, const storage::SealRecord& record,
                         const std::vector<std::u16string>& layers, sealservice::ISign& signer);

// Checks the extension of seal `name` against the drawing as it is, with the record's
// certificate (`keyText`) as the only acceptable signer.
ExtensionFacts CheckContentExtension(AcDbDatabase* db, std::u16string_view name, const storage::SealRecord& record,
                                     const std::vector<std::u16string>& layers);

// Extensions whose seal slot holds no record: ignored by verification, listed in the report.
std::vector<std::u16string> OrphanExtensions(AcDbDatabase* db);

}  // namespace workflows
