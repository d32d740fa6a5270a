#ifndef MIRELUND_BENCH_BENCH_SUPPORT_H_
#define MIRELUND_BENCH_BENCH_SUPPORT_H_

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/context.h"

namespace mirelund::bench {

// Whether outputs reach the disk on commit (fdatasync of the file, fsync of its folder).
// Off, both calls return at once, so the rest of a commit (rename included) is timed alone.
void SetDiskFlush(bool on);
bool DiskFlush();

// Turns the disk flush on or off for one benchmark, restoring the earlier state at the end.
class DiskFlushScope {
 public:
  explicit DiskFlushScope(bool on) : before_(DiskFlush()) { SetDiskFlush(on); }
  ~DiskFlushScope() { SetDiskFlush(before_); }
  DiskFlushScope(const DiskFlushScope&) = delete;
  DiskFlushScope& operator=(const DiskFlushScope&) = delete;

 private:
  bool before_;
};

// The folder under the system's temporary folder that holds every file of this process's cases;
// made on first use, removed with all it holds when the process ends.
const std::string& ScratchRoot();

// A new empty folder under ScratchRoot().
std::string NewScratchFolder(std::string_view name);

// The file's bytes; aborts the process when it cannot be read.
std::string ReadAll(const std::string& path);

// Writes bytes to path, replacing any file there; aborts the process on failure.
void WriteAll(const std::string& path, std::string_view bytes);

// A log that counts its lines and keeps nothing.
class CountingLog : public LogSink {
 public:
  void Clear() override { lines = 0; }
  void Log(const std::string& Msg) override {
    benchmark::DoNotOptimize(Msg.data());
    ++lines;
  }
  std::size_t lines = 0;
};

// The six template file names of a run, in the run's order.
const std::vector<std::string>& TemplateNames();

// Fills folder with the example templates of every output, which hold every marker.
void WriteRunTemplates(const std::string& folder);

// Encodings of the large template.
enum class LargeEncoding { kAnsi, kUtf8Bom, kUtf16LeBom };

// About target_bytes of ordinary driver XML lines in Windows-1252 terms, CR LF ended, holding
// marker_count marker lines spread evenly (the three system-variables markers in mixed letter
// case and "%PLAYER_COUNT%", in turn) and a few accented letters; returned as engine text (UTF-8).
std::string LargeTemplateText(std::size_t target_bytes, int marker_count);

// text (UTF-8) as the bytes of a template file in the given encoding, mark included.
std::string EncodeTemplate(std::string_view utf8_text, LargeEncoding encoding);

// The size of the large template: 100 MiB, or MIRELUND_BENCH_LARGE_MB mebibytes when set.
std::size_t LargeTemplateBytes();

}  // namespace mirelund::bench

#endif  // MIRELUND_BENCH_BENCH_SUPPORT_H_
