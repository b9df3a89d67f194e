// Makers of hostile drawings: each takes a drawing sealed once (seal SIGN_DICT0) and writes a
// copy in which one thing an attacker controls has been bent. Used by hostile_drawing_tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace hostile {

// The handle of the first entity of DXF kind `kind` ("LINE", "INSERT") on `layer` in the
// drawing's text, or 0.
std::uint64_t FindEntityHandle(const std::filesystem::path& drawing, const std::string& kind, const std::string& layer);

// Writes `out` from the sealed drawing `sealed` for the case named in tests/data/hostile/cases.tsv.
// `root` is the folder that holds the local application-data folder (for absolute names).
// False when the case is unknown or the drawing could not be made.
bool MakeHostileDrawing(const std::string& name, const std::filesystem::path& sealed,
                        const std::filesystem::path& plain, const std::filesystem::path& root,
                        const std::filesystem::path& out, std::string* error);

// True when the entity with `handle` exists in `drawing` and is not erased.
bool EntityAlive(const std::filesystem::path& drawing, std::uint64_t handle);

}  // namespace hostile
