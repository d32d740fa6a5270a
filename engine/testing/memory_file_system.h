#ifndef MIRELUND_ENGINE_TESTING_MEMORY_FILE_SYSTEM_H_
#define MIRELUND_ENGINE_TESTING_MEMORY_FILE_SYSTEM_H_

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/platform/file_system.h"

namespace mirelund::testing {

// Files and folders kept in memory, so that a table of templates is written and read back with
// no disk. Paths are taken as they are given: nothing is made absolute or normal. A folder is no
// file, and an output cannot be created where a folder is ("Is a directory").
class MemoryFileSystem final : public FileSystem {
 public:
  // Makes folder exist (given with or without its trailing delimiter).
  void AddFolder(const std::string& folder);

  // Puts bytes at path, replacing any file there.
  void Put(const std::string& path, std::string_view bytes) { files_[path] = std::string(bytes); }

  // Removes the file at path, if any.
  void Remove(const std::string& path) { files_.erase(path); }

  // The bytes at path; empty when there is no file.
  const std::string& operator[](const std::string& path) { return files_[path]; }

  // True when a file is at path.
  bool Has(const std::string& path) const { return files_.count(path) != 0; }

  // The paths of every file, sorted.
  std::vector<std::string> Files() const;

  bool DirectoryExists(const std::string& path) override;
  bool FileExists(const std::string& path) override { return Has(path); }
  bool ReadFile(const std::string& path, std::string* contents, std::string* reason) override;
  std::unique_ptr<OutputFile> CreateOutput(const std::string& path, std::string* reason) override;
  std::string AbsolutePath(const std::string& path) override { return path; }

 private:
  std::map<std::string, std::string> files_;
  std::set<std::string> folders_;
};

}  // namespace mirelund::testing

#endif  // MIRELUND_ENGINE_TESTING_MEMORY_FILE_SYSTEM_H_
