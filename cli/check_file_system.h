#ifndef MIRELUND_CLI_CHECK_FILE_SYSTEM_H_
#define MIRELUND_CLI_CHECK_FILE_SYSTEM_H_

#include <memory>
#include <string>
#include <vector>

#include "engine/platform/file_system.h"

namespace mirelund {

// A file system that reads through to another but writes nothing: every output is compared,
// piece by piece, with the file already at its path, which is read without any lock or hold.
// A file there that cannot be read (a directory among others) raises "Cannot open file ...".
class CheckFileSystem final : public FileSystem {
 public:
  // How one generated output compares with the file on disk.
  struct Result {
    std::string path;
    enum class State { kUpToDate, kOutOfDate, kMissing } state;
    long long line = 0;     // The first differing line, from 1, when out of date.
    std::string generated;  // The bytes generated, when kept and the file differs or is missing.
  };

  // With keep_generated, an output that differs from its file, or has none, keeps its bytes.
  explicit CheckFileSystem(FileSystem& disk, bool keep_generated = false)
      : disk_(disk), keep_generated_(keep_generated) {}

  bool DirectoryExists(const std::string& path) override { return disk_.DirectoryExists(path); }
  bool FileExists(const std::string& path) override { return disk_.FileExists(path); }
  bool ReadFile(const std::string& path, std::string* contents, std::string* reason) override {
    return disk_.ReadFile(path, contents, reason);
  }
  std::unique_ptr<OutputFile> CreateOutput(const std::string& path, std::string* reason) override;
  std::string AbsolutePath(const std::string& path) override { return disk_.AbsolutePath(path); }

  // One result per committed output, in the order they were generated.
  const std::vector<Result>& results() const { return results_; }

 private:
  FileSystem& disk_;
  bool keep_generated_;
  std::vector<Result> results_;
};

}  // namespace mirelund

#endif  // MIRELUND_CLI_CHECK_FILE_SYSTEM_H_
