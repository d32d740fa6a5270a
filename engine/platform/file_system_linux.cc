#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

namespace mirelund {

const char kPathDelimiter = '/';

namespace {

constexpr off_t kBackupInMemory = 64 << 20;

std::string Reason(int error) { return TrimReason(std::strerror(error)); }

// Takes a whole-file open-file-description lock of the given type without waiting.
bool LockWhole(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

std::string Directory(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// path with its symbolic links followed to the file they finally name, which may not exist yet.
// A loop ends at a link, whose stat then fails with ELOOP.
std::string FollowLinks(std::string path) {
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    const ssize_t length = readlink(path.c_str(), target.data(), target.size());
    if (length < 0) break;
    target.resize(static_cast<std::size_t>(length));
    path = (!target.empty() && target[0] == '/') ? target : Directory(path) + "/" + target;
  }
  return path;
}

bool IsImmutable(int fd) {
  int flags = 0;
  if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) return false;
  return (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
}

mode_t CurrentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

bool WriteAll(int fd, std::string_view bytes, off_t* offset, int* error) {
  while (!bytes.empty()) {
    const ssize_t written = offset ? pwrite(fd, bytes.data(), bytes.size(), *offset)
                                   : write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      *error = errno;
      return false;
    }
    if (written == 0) {
      *error = ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
    if (offset) *offset += written;
  }
  return true;
}

// ---- named temporary files, removed when a signal ends the process ----

struct PendingName {
  volatile sig_atomic_t used;
  char path[PATH_MAX];
};
PendingName g_pending[8];

int RememberPending(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < 8; ++i) {
    if (g_pending[i].used) continue;
    std::memcpy(g_pending[i].path, path.c_str(), path.size() + 1);
    g_pending[i].used = 1;
    return i;
  }
  return -1;
}

void ForgetPending(int slot) {
  if (slot >= 0) g_pending[slot].used = 0;
}

// Puts a file's earlier bytes back, from memory or from the file that keeps them; safe in a
// signal handler.
void RestoreEarlier(int fd, const char* earlier, off_t size, int earlier_fd) {
  char chunk[1 << 14];
  for (off_t at = 0; at < size;) {
    const char* from = earlier + at;
    ssize_t got = static_cast<ssize_t>(std::min<off_t>(size - at, static_cast<off_t>(sizeof chunk)));
    if (earlier_fd >= 0) {
      got = pread(earlier_fd, chunk, static_cast<std::size_t>(got), at);
      from = chunk;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    const ssize_t put = pwrite(fd, from, static_cast<std::size_t>(got), at);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    at += put;
  }
  if (ftruncate(fd, size) == 0) fdatasync(fd);
}

// Files being rewritten in place, put back as they were when a signal ends the process.
struct PendingRewrite {
  volatile sig_atomic_t used;
  int fd;
  const char* earlier;
  off_t size;
  int earlier_fd;
};
PendingRewrite g_rewrites[8];

int RememberRewrite(int fd, const char* earlier, off_t size, int earlier_fd) {
  for (int i = 0; i < 8; ++i) {
    if (g_rewrites[i].used) continue;
    g_rewrites[i].fd = fd;
    g_rewrites[i].earlier = earlier;
    g_rewrites[i].size = size;
    g_rewrites[i].earlier_fd = earlier_fd;
    g_rewrites[i].used = 1;
    return i;
  }
  return -1;
}

void ForgetRewrite(int slot) {
  if (slot >= 0) g_rewrites[slot].used = 0;
}

extern "C" void RemovePendingAndEnd(int signal_number) {
  for (PendingName& pending : g_pending) {
    if (pending.used) unlink(pending.path);
  }
  for (PendingRewrite& rewrite : g_rewrites) {
    if (rewrite.used) RestoreEarlier(rewrite.fd, rewrite.earlier, rewrite.size, rewrite.earlier_fd);
  }
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

// A new unique name beside path for a temporary file: "." + its name + "." + six characters.
std::string TemporaryName(const std::string& path, unsigned attempt) {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  unsigned long long seed = static_cast<unsigned long long>(now.tv_nsec) ^
                            (static_cast<unsigned long long>(getpid()) << 20) ^ (attempt * 0x9E3779B97F4A7C15ULL);
  std::string name = Directory(path) + "/." + BaseName(path) + ".";
  for (int i = 0; i < 6; ++i) {
    name += kChars[seed % 62];
    seed /= 62;
  }
  return name;
}

// The folders whose entries changed while a run held its folder; flushed when the hold ends.
struct FolderSyncs {
  int holds = 0;
  std::set<std::string> changed;

  void Changed(const std::string& folder) {
    if (holds > 0) {
      changed.insert(folder);
    } else {
      Sync(folder);
    }
  }
  static void Sync(const std::string& folder) {
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      fsync(dir);
      close(dir);
    }
  }
};

// Writes through a device, pipe or socket as it is: no temporary file, no rename.
class ThroughOutput final : public OutputFile {
 public:
  explicit ThroughOutput(int fd) : fd_(fd) {}
  ~ThroughOutput() override {
    if (fd_ >= 0) close(fd_);
  }

  bool Write(std::string_view bytes, std::string* reason) override {
    int error = 0;
    if (WriteAll(fd_, bytes, nullptr, &error)) return true;
    *reason = Reason(error);
    return false;
  }

  bool Commit(std::string* reason) override {
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) {
      *reason = Reason(errno);
      return false;
    }
    return true;
  }

 private:
  int fd_;
};

// Rewrites a regular file in its own inode, so that its links, owner, mode and extended
// attributes stay. Its earlier bytes are kept aside and written back on any failure.
class InPlaceOutput final : public OutputFile {
 public:
  InPlaceOutput(int fd, off_t earlier_size, std::string earlier, int earlier_fd)
      : fd_(fd), earlier_size_(earlier_size), earlier_(std::move(earlier)), earlier_fd_(earlier_fd) {}

  ~InPlaceOutput() override {
    if (!committed_ && touched_) RestoreEarlier(fd_, earlier_.data(), earlier_size_, earlier_fd_);
    ForgetRewrite(pending_);
    if (earlier_fd_ >= 0) close(earlier_fd_);
    close(fd_);
  }

  bool Write(std::string_view bytes, std::string* reason) override {
    Touch();
    int error = 0;
    if (WriteAll(fd_, bytes, &offset_, &error)) return true;
    *reason = Reason(error);
    return false;
  }

  bool Commit(std::string* reason) override {
    Touch();
    if ((offset_ < earlier_size_ && ftruncate(fd_, offset_) != 0) || fdatasync(fd_) != 0) {
      *reason = Reason(errno);
      return false;
    }
    committed_ = true;
    ForgetRewrite(pending_);
    pending_ = -1;
    return true;
  }

 private:
  void Touch() {
    if (touched_) return;
    touched_ = true;
    pending_ = RememberRewrite(fd_, earlier_.data(), earlier_size_, earlier_fd_);
  }

  int fd_;
  off_t earlier_size_;
  std::string earlier_;
  int earlier_fd_;
  off_t offset_ = 0;
  int pending_ = -1;
  bool touched_ = false;
  bool committed_ = false;
};

// Writes a new file beside the destination and puts it in the destination's place when
// complete. The new file has no name until then where the file system allows it.
class ReplacingOutput final : public OutputFile {
 public:
  ReplacingOutput(std::string destination, bool exists, int destination_fd, int temp_fd, std::string temp_path,
                  int pending, FolderSyncs* syncs)
      : destination_(std::move(destination)),
        exists_(exists),
        destination_fd_(destination_fd),
        temp_fd_(temp_fd),
        temp_path_(std::move(temp_path)),
        pending_(pending),
        syncs_(syncs) {}

  ~ReplacingOutput() override {
    if (temp_fd_ >= 0) close(temp_fd_);
    if (!temp_path_.empty()) unlink(temp_path_.c_str());
    ForgetPending(pending_);
    if (destination_fd_ >= 0) close(destination_fd_);
  }

  bool Write(std::string_view bytes, std::string* reason) override {
    int error = 0;
    if (WriteAll(temp_fd_, bytes, nullptr, &error)) return true;
    *reason = Reason(error);
    return false;
  }

  bool Commit(std::string* reason) override {
    if (fdatasync(temp_fd_) != 0) {
      *reason = Reason(errno);
      return false;
    }
    if (temp_path_.empty() && !GiveName(reason)) {
      refused_ = true;
      return false;
    }
    const int fd = temp_fd_;
    temp_fd_ = -1;
    if (close(fd) != 0) {
      *reason = Reason(errno);
      return false;
    }
    if (!temp_path_.empty()) {
      if (rename(temp_path_.c_str(), destination_.c_str()) != 0) {
        *reason = Reason(errno);
        refused_ = true;
        return false;
      }
      temp_path_.clear();
      ForgetPending(pending_);
      pending_ = -1;
    }
    syncs_->Changed(Directory(destination_));
    return true;
  }

  bool Refused() const override { return refused_; }

 private:
  // Links the unnamed file under the destination's name when there is none yet, or else under
  // a temporary name that the rename then takes over.
  bool GiveName(std::string* reason) {
    const std::string self = "/proc/self/fd/" + std::to_string(temp_fd_);
    const auto link_as = [&](const std::string& name) {
      if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
      if (errno != ENOENT || access("/proc/self/fd", X_OK) == 0) return false;
      return linkat(temp_fd_, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0;
    };
    if (!exists_) {
      if (link_as(destination_)) return true;
      if (errno != EEXIST) {
        *reason = Reason(errno);
        return false;
      }
    }
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
      std::string name = TemporaryName(destination_, attempt);
      pending_ = RememberPending(name);
      if (link_as(name)) {
        temp_path_ = std::move(name);
        return true;
      }
      const int error = errno;
      ForgetPending(pending_);
      pending_ = -1;
      if (error != EEXIST) {
        *reason = Reason(error);
        return false;
      }
    }
    *reason = Reason(EEXIST);
    return false;
  }

  std::string destination_;
  bool exists_;
  int destination_fd_;
  int temp_fd_;
  std::string temp_path_;  // Empty while the new file has no name, and once it took the destination's.
  int pending_;
  FolderSyncs* syncs_;
  bool refused_ = false;
};

class LinuxFolderHold final : public FolderHold {
 public:
  LinuxFolderHold(int fd, FolderSyncs* syncs) : fd_(fd), syncs_(syncs) { ++syncs_->holds; }
  ~LinuxFolderHold() override {
    if (--syncs_->holds == 0) {
      for (const std::string& folder : syncs_->changed) FolderSyncs::Sync(folder);
      syncs_->changed.clear();
    }
    if (fd_ >= 0) close(fd_);
  }

 private:
  int fd_;
  FolderSyncs* syncs_;
};

class CompareStream final : public InputStream {
 public:
  explicit CompareStream(int fd) : fd_(fd) {}
  ~CompareStream() override { close(fd_); }
  long long Read(char* buffer, std::size_t size, std::string* reason) override {
    for (;;) {
      const ssize_t got = read(fd_, buffer, size);
      if (got >= 0) return got;
      if (errno == EINTR) continue;
      if (errno == EAGAIN) return 0;
      *reason = Reason(errno);
      return -1;
    }
  }

 private:
  int fd_;
};

// True when the sticky bit of the destination's folder keeps us from replacing the file.
bool StickyFolderRefuses(const std::string& folder, const struct stat& file) {
  struct stat st;
  if (geteuid() == 0 || stat(folder.c_str(), &st) != 0 || (st.st_mode & S_ISVTX) == 0) return false;
  return file.st_uid != geteuid() && st.st_uid != geteuid();
}

class LinuxFileSystem final : public FileSystem {
 public:
  bool DirectoryExists(const std::string& path) override {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }

  bool FileExists(const std::string& path) override {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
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
    if (!ok) std::string().swap(*contents);
    close(fd);
    return ok;
  }

  std::unique_ptr<InputStream> OpenToCompare(const std::string& path, bool* missing, std::string* reason) override {
    *missing = false;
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
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      close(fd);
      return nullptr;
    }
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return std::make_unique<CompareStream>(fd);
  }

  std::unique_ptr<OutputFile> CreateOutput(const std::string& path, std::string* reason) override {
    const std::string destination = FollowLinks(path);
    const std::string folder = Directory(destination);
    struct stat st;
    const bool exists = stat(destination.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) {
      *reason = Reason(errno);
      return nullptr;
    }
    int destination_fd = -1;
    if (exists) {
      if (S_ISDIR(st.st_mode)) {
        *reason = Reason(EISDIR);
        return nullptr;
      }
      if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        *reason = Reason(EACCES);
        return nullptr;
      }
      if (!S_ISREG(st.st_mode)) {
        const int fd = open(destination.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) {
          *reason = Reason(errno);
          return nullptr;
        }
        return std::make_unique<ThroughOutput>(fd);
      }
      destination_fd = open(destination.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
      if (destination_fd < 0) {
        *reason = Reason(errno);
        return nullptr;
      }
      if (IsImmutable(destination_fd)) {
        *reason = Reason(EPERM);
        close(destination_fd);
        return nullptr;
      }
      if (!LockWhole(destination_fd, F_WRLCK)) {
        *reason = Reason(errno);
        close(destination_fd);
        return nullptr;
      }
      if (st.st_nlink > 1 || StickyFolderRefuses(folder, st)) return InPlace(destination_fd, st, reason);
    }

    const mode_t mode = exists ? (st.st_mode & 07777) : (0666 & ~CurrentUmask());
    std::string temp_path;
    int pending = -1;
    int temp_fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (temp_fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR)) {
      for (unsigned attempt = 0; attempt < 100; ++attempt) {
        temp_path = TemporaryName(destination, attempt);
        pending = RememberPending(temp_path);
        temp_fd = open(temp_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (temp_fd >= 0 || errno != EEXIST) break;
        ForgetPending(pending);
        pending = -1;
      }
      if (temp_fd < 0) {
        const int error = errno;
        ForgetPending(pending);
        pending = -1;
        temp_path.clear();
        errno = error;
      }
    }
    if (temp_fd < 0) {
      if (exists && (errno == EACCES || errno == EPERM)) return InPlace(destination_fd, st, reason);
      *reason = Reason(errno);
      if (destination_fd >= 0) close(destination_fd);
      return nullptr;
    }
    auto file = std::make_unique<ReplacingOutput>(destination, exists, destination_fd, temp_fd, temp_path, pending,
                                                  &syncs_);
    struct stat made;
    if (exists && fstat(temp_fd, &made) == 0 && (made.st_uid != st.st_uid || made.st_gid != st.st_gid) &&
        fchown(temp_fd, st.st_uid, st.st_gid) != 0) {
      if (errno != EPERM) {
        *reason = Reason(errno);
        return nullptr;
      }
      const int held = dup(destination_fd);
      file.reset();
      if (held < 0) {
        *reason = Reason(errno);
        return nullptr;
      }
      if (!LockWhole(held, F_WRLCK)) {
        *reason = Reason(errno);
        close(held);
        return nullptr;
      }
      return InPlace(held, st, reason);
    }
    // The owner goes first: a change of owner clears the set-user-ID and set-group-ID bits.
    if (fchmod(temp_fd, mode) != 0 || !LockWhole(temp_fd, F_WRLCK)) {
      *reason = Reason(errno);
      return nullptr;
    }
    return file;
  }

  std::unique_ptr<FolderHold> TryHoldFolder(const std::string& folder) override {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
      close(fd);
      return nullptr;
    }
    return std::make_unique<LinuxFolderHold>(fd, &syncs_);
  }

  std::string AbsolutePath(const std::string& path) override {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) return path;
    return absolute.lexically_normal().string();
  }

 private:
  // Keeps the earlier bytes of the open file fd aside and returns the output that rewrites it;
  // takes fd over.
  static std::unique_ptr<OutputFile> InPlace(int fd, const struct stat& st, std::string* reason) {
    std::string earlier;
    int earlier_fd = -1;
    int error = 0;
    if (st.st_size <= kBackupInMemory) {
      earlier.resize(static_cast<std::size_t>(st.st_size));
      std::size_t got_all = 0;
      while (got_all < earlier.size()) {
        const ssize_t got = pread(fd, earlier.data() + got_all, earlier.size() - got_all, static_cast<off_t>(got_all));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
          error = got < 0 ? errno : EIO;
          break;
        }
        got_all += static_cast<std::size_t>(got);
      }
    } else {
      const char* tmp = std::getenv("TMPDIR");
      earlier_fd = open(tmp && *tmp ? tmp : "/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
      if (earlier_fd < 0) error = errno;
      for (off_t at = 0; error == 0 && at < st.st_size;) {
        const ssize_t copied = copy_file_range(fd, &at, earlier_fd, nullptr, static_cast<std::size_t>(st.st_size - at), 0);
        if (copied < 0 && errno == EINTR) continue;
        if (copied <= 0) error = copied < 0 ? errno : EIO;
      }
    }
    if (error != 0) {
      *reason = Reason(error);
      if (earlier_fd >= 0) close(earlier_fd);
      close(fd);
      return nullptr;
    }
    return std::make_unique<InPlaceOutput>(fd, st.st_size, std::move(earlier), earlier_fd);
  }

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
      if (contents->size() + static_cast<std::size_t>(got) > kMaxTemplateBytes) {
        *reason = kFileTooLargeReason;
        return false;
      }
      contents->append(chunk, static_cast<std::size_t>(got));
    }
    return true;
  }

  FolderSyncs syncs_;
};

}  // namespace

FileSystem& RealFileSystem() {
  static LinuxFileSystem fs;
  return fs;
}

void PrepareProcessForWriting() {
  signal(SIGXFSZ, SIG_IGN);
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction action {};
    if (sigaction(signal_number, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) continue;
    action = {};
    action.sa_handler = RemovePendingAndEnd;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
  }
}

void AdviseLargeBuffer(void* data, std::size_t size) {
  constexpr std::uintptr_t kHugePage = std::uintptr_t{1} << 21;
  if (size < 8 * kHugePage) return;
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t begin = (start + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t end = (start + size) & ~(kHugePage - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace mirelund
