// Reading and writing ASCII DXF drawings into and out of the database (internal to host/).
//
// Layers: tag_reader (lines -> tags) -> sections and records (this reader) -> typed objects
// (host/db classes built from their tags) -> the database. The writer walks the same model
// back and writes every record's tags, so unchanged objects come out byte for byte as read.
#pragma once

#include <string>
#include <string_view>

#include "host/db/database_impl.h"
#include "host/db/drawing_file.h"

namespace cadhost::dxf {

// Reads a whole file into `text`; eFileNotFound / eFileAccessErr with a message. Anything but a
// regular file is refused before it is opened. `read`, when given, gets the state of the file
// that was read.
Acad::ErrorStatus readFile(const std::string& path, FileText& text, std::string& error, DiskFile* read = nullptr);
// Replaces the contents of `db` by the drawing in `text` (the database keeps the text).
// On failure `error` is "cannot read <source>: <what>, at line N" (`source` is the file's
// path when the text came from a file) and `db` is unusable until it is read again.
Acad::ErrorStatus readDrawing(DatabaseImpl& db, FileText text, std::string& error,
                              std::string_view source = "the drawing");
// The drawing as DXF text; $HANDSEED is brought up to date first.
std::string writeDrawing(DatabaseImpl& db);
// Writes the drawing's DXF text to an open file in pieces; false when a write failed.
bool writeDrawingTo(DatabaseImpl& db, int fd);
// Replaces the file `target` (symbolic links already followed) atomically: a temporary file
// beside it, written, given the old file's mode and (when the process may) owner, flushed,
// renamed over it, and the folder flushed. Temporary files of killed earlier saves of the
// same file go first. Refuses a target that is not a regular file or that is read-only.
// Messages name `shownPath`, the path the caller asked for. On success `written` is the
// state of the new file.
Acad::ErrorStatus saveDrawing(DatabaseImpl& db, const std::string& target, const std::string& shownPath,
                              DiskFile& written, std::string& error);
// The drawing every new database starts from.
std::string emptyDrawingText();

std::uint64_t nextHandle(const DatabaseImpl& db);

}  // namespace cadhost::dxf
