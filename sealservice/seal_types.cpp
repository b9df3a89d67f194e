/*
 * Maps a seal type name to its numeric code through one of two fixed name-and-code tables.
 * SealTypeCode picks the table by key type, and Lookup scans it.
 */
#include "sealservice/seal_types.h"

#include <span>

#include "sealservice/sign_interface.h"

namespace sealservice {
namespace {

struct TypeRow {
  std::u16string_view name;
  int code;
};

constexpr TypeRow kTableA[] = {
    {u"单位专用章", 1}, {u"法定名称章", 1}, {u"财务专用章", 2}, {u"税务专用章", 3},
    {u"合同专用章", 4}, {u"法定代表人名章", 5}, {u"私章", 6},     {u"手写签名", -2},
    {u"测试专用章", -1},
};

constexpr TypeRow kTableB[] = {
    {u"单位专用章", 1},     {u"法定名称章", 1}, {u"财务专用章", 2},   {u"发票专用章", 3},
    {u"合同专用章", 4},     {u"法定代表人名章", 5}, {u"法人名章", 5}, {u"报关专用章", 6},
    {u"内设机构章", 7},     {u"业务专用章", 8}, {u"其它类型印章", 15}, {u"电子私章", 99},
};

// Scans in table order and returns the first exact match; an unlisted or empty name gives 0.
int Lookup(std::span<const TypeRow> table, std::u16string_view name) {
  for (const TypeRow& row : table) {
    if (row.name == name) return row.code;
  }
  return 0;
}

}  // namespace

int SealTypeCode(std::u16string_view sealTypeName, int keyType) {
  return keyType == kKeyStandard ? Lookup(kTableA, sealTypeName) : Lookup(kTableB, sealTypeName);
}

}  // namespace sealservice
