/*
 * Backs the file system interface with a map from path to bytes and a set of folder names. An
 * output gathers its bytes privately and copies them over its map entry on Commit, so bytes
 * already at that path can still be read until then. Folder names lose their trailing delimiters
 * both when added and when looked up, so either spelling matches.
 */
#include "engine/testing/memory_file_system.h"

#include "engine/paths.h"

namespace mirelund::testing {
namespace {

// An output that takes its file's place when committed, and leaves nothing when abandoned.
class MemoryOutput final : public OutputFile {
 public:
  explicit MemoryOutput(std::string* destination) : destination_(destination) {}
  bool Write(std::string_view bytes, std::string*) override {
    bytes_.append(bytes);
    return true;
  }
  bool Commit(std::string*) override {
    *destination_ = bytes_;
    return true;
  }

 private:
  std::string* destination_;
  std::string bytes_;
};

// Stops at one character, so a path made only of delimiters becomes a single delimiter and not
// empty text.
std::string WithoutDelimiter(std::string folder) {
  while (folder.size() > 1 && folder.back() == kPathDelimiter) folder.pop_back();
  return folder;
}

}  // namespace

std::vector<std::string> MemoryFileSystem::Files() const {
  std::vector<std::string> paths;
  for (const auto& [path, bytes] : files_) paths.push_back(path);
  return paths;
}

void MemoryFileSystem::AddFolder(const std::string& folder) { folders_.insert(WithoutDelimiter(folder)); }

bool MemoryFileSystem::DirectoryExists(const std::string& path) { return folders_.count(WithoutDelimiter(path)) != 0; }

bool MemoryFileSystem::ReadFile(const std::string& path, std::string* contents, std::string* reason) {
  const auto it = files_.find(path);
  if (it == files_.end()) {
    *reason = "No such file or directory";
    return false;
  }
  *contents = it->second;
  return true;
}

std::unique_ptr<OutputFile> MemoryFileSystem::CreateOutput(const std::string& path, std::string* reason) {
  if (DirectoryExists(path)) {
    *reason = "Is a directory";
    return nullptr;
  }
  // Map entries do not move when others are added, so the pointer stays good as long as this path
  // is not removed before Commit.
  return std::make_unique<MemoryOutput>(&files_[path]);
}

}  // namespace mirelund::testing
