/*
 * Reads one skin resource, either a member of a zip archive through libzip or a plain file in the
 * skin folder. Both readers return a SkinReadResult with either the bytes or a sentence that names
 * the archive or file. Both cap the size at kMaxSkinMemberBytes (4 << 20, which is 4194304 bytes).
 * ReadSkinResource picks the reader from the resource type.
 */
#include "platform/dui/skin_archive.h"

#include <zip.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "platform/dui/skin_window.h"
#include "platform/os/paths.h"

namespace dui {
namespace {

// The name is converted from native form, joined under the folder, and converted back to a native
// path for the file APIs.
std::string Join(const std::u16string& folder, const std::string& name) {
  return platform::ToNativePath(platform::JoinPath(folder, platform::FromNativePath(name)));
}

struct ZipCloser {
  // zip_discard closes the archive without writing anything back. The archive is opened read-only,
  // so nothing needs saving.
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

SkinReadResult ReadFromZip(const std::string& archivePath, const std::string& file) {
  SkinReadResult result;
  int openError = 0;
  std::unique_ptr<zip_t, ZipCloser> archive(zip_open(archivePath.c_str(), ZIP_RDONLY, &openError));
  if (!archive) {
    zip_error_t error;
    // zip_open reports only an error code. It is wrapped in a zip_error_t to get a readable
    // message, which must then be released with zip_error_fini.
    zip_error_init_with_code(&error, openError);
    result.error = "The skin archive " + archivePath + " cannot be opened: " + zip_error_strerror(&error) + ".";
    zip_error_fini(&error);
    return result;
  }
  zip_stat_t stat;
  zip_stat_init(&stat);
  // The size is needed to allocate the buffer, so a member whose stat lacks it counts as missing.
  if (zip_stat(archive.get(), file.c_str(), 0, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0) {
    result.error = "The skin file " + file + " is missing from the skin archive " + archivePath + ".";
    return result;
  }
  // The size limit is checked before allocating, so a large member is never read.
  if (stat.size > kMaxSkinMemberBytes) {
    result.error = "The skin file " + file + " in " + archivePath + " is too large.";
    return result;
  }
  std::unique_ptr<zip_file_t, ZipFileCloser> member(zip_fopen(archive.get(), file.c_str(), 0));
  if (!member) {
    result.error = "The skin file " + file + " in " + archivePath + " cannot be read.";
    return result;
  }
  result.bytes.resize(static_cast<size_t>(stat.size));
  size_t done = 0;
  while (done < result.bytes.size()) {
    const zip_int64_t n = zip_fread(member.get(), result.bytes.data() + done, result.bytes.size() - done);
    // Zero or a negative count before the buffer is full is either an early end or a read error.
    // Partial bytes are dropped so that ok and bytes never disagree.
    if (n <= 0) {
      result.bytes.clear();
      result.error = "The skin file " + file + " in " + archivePath + " is damaged.";
      return result;
    }
    done += static_cast<size_t>(n);
  }
  result.ok = true;
  return result;
}

SkinReadResult ReadFromFolder(const std::string& path) {
  SkinReadResult result;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    result.error = "The skin file " + path + " cannot be opened.";
    return result;
  }
  std::ostringstream text;
  text << in.rdbuf();
  result.bytes = text.str();
  // Here the whole file is read first and the limit applied afterwards. An oversized file is still
  // loaded once before it is rejected.
  if (result.bytes.size() > kMaxSkinMemberBytes) {
    result.bytes.clear();
    result.error = "The skin file " + path + " is too large.";
    return result;
  }
  result.ok = true;
  return result;
}

}  // namespace

SkinReadResult ReadSkinResource(const std::u16string& folder, int resourceType, const std::string& zipName,
                                const std::string& file) {
  // Any type other than kResourceZip reads from the folder.
  if (resourceType == kResourceZip) return ReadFromZip(Join(folder, zipName), file);
  return ReadFromFolder(Join(folder, file));
}

}  // namespace dui
