/*
 * Makes real operating system failures happen on demand: files held open, files that cannot be
 * written and system calls that fail. FileHold and Unwritable undo their effect when destroyed,
 * whereas an installed seccomp filter stays for the life of the process. Failures are worded
 * through SystemReason, and on Linux Unwritable is built on ChangeInodeFlags.
 */
#include "engine/testing/os_faults.h"

#ifdef _WIN32
#include <windows.h>

#include <filesystem>
#else
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/fs.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

#include "engine/errors.h"
#include "engine/testing/test_support.h"

namespace mirelund::testing {

#ifdef _WIN32
std::string SystemReason(unsigned long error) {
  wchar_t* buffer = nullptr;
  // The system allocates the text, which is why LocalFree follows; when there is no message,
  // buffer stays null and the text is empty. Inserts are ignored because no arguments are passed
  // for them.
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  const std::u8string text = std::filesystem::path(buffer ? buffer : L"").u8string();
  LocalFree(buffer);
  return TrimReason(std::string(text.begin(), text.end()));
}

FileHold::FileHold(const std::string& path, Hold hold) {
  const DWORD access = hold == Hold::kWrite ? GENERIC_WRITE : GENERIC_READ;
  // A share mode of 0 makes other attempts to open the file fail while this handle is open.
  const DWORD share = hold == Hold::kReadSharingNothing ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE;
  handle_ = CreateFileW(Utf8Path(path).c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (!held()) failure_ = "cannot open " + path + ": " + SystemReason(GetLastError());
}

bool FileHold::held() const { return handle_ != INVALID_HANDLE_VALUE; }

void FileHold::Release() {
  if (held()) CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
}

Unwritable::Unwritable(const std::string& path) : path_(path) {
  ok_ = SetFileAttributesW(Utf8Path(path_).c_str(), FILE_ATTRIBUTE_READONLY) != 0;
}

Unwritable::~Unwritable() {
  if (ok_) SetFileAttributesW(Utf8Path(path_).c_str(), FILE_ATTRIBUTE_NORMAL);
}
#else
std::string SystemReason(int error) { return TrimReason(std::strerror(error)); }

FileHold::FileHold(const std::string& path, Hold hold) {
  // A write lock needs a descriptor open for writing and a read lock one open for reading, so the
  // access follows the lock type.
  fd_ = open(path.c_str(), (hold == Hold::kWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (fd_ < 0) {
    failure_ = "cannot open " + path + ": " + SystemReason(errno);
    return;
  }
  // Zeroed start and length, counted from SEEK_SET, cover the whole file however long it grows;
  // the zeroed l_pid is required for this kind of lock.
  struct flock lock {};
  lock.l_type = hold == Hold::kWrite ? F_WRLCK : F_RDLCK;
  lock.l_whence = SEEK_SET;
  // The lock belongs to this open description, so it also conflicts with other opens of the file
  // in the same process. F_OFD_SETLK fails at once instead of waiting.
  if (fcntl(fd_, F_OFD_SETLK, &lock) != 0) {
    failure_ = "cannot lock " + path + ": " + SystemReason(errno);
    Release();
  }
}

bool FileHold::held() const { return fd_ >= 0; }

void FileHold::Release() {
  if (held()) close(fd_);
  fd_ = -1;
}

bool ChangeInodeFlags(const std::string& path, int add, int remove) {
  // O_NONBLOCK keeps the open from waiting when path is a pipe without a writer.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    flags = (flags | add) & ~remove;
    ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  // close may overwrite errno, and callers are promised the ioctl's error.
  const int error = errno;
  close(fd);
  errno = error;
  return ok;
}

std::string FailSystemCall(long number, int error, int arg, unsigned long arg_bits) {
#if defined(__x86_64__)
  const auto nr = static_cast<unsigned>(number);
  const auto bits = static_cast<unsigned>(arg_bits);
  // With no bits to test, BPF_JSET never matches, so its false branch must fall into the error
  // return (jump 0); with bits given, the false branch skips that return (jump 1).
  const unsigned char past_error = bits == 0 ? 0 : 1;
  const auto arg_offset = static_cast<unsigned>(offsetof(struct seccomp_data, args) + 8 * static_cast<unsigned>(arg));
  struct sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, nr, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, arg_offset),  // the low half of the argument
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, bits, 0, past_error),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  struct sock_fprog program {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  // Without no-new-privileges set first, the kernel refuses a filter from an unprivileged process.
  // Once installed, the filter cannot be taken off again.
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
    return "no seccomp filter: " + SystemReason(errno);
  }
  return "";
#else
  (void)number, (void)error, (void)arg, (void)arg_bits;
  return "the seccomp filters of the tests are written for x86-64";
#endif
}

Unwritable::Unwritable(const std::string& path) : path_(path) { ok_ = ChangeInodeFlags(path_, FS_IMMUTABLE_FL, 0); }

Unwritable::~Unwritable() {
  if (ok_) ChangeInodeFlags(path_, 0, FS_IMMUTABLE_FL);
}
#endif

FileHold::~FileHold() { Release(); }

}  // namespace mirelund::testing
