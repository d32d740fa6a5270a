#ifndef MIRELUND_ENGINE_PLATFORM_LINUX_OUTPUTS_H_
#define MIRELUND_ENGINE_PLATFORM_LINUX_OUTPUTS_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <memory>
#include <set>
#include <string>
#include <utility>

#include "engine/platform/file_system.h"

namespace mirelund::linux_files {

// A file descriptor that closes itself.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Closes the descriptor now; returns close's errno, or 0.
  int Close();
  void Reset();

 private:
  int fd_ = -1;
};

// The system's description of error, trimmed as the file services report it.
std::string Reason(int error);

// Takes a whole-file open-file-description lock of the given type without waiting.
bool LockWhole(int fd, short type);

// The folders whose entries changed while a run held its folder; flushed when the hold ends.
struct FolderSyncs {
  int holds = 0;
  std::set<std::string> changed;

  void Changed(const std::string& folder);
  static void Sync(const std::string& folder);
};

// Starts writing the output at path the way the README's table "How outputs are written" gives
// for what is there: straight through a device or pipe, in place, or as a new file that replaces
// it. Returns nullptr and sets *reason when no way can work.
std::unique_ptr<OutputFile> CreateOutput(const std::string& path, FolderSyncs* syncs, std::string* reason);

// The backup of the regular file st at path (links followed) that a run stopped by force left
// while it rewrote the file in place, or "". A write of the output removes it.
std::string StaleBackupOf(const std::string& path, const struct stat& st);

// True when name has the form of the temporary files beside outputs: ".mirelund-" and six
// characters from [A-Za-z0-9].
bool IsTemporaryName(const char* name);

// Removes from the folder open as folder_fd the temporary files that a run stopped by force left:
// names of the temporary form that no writer holds open.
void RemoveStaleTemporaries(int folder_fd);

// Installed for SIGINT, SIGTERM and SIGHUP: removes unfinished named temporary files, puts files
// being rewritten in place back as they were and removes their backups, then ends the process as
// the signal does.
extern "C" void RemovePendingAndEnd(int signal_number);

// Steps of an output's write at which a test may stop the process by force, to see what a stopped
// run leaves: just before a new file takes the output's name, and after the first new bytes of a
// rewrite in place.
enum class WriteStep { kBeforeRename, kRewritingInPlace };

// Called at each such step while set; only tests set it.
using WriteStepHook = void (*)(WriteStep step);
void SetWriteStepHook(WriteStepHook hook);

}  // namespace mirelund::linux_files

#endif  // MIRELUND_ENGINE_PLATFORM_LINUX_OUTPUTS_H_
