#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "engine/errors.h"
#include "engine/platform/file_system.h"

namespace mirelund {

const char kPathDelimiter = '/';

namespace {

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

// path with its symbolic links followed to the file they finally name, which may not exist yet.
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

class PosixOutputFile final : public OutputFile {
 public:
  PosixOutputFile(std::string destination, int destination_fd, std::string temp_path, int temp_fd)
      : destination_(std::move(destination)),
        destination_fd_(destination_fd),
        temp_path_(std::move(temp_path)),
        temp_fd_(temp_fd) {}

  ~PosixOutputFile() override {
    if (temp_fd_ >= 0) close(temp_fd_);
    if (!committed_) unlink(temp_path_.c_str());
    if (destination_fd_ >= 0) close(destination_fd_);
  }

  bool Write(std::string_view bytes, std::string* reason) override {
    while (!bytes.empty()) {
      const ssize_t written = write(temp_fd_, bytes.data(), bytes.size());
      if (written < 0) {
        if (errno == EINTR) continue;
        *reason = Reason(errno);
        return false;
      }
      if (written == 0) {
        *reason = Reason(ENOSPC);
        return false;
      }
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
  }

  bool Commit(std::string* reason) override {
    if (fdatasync(temp_fd_) != 0) {
      *reason = Reason(errno);
      return false;
    }
    const int fd = temp_fd_;
    temp_fd_ = -1;
    if (close(fd) != 0) {
      *reason = Reason(errno);
      return false;
    }
    if (rename(temp_path_.c_str(), destination_.c_str()) != 0) {
      *reason = Reason(errno);
      return false;
    }
    committed_ = true;
    const int dir = open(Directory(destination_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      fsync(dir);
      close(dir);
    }
    return true;
  }

 private:
  std::string destination_;
  int destination_fd_;
  std::string temp_path_;
  int temp_fd_;
  bool committed_ = false;
};

class PosixFileSystem final : public FileSystem {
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
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
      *reason = Reason(errno);
      return false;
    }
    const bool ok = ReadLocked(fd, contents, reason);
    close(fd);
    return ok;
  }

  std::unique_ptr<OutputFile> CreateOutput(const std::string& path, std::string* reason) override {
    const std::string destination = FollowLinks(path);
    int destination_fd = -1;
    struct stat st;
    const bool exists = stat(destination.c_str(), &st) == 0;
    if (exists) {
      if (S_ISDIR(st.st_mode)) {
        *reason = Reason(EISDIR);
        return nullptr;
      }
      if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        *reason = Reason(EACCES);
        return nullptr;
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
    }

    const std::string::size_type slash = destination.rfind('/');
    std::string temp_path = Directory(destination) + "/." +
                            destination.substr(slash == std::string::npos ? 0 : slash + 1) + ".XXXXXX";
    const int temp_fd = mkostemp(temp_path.data(), O_CLOEXEC);
    if (temp_fd < 0) {
      *reason = Reason(errno);
      if (destination_fd >= 0) close(destination_fd);
      return nullptr;
    }
    auto file = std::make_unique<PosixOutputFile>(destination, destination_fd, temp_path, temp_fd);
    const mode_t mode = exists ? (st.st_mode & 07777) : (0666 & ~CurrentUmask());
    // The owner goes first: a change of owner clears the set-user-ID and set-group-ID bits.
    if ((exists && geteuid() == 0 && fchown(temp_fd, st.st_uid, st.st_gid) != 0) || fchmod(temp_fd, mode) != 0 ||
        !LockWhole(temp_fd, F_WRLCK)) {
      *reason = Reason(errno);
      return nullptr;
    }
    return file;
  }

  std::string AbsolutePath(const std::string& path) override {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) return path;
    return absolute.lexically_normal().string();
  }

 private:
  static bool ReadLocked(int fd, std::string* contents, std::string* reason) {
    if (!LockWhole(fd, F_RDLCK)) {
      *reason = Reason(errno);
      return false;
    }
    contents->clear();
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) contents->reserve(static_cast<std::size_t>(st.st_size));
    char chunk[1 << 16];
    for (;;) {
      const ssize_t got = read(fd, chunk, sizeof chunk);
      if (got < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN) break;
        *reason = Reason(errno);
        return false;
      }
      if (got == 0) break;
      contents->append(chunk, static_cast<std::size_t>(got));
    }
    return true;
  }
};

}  // namespace

FileSystem& RealFileSystem() {
  static PosixFileSystem fs;
  return fs;
}

}  // namespace mirelund
