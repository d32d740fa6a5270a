/*
 * Describes everything below a folder as a map from relative path to one string, so that two
 * states can be compared entry by entry. WithBytes and BytesOf depend on the layout ListFolder
 * gives regular files: in "file 644 0:0 abc" the spaces found are at 8 and 12, so the bytes start
 * at 13.
 */
#include "engine/testing/folder_listing.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace mirelund::testing {
namespace {

// Where the bytes of a file's entry begin: after "file MODE UID:GID ".
std::size_t BytesStart(const std::string& file_entry) { return file_entry.find(' ', file_entry.find(' ', 5) + 1) + 1; }

}  // namespace

Listing ListFolder(const std::string& folder) {
  Listing listing;
  std::error_code error;
  // symlink_status does not follow links, so a dangling link still counts as existing.
  if (!fs::exists(fs::symlink_status(folder, error))) return listing;
  for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    const std::string path = it->path().string();
    struct stat st;
    // lstat describes a link itself, not its target; an entry that has vanished meanwhile is
    // skipped.
    if (lstat(path.c_str(), &st) != 0) continue;
    std::ostringstream entry;
    const auto mode_and_owner = [&] {
      entry << std::oct << (st.st_mode & 07777) << std::dec << " " << st.st_uid << ":" << st.st_gid;
    };
    if (S_ISLNK(st.st_mode)) {
      entry << "link to " << fs::read_symlink(path, error).string();
    } else if (S_ISDIR(st.st_mode)) {
      entry << "folder ";
      mode_and_owner();
    } else if (S_ISFIFO(st.st_mode)) {
      entry << "pipe ";
      mode_and_owner();
    } else if (S_ISCHR(st.st_mode)) {
      entry << "device " << major(st.st_rdev) << ":" << minor(st.st_rdev);
    } else if (S_ISREG(st.st_mode)) {
      entry << "file ";
      mode_and_owner();
      entry << " ";
      // Above 16 MiB the size replaces the content.
      if (st.st_size > (16 << 20)) {
        entry << "(" << st.st_size << " bytes)";
      } else {
        std::ifstream in(path, std::ios::binary);
        // An empty file inserts nothing and sets entry's failbit, but str() still returns what was
        // written before.
        entry << in.rdbuf();
      }
    } else {
      entry << "other";
    }
    listing[it->path().lexically_relative(folder).string()] = entry.str();
  }
  return listing;
}

std::string WithBytes(const std::string& file_entry, std::string_view bytes) {
  return file_entry.substr(0, BytesStart(file_entry)) + std::string(bytes);
}

std::string BytesOf(const std::string& file_entry) { return file_entry.substr(BytesStart(file_entry)); }

}  // namespace mirelund::testing
#endif  // _WIN32
