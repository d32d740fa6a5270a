#ifndef MIRELUND_ENGINE_TESTING_OS_FAULTS_H_
#define MIRELUND_ENGINE_TESTING_OS_FAULTS_H_

#include <string>

namespace mirelund::testing {

// The operating system's own description of error, trimmed as the file services report it.
#ifdef _WIN32
std::string SystemReason(unsigned long error);
#else
std::string SystemReason(int error);
#endif

// What another program does with a file it holds open.
enum class Hold {
  kReadSharingRead,     // reads it and lets others read
  kWrite,               // writes it
  kReadSharingNothing,  // reads it and lets nobody else in (Windows only)
};

// Opens a file the way another program would, with a share mode on Windows or an
// open-file-description lock on Linux, and holds it until released or destroyed.
class FileHold {
 public:
  FileHold(const std::string& path, Hold hold);
  ~FileHold();
  FileHold(const FileHold&) = delete;
  FileHold& operator=(const FileHold&) = delete;

  // True while the file is held.
  bool held() const;

  // Why the file could not be held, or "" when it is.
  const std::string& failure() const { return failure_; }

  // Lets the file go.
  void Release();

 private:
#ifdef _WIN32
  void* handle_;  // a HANDLE
#else
  int fd_ = -1;
#endif
  std::string failure_;
};

#ifndef _WIN32
// Sets add and clears remove among the inode flags of path (FS_IMMUTABLE_FL, FS_APPEND_FL);
// false, with errno set, when the file system refuses.
bool ChangeInodeFlags(const std::string& path, int add, int remove);

// From now on, in this process and the ones it starts, makes the system call number fail with
// error, as the kernel would (a seccomp filter); with arg_bits, only the calls whose argument
// arg has one of those bits set. Returns why it cannot, or "".
std::string FailSystemCall(long number, int error, int arg = 0, unsigned long arg_bits = 0);
#endif

// Makes a file unwritable, also for an administrator or root, until destroyed: the read-only
// attribute on Windows, the immutable flag on Linux.
class Unwritable {
 public:
  explicit Unwritable(const std::string& path);
  ~Unwritable();
  Unwritable(const Unwritable&) = delete;
  Unwritable& operator=(const Unwritable&) = delete;

  // True when the file system let the file be made unwritable.
  bool ok() const { return ok_; }

 private:
  std::string path_;
  bool ok_ = false;
};

}  // namespace mirelund::testing

#endif  // MIRELUND_ENGINE_TESTING_OS_FAULTS_H_
