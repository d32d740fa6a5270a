#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/errors.h"
#include "engine/paths.h"
#include "engine/platform/file_system.h"
#include "engine/platform/process.h"
#include "engine/platform/windows_text.h"

namespace mirelund {

const char kPathDelimiter = '\\';

namespace {

std::string Reason(DWORD error) {
  wchar_t* buffer = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (length > 0 && buffer != nullptr) AppendNarrow(buffer, length, &text);
  if (buffer != nullptr) LocalFree(buffer);
  text = TrimReason(std::move(text));
  if (text.empty()) text = "System error " + std::to_string(error);
  return text;
}

class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() { Close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  Handle(Handle&& other) noexcept : handle_(other.handle_) { other.handle_ = INVALID_HANDLE_VALUE; }
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      Close();
      handle_ = other.handle_;
      other.handle_ = INVALID_HANDLE_VALUE;
    }
    return *this;
  }

  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

  // Closes the handle; false when the system reports a failure.
  bool Close() {
    if (!valid()) return true;
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return CloseHandle(handle) != 0;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// The attributes of what path names, its links followed; false when nothing is there.
bool FollowedAttributes(const std::wstring& path, DWORD* attributes) {
  const DWORD own = GetFileAttributesW(path.c_str());
  if (own == INVALID_FILE_ATTRIBUTES) return false;
  if ((own & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    *attributes = own;
    return true;
  }
  Handle target(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  if (!target.valid() || !GetFileInformationByHandle(target.get(), &info)) return false;
  *attributes = info.dwFileAttributes;
  return true;
}

// The path of the file an open handle names, its links resolved.
bool FinalPath(HANDLE handle, std::wstring* path) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return false;
    if (length < buffer.size()) {
      buffer.resize(length);
      *path = std::move(buffer);
      return true;
    }
    buffer.resize(length + 1);
  }
}

// Marks an open file to go when its last handle closes, or takes the mark away.
bool SetDeleteOnClose(HANDLE file, bool on) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = on ? TRUE : FALSE;
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

std::wstring::size_type LastDelimiter(const std::wstring& path) { return path.find_last_of(L"\\/"); }

std::wstring TempPath(const std::wstring& destination) {
  static std::atomic<unsigned> counter{0};
  const std::wstring::size_type cut = LastDelimiter(destination);
  const std::wstring folder = cut == std::wstring::npos ? std::wstring() : destination.substr(0, cut + 1);
  const std::wstring name = cut == std::wstring::npos ? destination : destination.substr(cut + 1);
  const unsigned long long stamp = GetTickCount64() ^ (static_cast<unsigned long long>(GetCurrentProcessId()) << 32);
  return folder + L"." + name + L"." + std::to_wstring(stamp) + L"-" + std::to_wstring(counter++) + L".tmp";
}

class Win32OutputFile final : public OutputFile {
 public:
  Win32OutputFile(std::wstring destination, bool exists, Handle held, std::wstring temp_path, Handle temp)
      : destination_(std::move(destination)),
        exists_(exists),
        held_(std::move(held)),
        temp_path_(std::move(temp_path)),
        temp_(std::move(temp)) {}

  ~Win32OutputFile() override {
    temp_.Close();
    if (!committed_) DeleteFileW(temp_path_.c_str());
    held_.Close();
  }

  bool Refused() const override { return refused_; }

  bool Write(std::string_view bytes, std::string* reason) override {
    while (!bytes.empty()) {
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
      DWORD written = 0;
      if (!WriteFile(temp_.get(), bytes.data(), chunk, &written, nullptr)) {
        *reason = Reason(GetLastError());
        return false;
      }
      if (written == 0) {
        *reason = Reason(ERROR_DISK_FULL);
        return false;
      }
      bytes.remove_prefix(written);
    }
    return true;
  }

  bool Commit(std::string* reason) override {
    if (!FlushFileBuffers(temp_.get())) {
      *reason = Reason(GetLastError());
      return false;
    }
    if (!SetDeleteOnClose(temp_.get(), false)) {
      *reason = Reason(GetLastError());
      return false;
    }
    if (!temp_.Close()) {
      *reason = Reason(GetLastError());
      return false;
    }
    held_.Close();
    refused_ = true;
    bool moved = false;
    if (exists_) {
      if (ReplaceFileW(destination_.c_str(), temp_path_.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                       nullptr)) {
        moved = true;
      } else {
        const DWORD error = GetLastError();
        if (error != ERROR_UNABLE_TO_MOVE_REPLACEMENT) {
          *reason = Reason(error);
          return false;
        }
      }
    }
    if (!moved &&
        !MoveFileExW(temp_path_.c_str(), destination_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      *reason = Reason(GetLastError());
      return false;
    }
    committed_ = true;
    refused_ = false;
    return true;
  }

 private:
  std::wstring destination_;
  bool exists_;
  Handle held_;
  std::wstring temp_path_;
  Handle temp_;
  bool committed_ = false;
  bool refused_ = false;
};

class Win32FolderHold final : public FolderHold {
 public:
  explicit Win32FolderHold(Handle mutex) : mutex_(std::move(mutex)) {}
  ~Win32FolderHold() override {
    if (mutex_.valid()) ReleaseMutex(mutex_.get());
  }

 private:
  Handle mutex_;
};

class CompareStream final : public InputStream {
 public:
  explicit CompareStream(Handle file) : file_(std::move(file)) {}
  long long Read(char* buffer, std::size_t size, std::string* reason) override {
    DWORD got = 0;
    if (!::ReadFile(file_.get(), buffer, static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30)), &got, nullptr)) {
      const DWORD error = GetLastError();
      if (error == ERROR_BROKEN_PIPE) return 0;
      *reason = Reason(error);
      return -1;
    }
    return got;
  }

 private:
  Handle file_;
};

// The name of the mutex that one run in folder holds: its full path, folded to one letter case.
std::wstring RunMutexName(const std::wstring& folder) {
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFullPathNameW(folder.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) {
      full = folder;
      break;
    }
    if (length < full.size()) {
      full.resize(length);
      break;
    }
    full.resize(length + 1);
  }
  while (!full.empty() && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
  CharUpperBuffW(full.data(), static_cast<DWORD>(full.size()));
  for (wchar_t& c : full) {
    if (c == L'\\') c = L'/';
  }
  const std::wstring prefix = L"Local\\mirelund-run:";
  if (prefix.size() + full.size() < MAX_PATH) return prefix + full;
  unsigned long long hash = 1469598103934665603ULL;
  for (wchar_t c : full) hash = (hash ^ static_cast<unsigned long long>(c)) * 1099511628211ULL;
  return prefix + L"#" + std::to_wstring(hash);
}

class Win32FileSystem final : public FileSystem {
 public:
  bool DirectoryExists(const std::string& path) override {
    DWORD attributes;
    return FollowedAttributes(Wide(path), &attributes) && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }

  bool FileExists(const std::string& path) override {
    DWORD attributes;
    return FollowedAttributes(Wide(path), &attributes) && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  }

  bool ReadFile(const std::string& path, std::string* contents, std::string* reason) override {
    Handle file(CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.valid()) {
      *reason = Reason(GetLastError());
      return false;
    }
    try {
      if (ReadWhole(file.get(), contents, reason)) return true;
    } catch (const std::bad_alloc&) {
      *reason = kNotEnoughMemoryReason;
    } catch (const std::length_error&) {
      *reason = kNotEnoughMemoryReason;
    }
    std::string().swap(*contents);
    return false;
  }

  std::unique_ptr<OutputFile> CreateOutput(const std::string& path, std::string* reason) override {
    std::wstring destination = Wide(path);
    Handle held(CreateFileW(destination.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES | DELETE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    const bool exists = held.valid();
    DWORD kept_attributes = FILE_ATTRIBUTE_NORMAL;
    if (!exists) {
      const DWORD error = GetLastError();
      if (error != ERROR_FILE_NOT_FOUND) {
        *reason = Reason(error);
        return nullptr;
      }
    } else {
      BY_HANDLE_FILE_INFORMATION info;
      if (!GetFileInformationByHandle(held.get(), &info)) {
        *reason = Reason(GetLastError());
        return nullptr;
      }
      if ((info.dwFileAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
        *reason = Reason(ERROR_ACCESS_DENIED);
        return nullptr;
      }
      constexpr DWORD kKept =
          FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
      if ((info.dwFileAttributes & kKept) != 0) kept_attributes = info.dwFileAttributes & kKept;
      const DWORD own = GetFileAttributesW(destination.c_str());
      if (own != INVALID_FILE_ATTRIBUTES && (own & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
          !FinalPath(held.get(), &destination)) {
        *reason = Reason(GetLastError());
        return nullptr;
      }
    }

    for (int attempt = 0;; ++attempt) {
      std::wstring temp_path = TempPath(destination);
      Handle temp(CreateFileW(temp_path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                              kept_attributes, nullptr));
      if (temp.valid()) {
        SetDeleteOnClose(temp.get(), true);
        return std::make_unique<Win32OutputFile>(std::move(destination), exists, std::move(held), std::move(temp_path),
                                                 std::move(temp));
      }
      const DWORD error = GetLastError();
      if ((error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) || attempt >= 100) {
        *reason = Reason(error);
        return nullptr;
      }
    }
  }

  std::unique_ptr<InputStream> OpenToCompare(const std::string& path, bool* missing, std::string* reason) override {
    Handle file(CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.valid()) {
      const DWORD error = GetLastError();
      *missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
      *reason = Reason(error);
      return nullptr;
    }
    *missing = false;
    return std::make_unique<CompareStream>(std::move(file));
  }

  std::unique_ptr<FolderHold> TryHoldFolder(const std::string& folder) override {
    Handle mutex(CreateMutexW(nullptr, FALSE, RunMutexName(Wide(folder)).c_str()));
    if (!mutex.get()) return std::make_unique<FolderHold>();
    const DWORD result = WaitForSingleObject(mutex.get(), 0);
    if (result == WAIT_TIMEOUT) return nullptr;
    if (result != WAIT_OBJECT_0 && result != WAIT_ABANDONED) return std::make_unique<FolderHold>();
    return std::make_unique<Win32FolderHold>(std::move(mutex));
  }

  std::string AbsolutePath(const std::string& path) override {
    const std::wstring wide = Wide(path);
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
      const DWORD length = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
      if (length == 0) return path;
      if (length < buffer.size()) return Narrow(std::wstring_view(buffer.data(), length));
      buffer.resize(length + 1);
    }
  }

 private:
  static bool ReadWhole(HANDLE file, std::string* contents, std::string* reason) {
    contents->clear();
    LARGE_INTEGER size;
    const bool sized = GetFileSizeEx(file, &size) && GetFileType(file) == FILE_TYPE_DISK;
    if (sized && static_cast<unsigned long long>(size.QuadPart) > kMaxTemplateBytes) {
      *reason = kFileTooLargeReason;
      return false;
    }
    if (sized && size.QuadPart > 0) contents->reserve(static_cast<std::size_t>(size.QuadPart));
    char chunk[1 << 16];
    for (;;) {
      DWORD got = 0;
      if (!::ReadFile(file, chunk, sizeof chunk, &got, nullptr)) {
        const DWORD error = GetLastError();
        if (error == ERROR_BROKEN_PIPE) break;
        *reason = Reason(error);
        return false;
      }
      if (got == 0) break;
      if (contents->size() + got > kMaxTemplateBytes) {
        *reason = kFileTooLargeReason;
        return false;
      }
      contents->append(chunk, got);
    }
    return true;
  }
};

}  // namespace

FileSystem& RealFileSystem() {
  static Win32FileSystem fs;
  return fs;
}

// Unfinished temporary files go with their last handle, so no signal needs handling here.
void PrepareProcessForWriting() {}

void AdviseLargeBuffer(void*, std::size_t) {}

}  // namespace mirelund
