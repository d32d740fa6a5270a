#include "engine/platform/linux_outputs.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/errors.h"

namespace mirelund::linux_files {

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) {
    Reset();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

int Fd::Close() {
  const int fd = std::exchange(fd_, -1);
  return fd >= 0 && close(fd) != 0 ? errno : 0;
}

void Fd::Reset() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

std::string Reason(int error) { return TrimReason(std::strerror(error)); }

bool LockWhole(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

void FolderSyncs::Changed(const std::string& folder) {
  if (holds > 0) {
    changed.insert(folder);
  } else {
    Sync(folder);
  }
}

void FolderSyncs::Sync(const std::string& folder) {
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
}

namespace {

WriteStepHook g_step_hook = nullptr;

void AtStep(WriteStep step) {
  if (g_step_hook != nullptr) g_step_hook(step);
}

std::string Directory(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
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

// Copies size bytes from offset 0 of from to offset 0 of to, in the kernel where it can and by
// read and write where the file systems differ or refuse; safe in a signal handler. Returns 0 or errno.
int CopyBytes(int from, int to, off_t size) {
  off_t at = 0;
  while (at < size) {
    off_t in = at, out = at;
    const ssize_t copied = copy_file_range(from, &in, to, &out, static_cast<std::size_t>(size - at), 0);
    if (copied > 0) {
      at += copied;
      continue;
    }
    if (copied < 0 && errno == EINTR) continue;
    if (copied < 0 && errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
    break;
  }
  char chunk[1 << 14];
  while (at < size) {
    const ssize_t got = pread(from, chunk, static_cast<std::size_t>(std::min<off_t>(size - at, sizeof chunk)), at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return got < 0 ? errno : EIO;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = pwrite(to, chunk + done, static_cast<std::size_t>(got - done), at + done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return put < 0 ? errno : ENOSPC;
      done += put;
    }
    at += got;
  }
  return 0;
}

// ---- what a signal cleans up: named temporary files, and rewrites in place with their backups ----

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

void ForgetPending(int* slot) {
  if (*slot >= 0) g_pending[*slot].used = 0;
  *slot = -1;
}

// Puts a file's earlier bytes back from the file that keeps them; safe in a signal handler.
bool RestoreEarlier(int fd, off_t size, int backup_fd) {
  return CopyBytes(backup_fd, fd, size) == 0 && ftruncate(fd, size) == 0 && fdatasync(fd) == 0;
}

struct PendingRewrite {
  volatile sig_atomic_t used;
  int fd;
  off_t size;
  int backup_fd;
  char backup[PATH_MAX];  // the backup's name, removed once the earlier bytes are back; "" when unnamed
};
PendingRewrite g_rewrites[8];

int RememberRewrite(int fd, off_t size, int backup_fd, const std::string& backup) {
  if (backup.size() >= PATH_MAX) return -1;
  for (int i = 0; i < 8; ++i) {
    if (g_rewrites[i].used) continue;
    g_rewrites[i].fd = fd;
    g_rewrites[i].size = size;
    g_rewrites[i].backup_fd = backup_fd;
    std::memcpy(g_rewrites[i].backup, backup.c_str(), backup.size() + 1);
    g_rewrites[i].used = 1;
    return i;
  }
  return -1;
}

void ForgetRewrite(int* slot) {
  if (*slot >= 0) g_rewrites[*slot].used = 0;
  *slot = -1;
}

// A new unique name beside path for a temporary file: ".mirelund-" and six characters.
std::string TemporaryName(const std::string& folder, unsigned attempt) {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  unsigned long long seed = static_cast<unsigned long long>(now.tv_nsec) ^
                            (static_cast<unsigned long long>(getpid()) << 20) ^ (attempt * 0x9E3779B97F4A7C15ULL);
  std::string name = folder + "/.mirelund-";
  for (int i = 0; i < 6; ++i) {
    name += kChars[seed % 62];
    seed /= 62;
  }
  return name;
}

// Opens a new file in folder: unnamed where the file system allows, else under a new temporary
// name given in *path (and remembered in *pending for the signal handler). Returns 0 or errno.
int NewFileIn(const std::string& folder, Fd* fd, std::string* path, int* pending) {
  *fd = Fd(open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (*fd) return 0;
  if (errno != EOPNOTSUPP && errno != EISDIR) return errno;
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    std::string name = TemporaryName(folder, attempt);
    *pending = RememberPending(name);
    *fd = Fd(open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (*fd) {
      *path = std::move(name);
      return 0;
    }
    const int error = errno;
    ForgetPending(pending);
    if (error != EEXIST) return error;
  }
  return EEXIST;
}

// Gives the unnamed file fd the name path. Returns 0 or errno.
int LinkUnnamed(int fd, const std::string& path) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  if (errno != ENOENT || access("/proc/self/fd", X_OK) == 0) return errno;
  return linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
}

// Gives every extended attribute of from, the access control list among them, to the new file
// to. False when one cannot be given and to lacks it.
bool CopyAttributes(int from, int to) {
  const ssize_t size = flistxattr(from, nullptr, 0);
  if (size < 0) return errno == ENOTSUP;
  std::vector<char> names(static_cast<std::size_t>(size) + 1);
  const ssize_t listed = flistxattr(from, names.data(), names.size());
  if (listed < 0) return false;
  std::vector<char> value, present;
  for (ssize_t at = 0; at < listed; at += static_cast<ssize_t>(std::strlen(names.data() + at)) + 1) {
    const char* name = names.data() + at;
    const ssize_t length = fgetxattr(from, name, nullptr, 0);
    if (length < 0) return false;
    value.resize(static_cast<std::size_t>(length) + 1);
    const ssize_t got = fgetxattr(from, name, value.data(), value.size());
    if (got < 0) return false;
    if (fsetxattr(to, name, value.data(), static_cast<std::size_t>(got), 0) == 0) continue;
    present.resize(value.size());
    const ssize_t has = fgetxattr(to, name, present.data(), present.size());
    if (has != got || std::memcmp(present.data(), value.data(), static_cast<std::size_t>(got)) != 0) return false;
  }
  return true;
}

// ---- backups of the earlier bytes of a file rewritten in place ----

// Where a backup of the file st goes when its own folder takes none: $XDG_STATE_HOME/mirelund,
// or ~/.local/state/mirelund; "" when neither is known.
std::string StateFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return std::string(state) + "/mirelund";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/state/mirelund";
  return "";
}

std::string FolderBackupName(const std::string& folder, const struct stat& st) {
  return folder + "/.mirelund-backup-" + std::to_string(st.st_ino);
}

std::string StateBackupName(const std::string& state, const struct stat& st) {
  return state + "/backup-" + std::to_string(st.st_dev) + "-" + std::to_string(st.st_ino);
}

// The backup of the file st left by a run that was stopped by force, or "".
std::string FindStaleBackup(const std::string& folder, const struct stat& st) {
  struct stat found;
  std::string name = FolderBackupName(folder, st);
  if (lstat(name.c_str(), &found) == 0 && S_ISREG(found.st_mode)) return name;
  const std::string state = StateFolder();
  if (state.empty()) return "";
  name = StateBackupName(state, st);
  if (lstat(name.c_str(), &found) == 0 && S_ISREG(found.st_mode)) return name;
  return "";
}

int MakeFolders(const std::string& path) {
  if (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) return 0;
  if (errno != ENOENT || path.rfind('/') == 0 || path.rfind('/') == std::string::npos) return errno;
  if (const int error = MakeFolders(Directory(path)); error != 0) return error;
  return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST ? 0 : errno;
}

// The earlier bytes of a file about to be rewritten in place.
struct Backup {
  Fd fd;
  off_t size = 0;
  std::string path;    // its name; "" for an unnamed file
  bool stale = false;  // left by a stopped run: it holds the last whole output, not what the file holds now
};

// Copies the size bytes of fd to a new file named path, whole on disk before the name appears.
int BackUpUnder(const std::string& path, int fd, off_t size, Backup* backup) {
  std::string named;
  int pending = -1;
  Fd copy;
  int error = NewFileIn(Directory(path), &copy, &named, &pending);
  if (error == 0) error = CopyBytes(fd, copy.get(), size);
  if (error == 0 && fdatasync(copy.get()) != 0) error = errno;
  if (error == 0) {
    if (named.empty()) {
      error = LinkUnnamed(copy.get(), path);
    } else if (rename(named.c_str(), path.c_str()) != 0) {
      error = errno;
    } else {
      named.clear();
    }
  }
  if (!named.empty()) unlink(named.c_str());
  ForgetPending(&pending);
  if (error != 0) return error;
  FolderSyncs::Sync(Directory(path));
  backup->fd = std::move(copy);
  backup->size = size;
  backup->path = path;
  return 0;
}

// Keeps the earlier bytes of the file fd, st aside: a stale backup when one is there, else a new
// backup beside it, else in the state folder, else unnamed in $TMPDIR. Returns 0 or errno.
int BackUp(int fd, const struct stat& st, const std::string& folder, Backup* backup) {
  if (const std::string stale = FindStaleBackup(folder, st); !stale.empty()) {
    backup->fd = Fd(open(stale.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat kept;
    if (backup->fd && fstat(backup->fd.get(), &kept) == 0) {
      backup->size = kept.st_size;
      backup->path = stale;
      backup->stale = true;
      return 0;
    }
  }
  if (BackUpUnder(FolderBackupName(folder, st), fd, st.st_size, backup) == 0) return 0;
  if (const std::string state = StateFolder(); !state.empty() && MakeFolders(state) == 0 &&
                                               BackUpUnder(StateBackupName(state, st), fd, st.st_size, backup) == 0) {
    return 0;
  }
  const char* tmp = std::getenv("TMPDIR");
  backup->fd = Fd(open(tmp && *tmp ? tmp : "/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (!backup->fd) return errno;
  backup->size = st.st_size;
  return CopyBytes(fd, backup->fd.get(), st.st_size);
}

// ---- the three writers ----

// Writes through a device, pipe or socket as it is: no temporary file, no rename.
class ThroughOutput final : public OutputFile {
 public:
  explicit ThroughOutput(Fd fd) : fd_(std::move(fd)) {}

  bool Write(std::string_view bytes, std::string* reason) override {
    int error = 0;
    if (WriteAll(fd_.get(), bytes, nullptr, &error)) return true;
    *reason = Reason(error);
    return false;
  }

  bool Commit(std::string* reason) override {
    if (const int error = fd_.Close(); error != 0) {
      *reason = Reason(error);
      return false;
    }
    return true;
  }

 private:
  Fd fd_;
};

// Rewrites a regular file in its own inode, so that its links, owner, mode and extended
// attributes stay. Its earlier bytes wait in a backup until the new ones are on disk, and are
// written back on any failure (a stale backup's bytes, the last whole output, where one was left).
class InPlaceOutput final : public OutputFile {
 public:
  InPlaceOutput(Fd fd, off_t size, Backup backup) : fd_(std::move(fd)), size_(size), backup_(std::move(backup)) {
    pending_ = RememberRewrite(fd_.get(), backup_.size, backup_.fd.get(), backup_.path);
  }

  ~InPlaceOutput() override {
    if (!committed_) {
      const bool whole = !touched_ || RestoreEarlier(fd_.get(), backup_.size, backup_.fd.get());
      if (whole && (!backup_.stale || touched_)) RemoveBackup();
    }
    ForgetRewrite(&pending_);
  }

  bool Write(std::string_view bytes, std::string* reason) override {
    touched_ = true;
    int error = 0;
    const bool written = WriteAll(fd_.get(), bytes, &offset_, &error);
    AtStep(WriteStep::kRewritingInPlace);
    if (written) return true;
    *reason = Reason(error);
    return false;
  }

  // Takes the size bytes of the file from as the new content.
  bool WriteFrom(int from, off_t size, std::string* reason) {
    touched_ = true;
    if (const int error = CopyBytes(from, fd_.get(), size); error != 0) {
      *reason = Reason(error);
      return false;
    }
    offset_ = size;
    return true;
  }

  bool Commit(std::string* reason) override {
    touched_ = true;
    if ((offset_ < size_ && ftruncate(fd_.get(), offset_) != 0) || fdatasync(fd_.get()) != 0) {
      *reason = Reason(errno);
      return false;
    }
    committed_ = true;
    ForgetRewrite(&pending_);
    if (backup_.stale) stale_ = backup_.path;
    RemoveBackup();
    return true;
  }

  std::string StaleBackup() const override { return stale_; }

 private:
  void RemoveBackup() {
    if (!backup_.path.empty()) unlink(backup_.path.c_str());
    backup_.path.clear();
  }

  Fd fd_;
  off_t size_;  // what the file held when the rewrite began
  Backup backup_;
  off_t offset_ = 0;
  int pending_ = -1;
  bool touched_ = false;
  bool committed_ = false;
  std::string stale_;
};

// Writes a new file beside the destination and puts it in the destination's place when
// complete. The new file has no name until then where the file system allows it. Where the
// rename cannot work (a mount point, another mount of the file system) the bytes go in place.
class ReplacingOutput final : public OutputFile {
 public:
  ReplacingOutput(std::string destination, bool exists, const struct stat& st, Fd destination_fd, Fd temp_fd,
                  std::string temp_path, int pending, FolderSyncs* syncs)
      : stale_backup_(exists ? FindStaleBackup(Directory(destination), st) : ""),
        destination_(std::move(destination)),
        exists_(exists),
        st_(st),
        destination_fd_(std::move(destination_fd)),
        temp_fd_(std::move(temp_fd)),
        temp_path_(std::move(temp_path)),
        pending_(pending),
        syncs_(syncs) {}

  ~ReplacingOutput() override {
    temp_fd_.Reset();
    if (!temp_path_.empty()) unlink(temp_path_.c_str());
    ForgetPending(&pending_);
  }

  bool Write(std::string_view bytes, std::string* reason) override {
    int error = 0;
    if (WriteAll(temp_fd_.get(), bytes, &size_, &error)) return true;
    *reason = Reason(error);
    return false;
  }

  bool Commit(std::string* reason) override {
    if (fdatasync(temp_fd_.get()) != 0) {
      *reason = Reason(errno);
      return false;
    }
    if (temp_path_.empty()) {
      if (const int error = GiveName(); error != 0) {
        *reason = Reason(error);
        refused_ = true;
        return false;
      }
    }
    if (!temp_path_.empty()) {
      AtStep(WriteStep::kBeforeRename);
      if (rename(temp_path_.c_str(), destination_.c_str()) != 0) {
        const int error = errno;
        if (exists_ && (error == EBUSY || error == EXDEV)) return CommitInPlace(reason);
        *reason = Reason(error);
        refused_ = true;
        return false;
      }
      temp_path_.clear();
      ForgetPending(&pending_);
    }
    if (const int error = temp_fd_.Close(); error != 0) {
      *reason = Reason(error);
      return false;
    }
    syncs_->Changed(Directory(destination_));
    if (!stale_backup_.empty() && unlink(stale_backup_.c_str()) == 0) stale_ = stale_backup_;
    return true;
  }

  bool Refused() const override { return refused_; }
  std::string StaleBackup() const override { return stale_; }

 private:
  // Links the unnamed file under the destination's name when there is none yet, or else under
  // a temporary name that the rename then takes over. Returns 0 or errno.
  int GiveName() {
    if (!exists_) {
      const int error = LinkUnnamed(temp_fd_.get(), destination_);
      if (error != EEXIST) return error;
    }
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
      std::string name = TemporaryName(Directory(destination_), attempt);
      pending_ = RememberPending(name);
      const int error = LinkUnnamed(temp_fd_.get(), name);
      if (error == 0) {
        temp_path_ = std::move(name);
        return 0;
      }
      ForgetPending(&pending_);
      if (error != EEXIST) return error;
    }
    return EEXIST;
  }

  // Rewrites the destination in place with the new file's bytes.
  bool CommitInPlace(std::string* reason) {
    Backup backup;
    if (const int error = BackUp(destination_fd_.get(), st_, Directory(destination_), &backup); error != 0) {
      *reason = Reason(error);
      refused_ = true;
      return false;
    }
    InPlaceOutput in_place(std::move(destination_fd_), st_.st_size, std::move(backup));
    if (!in_place.WriteFrom(temp_fd_.get(), size_, reason) || !in_place.Commit(reason)) return false;
    stale_ = in_place.StaleBackup();
    return true;
  }

  std::string stale_backup_;  // left for the destination by a stopped run, removed once it is replaced
  std::string destination_;
  bool exists_;
  struct stat st_;
  Fd destination_fd_;
  Fd temp_fd_;
  std::string temp_path_;  // Empty while the new file has no name, and once it took the destination's.
  int pending_;
  FolderSyncs* syncs_;
  off_t size_ = 0;
  bool refused_ = false;
  std::string stale_;
};

// ---- the step that chooses the way ----

enum class Way { kThrough, kInPlace, kReplace };

// What the chosen way starts from.
struct Plan {
  Way way = Way::kReplace;
  std::string destination;  // the path with its links followed
  bool exists = false;
  struct stat st {};
  Fd destination_fd;      // open for writing: the device or pipe, or the regular file, locked
  Fd temp_fd;             // the new file, given the earlier file's owner, mode and attributes
  std::string temp_path;  // its name, when the file system refuses unnamed files
  int pending = -1;
};

// True when the sticky bit of the destination's folder keeps us from replacing the file.
bool StickyFolderRefuses(const std::string& folder, const struct stat& file) {
  struct stat st;
  if (geteuid() == 0 || stat(folder.c_str(), &st) != 0 || (st.st_mode & S_ISVTX) == 0) return false;
  return file.st_uid != geteuid() && st.st_uid != geteuid();
}

// Makes the new file that will replace the destination. Returns 0, or errno with *in_place_only
// set when the destination can still be rewritten in place (a folder that takes no new file, an
// owner or attribute the new file cannot have).
int MakeNewFile(Plan* plan, bool* in_place_only) {
  *in_place_only = false;
  const int error = NewFileIn(Directory(plan->destination), &plan->temp_fd, &plan->temp_path, &plan->pending);
  if (error != 0) {
    *in_place_only = error == EACCES || error == EPERM;
    return error;
  }
  const auto abandon = [&](int why, bool in_place) {
    plan->temp_fd.Reset();
    if (!plan->temp_path.empty()) unlink(plan->temp_path.c_str());
    plan->temp_path.clear();
    ForgetPending(&plan->pending);
    *in_place_only = in_place;
    return why;
  };
  const struct stat& st = plan->st;
  struct stat made;
  if (plan->exists && fstat(plan->temp_fd.get(), &made) == 0 && (made.st_uid != st.st_uid || made.st_gid != st.st_gid) &&
      fchown(plan->temp_fd.get(), st.st_uid, st.st_gid) != 0) {
    return abandon(errno, errno == EPERM);
  }
  // The owner goes first: a change of owner clears the set-user-ID and set-group-ID bits. The
  // access control list comes last and sets the group bits from its mask.
  const mode_t mode = plan->exists ? (st.st_mode & 07777) : (0666 & ~CurrentUmask());
  if (fchmod(plan->temp_fd.get(), mode) != 0) return abandon(errno, false);
  if (plan->exists && !CopyAttributes(plan->destination_fd.get(), plan->temp_fd.get())) return abandon(ENOTSUP, true);
  if (!LockWhole(plan->temp_fd.get(), F_WRLCK)) return abandon(errno, false);
  return 0;
}

// Chooses the way for the output at path, row by row of the README's table. Returns 0 or errno.
int ChooseWay(const std::string& path, Plan* plan) {
  plan->destination = FollowLinks(path);
  plan->exists = stat(plan->destination.c_str(), &plan->st) == 0;
  if (!plan->exists && errno != ENOENT) return errno;
  const struct stat& st = plan->st;
  if (plan->exists) {
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return EACCES;
    if (!S_ISREG(st.st_mode)) {
      plan->way = Way::kThrough;
      plan->destination_fd = Fd(open(plan->destination.c_str(), O_WRONLY | O_CLOEXEC));
      return plan->destination_fd ? 0 : errno;
    }
    plan->destination_fd = Fd(open(plan->destination.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK));
    if (!plan->destination_fd) return errno;
    if (IsImmutable(plan->destination_fd.get())) return EPERM;
    if (!LockWhole(plan->destination_fd.get(), F_WRLCK)) return errno;
    if (st.st_nlink > 1 || StickyFolderRefuses(Directory(plan->destination), st)) {
      plan->way = Way::kInPlace;
      return 0;
    }
  }
  bool in_place_only = false;
  const int error = MakeNewFile(plan, &in_place_only);
  if (error == 0) {
    plan->way = Way::kReplace;
    return 0;
  }
  if (!plan->exists || !in_place_only) return error;
  plan->way = Way::kInPlace;
  return 0;
}

}  // namespace

std::unique_ptr<OutputFile> CreateOutput(const std::string& path, FolderSyncs* syncs, std::string* reason) {
  Plan plan;
  if (const int error = ChooseWay(path, &plan); error != 0) {
    ForgetPending(&plan.pending);
    if (!plan.temp_path.empty()) unlink(plan.temp_path.c_str());
    *reason = Reason(error);
    return nullptr;
  }
  switch (plan.way) {
    case Way::kThrough:
      return std::make_unique<ThroughOutput>(std::move(plan.destination_fd));
    case Way::kInPlace: {
      Backup backup;
      if (const int error = BackUp(plan.destination_fd.get(), plan.st, Directory(plan.destination), &backup);
          error != 0) {
        *reason = Reason(error);
        return nullptr;
      }
      return std::make_unique<InPlaceOutput>(std::move(plan.destination_fd), plan.st.st_size, std::move(backup));
    }
    case Way::kReplace:
      break;
  }
  return std::make_unique<ReplacingOutput>(std::move(plan.destination), plan.exists, plan.st,
                                           std::move(plan.destination_fd), std::move(plan.temp_fd),
                                           std::move(plan.temp_path), plan.pending, syncs);
}

std::string StaleBackupOf(const std::string& path, const struct stat& st) {
  return FindStaleBackup(Directory(FollowLinks(path)), st);
}

bool IsTemporaryName(const char* name) {
  static constexpr char kPrefix[] = ".mirelund-";
  constexpr std::size_t kPrefixLength = sizeof kPrefix - 1;
  if (std::strncmp(name, kPrefix, kPrefixLength) != 0 || std::strlen(name) != kPrefixLength + 6) return false;
  for (std::size_t i = kPrefixLength; i < kPrefixLength + 6; ++i) {
    const char c = name[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

void RemoveStaleTemporaries(int folder_fd) {
  const int listed = dup(folder_fd);
  if (listed < 0) return;
  DIR* dir = fdopendir(listed);
  if (dir == nullptr) {
    close(listed);
    return;
  }
  rewinddir(dir);
  std::vector<std::string> stale;
  while (const dirent* entry = readdir(dir)) {
    if (!IsTemporaryName(entry->d_name)) continue;
    const Fd file(openat(folder_fd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (!file || fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (!LockWhole(file.get(), F_RDLCK)) continue;  // a writer has it open
    stale.emplace_back(entry->d_name);
  }
  closedir(dir);
  for (const std::string& name : stale) unlinkat(folder_fd, name.c_str(), 0);
}

extern "C" void RemovePendingAndEnd(int signal_number) {
  for (PendingName& pending : g_pending) {
    if (pending.used) unlink(pending.path);
  }
  for (PendingRewrite& rewrite : g_rewrites) {
    if (!rewrite.used) continue;
    if (RestoreEarlier(rewrite.fd, rewrite.size, rewrite.backup_fd) && rewrite.backup[0] != '\0') {
      unlink(rewrite.backup);
    }
  }
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

void SetWriteStepHook(WriteStepHook hook) { g_step_hook = hook; }

}  // namespace mirelund::linux_files
