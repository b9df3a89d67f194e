// Reading and writing ASCII DXF drawings into and out of the database (internal to host/).
//
// Layers: tag_reader (lines -> tags) -> sections and records (this reader) -> typed objects
// (host/db classes built from their tags) -> the database. The writer walks the same model
// back and writes every record's tags, so unchanged objects come out byte for byte as read.
#pragma once

#include <string>
#include <string_view>

#include "host/db/database_impl.h"

namespace cadhost::dxf {

// Reads a whole file into `text`; eFileNotFound / eFileAccessErr with a message.
Acad::ErrorStatus readFile(const std::string& path, FileText& text, std::string& error);
// Replaces the contents of `db` by the drawing in `text` (the database keeps the text).
// On failure `error` is "cannot read <source>: <what>, at line N" (`source` is the file's
// path when the text came from a file) and `db` is unusable until it is read again.
Acad::ErrorStatus readDrawing(DatabaseImpl& db, FileText text, std::string& error,
                              std::string_view source = "the drawing");
// The drawing as DXF text; $HANDSEED is brought up to date first.
std::string writeDrawing(DatabaseImpl& db);
// Writes atomically to `path` (temporary file beside it, flushed, renamed).
Acad::ErrorStatus saveDrawing(DatabaseImpl& db, const std::string& path, std::string& error);
// The drawing every new database starts from.
std::string emptyDrawingText();

AcDbObjectId layerByName(const DatabaseImpl& db, std::string_view rawName);
std::uint64_t nextHandle(const DatabaseImpl& db);

}  // namespace cadhost::dxf
