// Texts in drawing files: conversion between the bytes of a DXF value and UTF-16.
//
// Files from AC1021 on hold UTF-8; older ones hold the drawing's code page ($DWGCODEPAGE).
// Both may carry "\U+XXXX" escapes (four hexadecimal digits, one UTF-16 unit), which
// decoding resolves. XRecord texts may hold any 16-bit units; encoding escapes every unit a
// file line cannot carry (see docs/dxf-text-escaping.md) so that decoding gives the same
// units back. Pure functions; thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace cadhost {

// `codePage` is an iconv name ("CP936"); ignored when `utf8` is true.
std::u16string decodeFileText(std::string_view raw, bool utf8, const std::string& codePage);
// Ordinary texts (layer names, dictionary keys): characters the code page lacks become
// "\U+XXXX" escapes; control characters are written as they are.
std::string encodeFileText(std::u16string_view text, bool utf8, const std::string& codePage);

std::u16string decodeXrecordText(std::string_view raw, bool utf8, const std::string& codePage);
// Appends the encoded form of `text` to `out`.
void encodeXrecordText(std::u16string_view text, bool utf8, const std::string& codePage,
                       std::string& out);

// "ANSI_936" -> "CP936"; "UTF-8"/"UTF8" -> "UTF-8"; unknown names -> "CP1252".
std::string iconvNameForDwgCodePage(std::string_view dwgCodePage);

}  // namespace cadhost
