/*
 * Reads files, opens them for comparison, starts outputs and holds folders on Linux, behind one
 * process-wide object that RealFileSystem hands out. Folder holds and output creation share one
 * FolderSyncs record: a hold counts itself in, and the last one to end syncs the folders listed
 * there as changed. ReadFile locks a regular file before reading it, while the streams for
 * comparison take no lock. PrepareProcessForWriting changes descriptors and signal handling for
 * the whole process, so it belongs before any output is opened.
 */
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <set>

#include "engine/errors.h"
#include "engine/paths.h"
#include "engine/platform/file_system.h"
#include "engine/platform/process.h"
#include "engine/platform/linux_outputs.h"

namespace mirelund {

const char kPathDelimiter = '/';

namespace {

using linux_files::Fd;
using linux_files::FolderSyncs;
using linux_files::LockWhole;
using linux_files::Reason;

// Holds a folder with two keys: an abstract socket named after the folder's device and inode,
// which any user can take for any folder, and flock on the folder where it can be opened.
class LinuxFolderHold final : public FolderHold {
 public:
  LinuxFolderHold(Fd key, Fd folder, FolderSyncs* syncs) : key_(std::move(key)), folder_(std::move(folder)), syncs_(syncs) {
    ++syncs_->holds;
  }
  ~LinuxFolderHold() override {
    // The body runs before key_ and folder_ are destroyed, so the folders are synced while both
    // keys are still held. With two holds alive, the first to end takes the count from 2 to 1 and
    // syncs nothing.
    if (--syncs_->holds == 0) {
      for (const std::string& folder : syncs_->changed) FolderSyncs::Sync(folder);
      syncs_->changed.clear();
    }
  }

 private:
  Fd key_;
  Fd folder_;
  FolderSyncs* syncs_;
};

// Takes the key of the folder st; an empty Fd when another run has it. *usable is false when no
// key can be made at all.
Fd TakeFolderKey(const struct stat& st, bool* usable) {
  *usable = false;
  Fd key(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!key) return key;
  struct sockaddr_un address {};
  address.sun_family = AF_UNIX;
  const int length = std::snprintf(address.sun_path + 1, sizeof address.sun_path - 1, "mirelund-folder-%llu-%llu",
                                   static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino));
  // sun_path[0] stays zero, which puts the name in the abstract namespace, where every counted
  // byte belongs to the name, so the length must be exact. Device 2049 and inode 131 give 24
  // characters and a size of 2 + 1 + 24 = 27. The kernel drops the name when the socket closes,
  // even after a kill.
  const auto size = static_cast<socklen_t>(offsetof(struct sockaddr_un, sun_path) + 1 + static_cast<std::size_t>(length));
  if (bind(key.get(), reinterpret_cast<const struct sockaddr*>(&address), size) == 0) {
    *usable = true;
    return key;
  }
  *usable = errno == EADDRINUSE;
  return Fd();
}

class CompareStream final : public InputStream {
 public:
  explicit CompareStream(int fd, std::optional<std::uint64_t> length = std::nullopt) : fd_(fd), length_(length) {}
  ~CompareStream() override { close(fd_); }
  std::optional<std::uint64_t> Length() const override { return length_; }
  long long Read(char* buffer, std::size_t size, std::string* reason) override {
    for (;;) {
      const ssize_t got = read(fd_, buffer, size);
      if (got >= 0) return got;
      if (errno == EINTR) continue;
      // The descriptors are opened with O_NONBLOCK, so a pipe with a writer but no data gives
      // EAGAIN; that counts as the end instead of making the caller wait.
      if (errno == EAGAIN) return 0;
      *reason = Reason(errno);
      return -1;
    }
  }

 private:
  int fd_;
  std::optional<std::uint64_t> length_;
};

class LinuxFileSystem final : public FileSystem {
 public:
  bool DirectoryExists(const std::string& path) override {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }

  bool FileExists(const std::string& path) override {
    struct stat st;
    if (stat(path.c_str(), &st) == 0) return !S_ISDIR(st.st_mode);
    // Errors such as EACCES count as existing, since only ENOENT and ENOTDIR show that nothing is
    // there.
    return errno != ENOENT && errno != ENOTDIR;
  }

  bool ReadFile(const std::string& path, std::string* contents, std::string* reason) override {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      *reason = Reason(errno);
      return false;
    }
    bool ok = false;
    try {
      ok = ReadLocked(fd, contents, reason);
    } catch (const std::bad_alloc&) {
      *reason = kNotEnoughMemoryReason;
    } catch (const std::length_error&) {
      *reason = kNotEnoughMemoryReason;
    }
    // The swap lets go of the buffer as well as the bytes, so a failed read leaves no partial
    // contents behind.
    if (!ok) std::string().swap(*contents);
    close(fd);
    return ok;
  }

  std::unique_ptr<InputStream> OpenToCompare(const std::string& path, bool* missing, std::string* reason) override {
    *missing = false;
    // Without O_NONBLOCK, opening a FIFO that has no writer would block here.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
      *missing = errno == ENOENT;
      *reason = Reason(errno);
      return nullptr;
    }
    struct stat st;
    const int error = fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
    if (error != 0) {
      *reason = Reason(error);
      close(fd);
      return nullptr;
    }
    return std::make_unique<CompareStream>(fd);
  }

  std::unique_ptr<InputStream> OpenEarlierOutput(const std::string& path) override {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !linux_files::StaleBackupOf(path, st).empty()) {
      close(fd);
      return nullptr;
    }
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return std::make_unique<CompareStream>(fd, static_cast<std::uint64_t>(st.st_size));
  }

  std::unique_ptr<OutputFile> CreateOutput(const std::string& path, std::string* reason) override {
    return linux_files::CreateOutput(path, &syncs_, reason);
  }

  std::unique_ptr<FolderHold> TryHoldFolder(const std::string& folder) override {
    struct stat st;
    Fd key;
    if (stat(folder.c_str(), &st) == 0) {
      bool usable = false;
      key = TakeFolderKey(st, &usable);
      // An empty key with usable set means the name is taken. Where no key can be made or the
      // folder cannot be opened, the hold is still granted, so nullptr means only that another
      // holder was found.
      if (usable && !key) return nullptr;
    }
    Fd opened(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (opened && flock(opened.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return nullptr;
    // This waits until neither key was refused, since another holder's temporaries may still be in
    // use.
    if (opened) linux_files::RemoveStaleTemporaries(opened.get());
    return std::make_unique<LinuxFolderHold>(std::move(key), std::move(opened), &syncs_);
  }

  std::string AbsolutePath(const std::string& path) override {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) return path;
    return absolute.lexically_normal().string();
  }

 private:
  static bool ReadLocked(int fd, std::string* contents, std::string* reason) {
    struct stat st;
    const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (regular && !LockWhole(fd, F_RDLCK)) {
      *reason = Reason(errno);
      return false;
    }
    if (regular && static_cast<std::uint64_t>(st.st_size) > kMaxTemplateBytes) {
      *reason = kFileTooLargeReason;
      return false;
    }
    contents->clear();
    if (regular) {
      contents->reserve(static_cast<std::size_t>(st.st_size));
      AdviseLargeBuffer(contents->data(), contents->capacity());
    }
    char chunk[1 << 16];
    for (;;) {
      const ssize_t got = read(fd, chunk, sizeof chunk);
      if (got < 0) {
        if (errno == EINTR) continue;
        *reason = Reason(errno);
        return false;
      }
      if (got == 0) break;
      // The size is checked again here because st_size was taken before the lock and says nothing
      // about pipes and devices.
      if (contents->size() + static_cast<std::size_t>(got) > kMaxTemplateBytes) {
        *reason = kFileTooLargeReason;
        return false;
      }
      contents->append(chunk, static_cast<std::size_t>(got));
    }
    return true;
  }

  linux_files::FolderSyncs syncs_;
};

}  // namespace

FileSystem& RealFileSystem() {
  static LinuxFileSystem fs;
  return fs;
}

void PrepareProcessForWriting() {
  // A low descriptor left closed would go to the next file opened, and text for standard output
  // would land in it. open takes the lowest free number, so it usually returns fd itself and dup2
  // is needed only otherwise.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
  // A write past the file size limit then fails with EFBIG instead of ending the process.
  signal(SIGXFSZ, SIG_IGN);
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction action {};
    // A signal ignored from the start stays ignored, as nohup arranges for SIGHUP.
    if (sigaction(signal_number, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) continue;
    action = {};
    action.sa_handler = linux_files::RemovePendingAndEnd;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
  }
}

void AdviseLargeBuffer(void* data, std::size_t size) {
  constexpr std::uintptr_t kHugePage = std::uintptr_t{1} << 21;
  if (size < 8 * kHugePage) return;
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  // Rounds inwards so that only whole 2 MiB pages inside the buffer are advised. Start 0x300000
  // with 16 MiB gives begin 0x400000 and end 0x1200000, which is 14 MiB.
  const std::uintptr_t begin = (start + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t end = (start + size) & ~(kHugePage - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace mirelund
