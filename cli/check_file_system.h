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
class CheckFileSystem final : public ForwardingFileSystem {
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
      : ForwardingFileSystem(disk), keep_generated_(keep_generated) {}

  // Opens nothing: every output is compared, so each one reaches CreateOutput.
  std::unique_ptr<InputStream> OpenEarlierOutput(const std::string&) override { return nullptr; }

  std::unique_ptr<OutputFile> CreateOutput(const std::string& path, std::string* reason) override;

  // Holds nothing: a check changes no file, so it neither waits for a run nor keeps one waiting.
  std::unique_ptr<FolderHold> TryHoldFolder(const std::string& folder) override;

  // One result per committed output, in the order they were generated.
  const std::vector<Result>& results() const { return results_; }

 private:
  bool keep_generated_;
  std::vector<Result> results_;
};

}  // namespace mirelund

#endif  // MIRELUND_CLI_CHECK_FILE_SYSTEM_H_
