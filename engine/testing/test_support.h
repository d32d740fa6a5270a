#ifndef MIRELUND_ENGINE_TESTING_TEST_SUPPORT_H_
#define MIRELUND_ENGINE_TESTING_TEST_SUPPORT_H_

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/context.h"
#include "engine/line_list.h"
#include "engine/testing/memory_file_system.h"

namespace mirelund::testing {

// A new empty folder under the system's temporary folder, removed with all it holds on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder, without a trailing delimiter.
  const std::string& path() const { return path_; }

  // path() + delimiter + name.
  std::string operator/(std::string_view name) const;

  // Names of the entries in the folder, sorted (dot files included).
  std::vector<std::string> Entries() const;

 private:
  std::string path_;
};

// The path that UTF-8 text names, on every platform.
std::filesystem::path Utf8Path(const std::string& utf8);

// The file's bytes; fails the current test when it cannot be read.
std::string ReadBytes(const std::string& path);

// Writes bytes to path, replacing any file there.
void WriteBytes(const std::string& path, std::string_view bytes);

// A log that keeps its lines, for comparing with what a run should have said.
class RecordingLog : public LogSink {
 public:
  void Clear() override { lines.clear(); ++clears; }
  void Log(const std::string& Msg) override { lines.push_back(Msg); }

  std::vector<std::string> lines;
  int clears = 0;
};

// A folder "drv" in a memory file system, with a log that keeps its lines and a context over both
// in Windows-1252.
struct MemoryFolder {
  MemoryFolder();
  MemoryFileSystem fs;
  RecordingLog log;
  Context ctx{fs, Windows1252(), log};
  const std::string folder;  // With its delimiter.
};

// lines joined, each followed by CR LF: the bytes of an output written in Windows-1252.
std::string CrLf(const std::vector<std::string>& lines);
std::string CrLf(const LineList& lines);

}  // namespace mirelund::testing

#endif  // MIRELUND_ENGINE_TESTING_TEST_SUPPORT_H_
