#include <windows.h>

#include <aclapi.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/errors.h"
#include "engine/paths.h"
#include "engine/platform/file_system.h"
#include "engine/platform/process.h"
#include "engine/platform/windows_paths.h"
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

// The path of the file an open handle names, its links resolved, in the extended form.
bool FinalPath(HANDLE handle, std::wstring* path) {
  DWORD size = GetFinalPathNameByHandleW(handle, nullptr, 0, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  while (size != 0) {
    std::wstring buffer(size, L'\0');
    const DWORD length = GetFinalPathNameByHandleW(handle, buffer.data(), size, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return false;
    if (length < size) {
      buffer.resize(length);
      *path = std::move(buffer);
      return true;
    }
    size = length;
  }
  return false;
}

// Marks an open file to go when its last handle closes, or takes the mark away.
bool SetDeleteOnClose(HANDLE file, bool on) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = on ? TRUE : FALSE;
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

std::wstring::size_type LastDelimiter(const std::wstring& path) { return path.find_last_of(L"\\/"); }

constexpr wchar_t kTempPrefix[] = L".mirelund-";
constexpr std::size_t kTempRandomLength = 6;

// True for a name of the form that only this program's unfinished outputs have.
bool IsTempName(std::wstring_view name) {
  const std::wstring_view prefix(kTempPrefix);
  if (name.size() != prefix.size() + kTempRandomLength || name.substr(0, prefix.size()) != prefix) return false;
  for (wchar_t c : name.substr(prefix.size())) {
    if (!((c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'))) return false;
  }
  return true;
}

std::wstring TempPath(const std::wstring& destination) {
  static constexpr wchar_t kAlphabet[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::atomic<unsigned long long> counter{0};
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  unsigned long long bits = static_cast<unsigned long long>(now.QuadPart) ^
                            (static_cast<unsigned long long>(GetCurrentProcessId()) << 40) ^
                            (counter.fetch_add(1) * 0x9E3779B97F4A7C15ULL);
  bits = (bits ^ (bits >> 31)) * 0xBF58476D1CE4E5B9ULL;
  bits ^= bits >> 29;
  const std::wstring::size_type cut = LastDelimiter(destination);
  std::wstring path = (cut == std::wstring::npos ? std::wstring() : destination.substr(0, cut + 1)) + kTempPrefix;
  for (std::size_t i = 0; i < kTempRandomLength; ++i) {
    path.push_back(kAlphabet[bits % 62]);
    bits /= 62;
  }
  return path;
}

using WaitingForFile = std::function<void(const std::string&)>;

// Growing delays between the tries of a step that another program's hold refuses: a virus
// scanner, indexer or sync client lets go within a few milliseconds, an editor's reload within
// a few hundred; about two seconds in all, the half-second mark told once.
constexpr DWORD kHeldRetryDelays[] = {1, 10, 50, 100, 250, 500, 1000};
constexpr DWORD kTellWaitingAfter = 400;

// True when error is what a hold by another program gives for target: a sharing or lock
// violation, or a refused access to something that is neither read-only nor a folder.
bool IsHeldError(DWORD error, const std::wstring& target) {
  if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return true;
  if (error != ERROR_ACCESS_DENIED) return false;
  const DWORD attributes = GetFileAttributesW(target.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) == 0;
}

// The tries of one step: Again() waits for the next try while another program holds the file.
class HeldRetry {
 public:
  HeldRetry(const WaitingForFile& told, std::string path) : told_(told), path_(std::move(path)) {}

  // After a try that failed with error on target: waits and returns true when another try is due.
  bool Again(DWORD error, const std::wstring& target) {
    if (next_ == std::size(kHeldRetryDelays) || !IsHeldError(error, target)) return false;
    if (!told_once_ && waited_ >= kTellWaitingAfter) {
      told_once_ = true;
      if (told_) told_(path_);
    }
    Sleep(kHeldRetryDelays[next_]);
    waited_ += kHeldRetryDelays[next_];
    ++next_;
    return true;
  }

 private:
  const WaitingForFile& told_;
  std::string path_;
  std::size_t next_ = 0;
  DWORD waited_ = 0;
  bool told_once_ = false;
};

// Opens path, trying again while another program holds it for a moment.
HANDLE OpenRetrying(HeldRetry* retry, const std::wstring& path, DWORD access, DWORD share, DWORD disposition,
                    DWORD flags) {
  for (;;) {
    const HANDLE handle = CreateFileW(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return handle;
    const DWORD error = GetLastError();
    if (!retry->Again(error, path)) {
      SetLastError(error);
      return INVALID_HANDLE_VALUE;
    }
  }
}

// The access-control list of an open file, to be given to the file that replaces it.
class KeptDacl {
 public:
  KeptDacl() = default;
  ~KeptDacl() {
    if (descriptor_ != nullptr) LocalFree(descriptor_);
  }
  KeptDacl(const KeptDacl&) = delete;
  KeptDacl& operator=(const KeptDacl&) = delete;

  // Reads the list of file; false, with the system's error, when it cannot be read.
  bool Read(HANDLE file) {
    const DWORD error = GetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl_,
                                        nullptr, &descriptor_);
    if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION) {  // a file system without lists
      dacl_ = nullptr;
      return true;
    }
    if (error != ERROR_SUCCESS) {
      SetLastError(error);
      return false;
    }
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    protected_ = GetSecurityDescriptorControl(descriptor_, &control, &revision) && (control & SE_DACL_PROTECTED) != 0;
    return true;
  }

  // Gives the list to file; false, with the system's error, when the system refuses.
  bool ApplyTo(HANDLE file) const {
    if (descriptor_ == nullptr || dacl_ == nullptr) return true;
    const SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION | (protected_ ? PROTECTED_DACL_SECURITY_INFORMATION
                                                                              : UNPROTECTED_DACL_SECURITY_INFORMATION);
    const DWORD error = SetSecurityInfo(file, SE_FILE_OBJECT, what, nullptr, nullptr, dacl_, nullptr);
    if (error != ERROR_SUCCESS) {
      SetLastError(error);
      return false;
    }
    return true;
  }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  PACL dacl_ = nullptr;
  bool protected_ = false;
};

// Renames the open file onto target in one step, replacing what is there. Takes the newest way
// the system offers; the last one closes the file first. Returns the system's error or
// ERROR_SUCCESS.
DWORD RenameOnto(Handle* file, const std::wstring& from, const std::wstring& target) {
  const std::size_t name_bytes = target.size() * sizeof(wchar_t);
  const std::size_t size = offsetof(FILE_RENAME_INFO, FileName) + name_bytes + sizeof(wchar_t);
  std::string storage(size, '\0');
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(storage.data());
  info->FileNameLength = static_cast<DWORD>(name_bytes);
  std::memcpy(info->FileName, target.data(), name_bytes);
  constexpr DWORD kReplaceIfExists = 0x1, kPosixSemantics = 0x2;              // FILE_RENAME_FLAG_*
  constexpr auto kRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);  // FileRenameInfoEx
  info->Flags = kReplaceIfExists | kPosixSemantics;
  if (SetFileInformationByHandle(file->get(), kRenameInfoEx, info, static_cast<DWORD>(size))) return ERROR_SUCCESS;
  DWORD error = GetLastError();
  const auto unsupported = [](DWORD e) {
    return e == ERROR_INVALID_PARAMETER || e == ERROR_NOT_SUPPORTED || e == ERROR_CALL_NOT_IMPLEMENTED ||
           e == ERROR_INVALID_FUNCTION;
  };
  if (!unsupported(error)) return error;
  info->Flags = 0;
  info->ReplaceIfExists = TRUE;
  if (SetFileInformationByHandle(file->get(), FileRenameInfo, info, static_cast<DWORD>(size))) return ERROR_SUCCESS;
  error = GetLastError();
  if (!unsupported(error)) return error;
  file->Close();
  if (MoveFileExW(from.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return ERROR_SUCCESS;
  }
  return GetLastError();
}

class Win32OutputFile final : public OutputFile {
 public:
  Win32OutputFile(std::string given, std::wstring target, Handle held, std::wstring temp_path, Handle temp,
                  const WaitingForFile& told)
      : given_(std::move(given)),
        target_(std::move(target)),
        held_(std::move(held)),
        temp_path_(std::move(temp_path)),
        temp_(std::move(temp)),
        told_(told) {}

  ~Win32OutputFile() override {
    if (committed_ || temp_.valid()) return;  // an open new file goes with its handle
    const WaitingForFile nobody;
    HeldRetry retry(nobody, given_);
    while (!DeleteFileW(temp_path_.c_str()) && retry.Again(GetLastError(), temp_path_)) {
    }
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
    held_.Close();
    refused_ = true;
    HeldRetry retry(told_, given_);
    DWORD error;
    for (;;) {
      if (!SetDeleteOnClose(temp_.get(), false)) {
        *reason = Reason(GetLastError());
        return false;
      }
      error = RenameOnto(&temp_, temp_path_, target_);
      if (error == ERROR_SUCCESS) break;
      if (temp_.valid()) SetDeleteOnClose(temp_.get(), true);
      if (!temp_.valid() || !retry.Again(error, target_)) break;
    }
    if (error != ERROR_SUCCESS && temp_.valid() && IsHeldError(error, target_)) {
      Handle target(CreateFileW(target_.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
      std::string earlier;
      if (target.valid() && ReadUpTo(target.get(), kMaxKeptInPlace, &earlier)) {
        refused_ = false;
        const DWORD failed = RewriteInPlace(target.get());
        if (failed != ERROR_SUCCESS) {
          PutBack(target.get(), earlier);
          *reason = Reason(failed);
          return false;
        }
        if (!target.Close()) {
          *reason = Reason(GetLastError());
          return false;
        }
        error = ERROR_SUCCESS;
      }
    }
    if (error != ERROR_SUCCESS) {
      *reason = Reason(error);
      return false;
    }
    if (temp_.valid() && !temp_.Close()) {
      *reason = Reason(GetLastError());
      return false;
    }
    committed_ = true;
    refused_ = false;
    return true;
  }

 private:
  // The earlier bytes of a target rewritten in place are kept in memory, up to this size, and put
  // back when a write fails; a larger target is not rewritten in place.
  static constexpr std::size_t kMaxKeptInPlace = std::size_t{64} << 20;

  // Reads the whole file into *bytes; false when it cannot be read or holds more than limit bytes.
  static bool ReadUpTo(HANDLE file, std::size_t limit, std::string* bytes) {
    std::string chunk(1 << 16, '\0');
    for (DWORD got; ::ReadFile(file, chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr);) {
      if (got == 0) return true;
      if (bytes->size() + got > limit) return false;
      bytes->append(chunk.data(), got);
    }
    return false;
  }

  static void PutBack(HANDLE file, const std::string& earlier) {
    LARGE_INTEGER start{};
    DWORD written = 0;
    if (SetFilePointerEx(file, start, nullptr, FILE_BEGIN) &&
        WriteFile(file, earlier.data(), static_cast<DWORD>(earlier.size()), &written, nullptr)) {
      SetEndOfFile(file);
      FlushFileBuffers(file);
    }
  }

  // Writes the finished bytes over the open target itself, for a target that other programs keep
  // open while letting others write it (a viewer, an editor): no rename can replace it then.
  // Returns the system's error of a failed step, or ERROR_SUCCESS.
  DWORD RewriteInPlace(HANDLE target) {
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(temp_.get(), start, nullptr, FILE_BEGIN) ||
        !SetFilePointerEx(target, start, nullptr, FILE_BEGIN)) {
      return GetLastError();
    }
    std::string chunk(1 << 16, '\0');
    for (;;) {
      DWORD got = 0;
      if (!::ReadFile(temp_.get(), chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr)) {
        return GetLastError();
      }
      if (got == 0) break;
      DWORD written = 0;
      if (!WriteFile(target, chunk.data(), got, &written, nullptr)) return GetLastError();
      if (written != got) return ERROR_DISK_FULL;
    }
    if (!SetEndOfFile(target) || !FlushFileBuffers(target)) return GetLastError();
    return ERROR_SUCCESS;
  }

  std::string given_;
  std::wstring target_;
  Handle held_;
  std::wstring temp_path_;
  Handle temp_;
  const WaitingForFile& told_;
  bool committed_ = false;
  bool refused_ = false;
};

// Removes what killed runs left in folder: files named as this program's unfinished outputs.
// A file still open in a live run is not shared for deletion, so it stays.
void RemoveStaleTemporaries(const std::wstring& folder) {
  std::wstring base = folder;
  if (!base.empty() && base.back() != L'\\' && base.back() != L'/') base.push_back(L'\\');
  WIN32_FIND_DATAW found;
  const HANDLE search =
      FindFirstFileExW((base + kTempPrefix + L"*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
        IsTempName(found.cFileName)) {
      DeleteFileW((base + found.cFileName).c_str());
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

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

std::wstring Hex(const unsigned char* bytes, std::size_t size) {
  static constexpr wchar_t kDigits[] = L"0123456789abcdef";
  std::wstring text;
  for (std::size_t i = size; i-- > 0;) {
    text.push_back(kDigits[bytes[i] >> 4]);
    text.push_back(kDigits[bytes[i] & 15]);
  }
  return text;
}

// The name of the mutex that one run in folder holds: the folder's volume and file number, so
// that every way of naming the folder (relative, another drive letter, a short name, the
// extended form, a link) meets the same mutex. Where the folder cannot be opened, its full path
// folded to one letter case.
std::wstring RunMutexName(const std::wstring& folder) {
  const std::wstring prefix = L"Local\\mirelund-run:";
  Handle opened(CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (opened.valid()) {
    FILE_ID_INFO id{};
    if (GetFileInformationByHandleEx(opened.get(), FileIdInfo, &id, sizeof id)) {
      const auto* volume = reinterpret_cast<const unsigned char*>(&id.VolumeSerialNumber);
      return prefix + Hex(volume, sizeof id.VolumeSerialNumber) + L"-" +
             Hex(id.FileId.Identifier, sizeof id.FileId.Identifier);
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(opened.get(), &info)) {
      const unsigned long long index =
          (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
      return prefix +
             Hex(reinterpret_cast<const unsigned char*>(&info.dwVolumeSerialNumber), sizeof info.dwVolumeSerialNumber) +
             L"-" + Hex(reinterpret_cast<const unsigned char*>(&index), sizeof index);
    }
  }
  std::wstring full = FullPathName(folder);
  if (full.empty()) full = folder;
  while (!full.empty() && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
  CharUpperBuffW(full.data(), static_cast<DWORD>(full.size()));
  unsigned long long hash = 1469598103934665603ULL;
  for (wchar_t c : full) hash = (hash ^ static_cast<unsigned long long>(c == L'/' ? L'\\' : c)) * 1099511628211ULL;
  return prefix + L"#" + Hex(reinterpret_cast<const unsigned char*>(&hash), sizeof hash);
}

class Win32FileSystem final : public FileSystem {
 public:
  bool DirectoryExists(const std::string& path) override {
    DWORD attributes;
    return FollowedAttributes(ExtendedPath(Wide(path)), &attributes) && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }

  bool FileExists(const std::string& path) override {
    DWORD attributes;
    return FollowedAttributes(ExtendedPath(Wide(path)), &attributes) && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  }

  bool ReadFile(const std::string& path, std::string* contents, std::string* reason) override {
    const std::wstring extended = ExtendedPath(Wide(path));
    if (extended.empty()) {
      *reason = Reason(GetLastError());
      return false;
    }
    HeldRetry retry(waiting_for_file_, path);
    Handle file(OpenRetrying(&retry, extended, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN));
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

  std::unique_ptr<InputStream> OpenEarlierOutput(const std::string& path) override {
    const std::wstring extended = ExtendedPath(Wide(path));
    if (extended.empty()) return nullptr;
    Handle file(CreateFileW(extended.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (!file.valid() || GetFileType(file.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(file.get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return nullptr;
    }
    return std::make_unique<CompareStream>(std::move(file));
  }

  std::unique_ptr<OutputFile> CreateOutput(const std::string& path, std::string* reason) override {
    std::wstring target = ExtendedPath(Wide(path));
    if (target.empty()) {
      *reason = Reason(GetLastError());
      return nullptr;
    }
    // The earlier file stays readable, renamable and deletable for others while we write; only
    // writers are kept out.
    HeldRetry retry(waiting_for_file_, path);
    Handle held(OpenRetrying(&retry, target, GENERIC_READ | READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_DELETE,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
    DWORD kept_attributes = FILE_ATTRIBUTE_NORMAL;
    KeptDacl dacl;
    if (!held.valid()) {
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
      if (!dacl.Read(held.get())) {
        *reason = Reason(GetLastError());
        return nullptr;
      }
      // A link, junction or host symbolic link: the file it leads to is replaced, beside itself.
      // Some systems cannot name a long final path; a file that is no link keeps its own path then.
      std::wstring final_path;
      if (FinalPath(held.get(), &final_path)) {
        if (!SamePathText(final_path, target)) target = std::move(final_path);
      } else {
        const DWORD error = GetLastError();
        const DWORD own = GetFileAttributesW(target.c_str());
        if (own == INVALID_FILE_ATTRIBUTES || (own & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
          *reason = Reason(error);
          return nullptr;
        }
      }
    }

    for (int attempt = 0;; ++attempt) {
      std::wstring temp_path = TempPath(target);
      // Shared for reading only, so that a comparison may read it once it is the output, and
      // nobody may remove it while it is being written.
      Handle temp(CreateFileW(temp_path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE | WRITE_DAC, FILE_SHARE_READ,
                              nullptr, CREATE_NEW, kept_attributes, nullptr));
      if (temp.valid()) {
        if (!SetDeleteOnClose(temp.get(), true)) {
          *reason = Reason(GetLastError());
          temp.Close();
          DeleteFileW(temp_path.c_str());
          return nullptr;
        }
        if (!dacl.ApplyTo(temp.get())) {
          *reason = Reason(GetLastError());
          return nullptr;
        }
        return std::make_unique<Win32OutputFile>(path, std::move(target), std::move(held), std::move(temp_path),
                                                 std::move(temp), waiting_for_file_);
      }
      const DWORD error = GetLastError();
      if ((error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) || attempt >= 100) {
        *reason = Reason(error);
        return nullptr;
      }
    }
  }

  std::unique_ptr<InputStream> OpenToCompare(const std::string& path, bool* missing, std::string* reason) override {
    HeldRetry retry(waiting_for_file_, path);
    Handle file(OpenRetrying(&retry, ExtendedPath(Wide(path)), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN));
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
    const std::wstring extended = ExtendedPath(Wide(folder));
    Handle mutex(CreateMutexW(nullptr, FALSE, RunMutexName(extended).c_str()));
    if (!mutex.get()) return std::make_unique<FolderHold>();
    const DWORD result = WaitForSingleObject(mutex.get(), 0);
    if (result == WAIT_TIMEOUT) return nullptr;
    if (result != WAIT_OBJECT_0 && result != WAIT_ABANDONED) return std::make_unique<FolderHold>();
    RemoveStaleTemporaries(extended);
    return std::make_unique<Win32FolderHold>(std::move(mutex));
  }

  std::string AbsolutePath(const std::string& path) override {
    const std::wstring full = FullPathName(Wide(path));
    return full.empty() ? path : Narrow(full);
  }

 private:
  const WaitingForFile waiting_for_file_ = [this](const std::string& path) { TellWaitingForFile(path); };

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
