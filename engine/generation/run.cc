/*
 * Runs one generation: clears the log, resolves the folder, waits for a hold on it and expands the
 * outputs in order. The result separates a folder not found, a wait given up because the log's
 * Waiting returned false, and the outputs written or not produced. One failed output is logged and
 * the rest still run.
 */
#include "engine/generation/run.h"

#include <chrono>
#include <thread>

#include "engine/paths.h"

namespace mirelund {
namespace {

constexpr std::chrono::milliseconds kWaitStep{100};

// Unsets the file system's wait hook when the run ends, also when an error ends it.
class FileWaitsHeard {
 public:
  explicit FileWaitsHeard(FileSystem& fs) : fs_(fs) {}
  ~FileWaitsHeard() { fs_.SetFileWaitHook(nullptr); }
  FileWaitsHeard(const FileWaitsHeard&) = delete;
  FileWaitsHeard& operator=(const FileWaitsHeard&) = delete;

 private:
  FileSystem& fs_;
};

}  // namespace

RunResult RunGeneration(Context& ctx, std::span<const Output* const> outputs, std::string_view folder_text,
                        const PlayerCountReader& player_count) {
  RunResult result;
  ctx.log.Clear();
  const std::string folder = FolderFromText(folder_text);
  ctx.log.Log("Working in folder: " + folder);
  if (!ctx.fs.DirectoryExists(folder)) {
    ctx.log.Log("ERROR: Folder not found");
    return result;
  }
  result.folder_found = true;
  std::unique_ptr<FolderHold> hold = ctx.fs.TryHoldFolder(folder);
  while (!hold) {
    if (!ctx.log.Waiting(folder)) {
      result.given_up = true;
      return result;
    }
    std::this_thread::sleep_for(kWaitStep);
    hold = ctx.fs.TryHoldFolder(folder);
  }
  ctx.fs.SetFileWaitHook([&ctx](const std::string& path) { ctx.log.WaitingForFile(path); });
  // The hook refers to ctx, so it must not outlast this call. Being declared after hold, this
  // guard is destroyed first, and the hook is gone before the folder is released.
  const FileWaitsHeard heard(ctx.fs);
  for (const Output* output : outputs) {
    if (ExpandOutputInFolder(ctx, *output, folder, player_count())) {
      result.written.push_back(output);
    } else {
      ctx.log.Log(std::string(output->failure_line));
      result.not_produced.push_back(output);
    }
  }
  return result;
}

}  // namespace mirelund
