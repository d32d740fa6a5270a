/*
 * Holds the fallback behaviour of the file system interface for platforms or test doubles that
 * don't override it, and the passing on of file waits to the hook.
 */
#include "engine/platform/file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace mirelund {
namespace {

class StringStream final : public InputStream {
 public:
  explicit StringStream(std::string bytes) : bytes_(std::move(bytes)) {}
  long long Read(char* buffer, std::size_t size, std::string*) override {
    // offset_ never passes the size, so the subtraction can't wrap; at the end n is 0, which tells
    // the reader to stop.
    const std::size_t n = std::min(size, bytes_.size() - offset_);
    std::memcpy(buffer, bytes_.data() + offset_, n);
    offset_ += n;
    return static_cast<long long>(n);
  }

 private:
  std::string bytes_;
  std::size_t offset_ = 0;
};

}  // namespace

std::unique_ptr<InputStream> FileSystem::OpenToCompare(const std::string& path, bool* missing, std::string* reason) {
  *missing = !FileExists(path) && !DirectoryExists(path);
  std::string bytes;
  // When nothing is there, *missing is the whole answer and *reason is left alone.
  if (*missing || !ReadFile(path, &bytes, reason)) return nullptr;
  return std::make_unique<StringStream>(std::move(bytes));
}

std::unique_ptr<InputStream> FileSystem::OpenEarlierOutput(const std::string&) { return nullptr; }

// An empty hold, not nullptr, which would mean that another run has the folder.
std::unique_ptr<FolderHold> FileSystem::TryHoldFolder(const std::string&) { return std::make_unique<FolderHold>(); }

void FileSystem::SetFileWaitHook(FileWaitHook hook) { file_wait_hook_ = std::move(hook); }

void FileSystem::TellWaitingForFile(const std::string& path) const {
  if (file_wait_hook_) file_wait_hook_(path);
}

}  // namespace mirelund
