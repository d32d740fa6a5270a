#ifndef MIRELUND_ENGINE_PLATFORM_FILE_SYSTEM_H_
#define MIRELUND_ENGINE_PLATFORM_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace mirelund {

// Paths are UTF-8 strings throughout; each platform converts at its own edge.
// Failing calls store the operating system's description of the failure in *reason,
// already trimmed of trailing blanks, line breaks and periods.

// The largest template read: the log counts template lines in 32 bits.
inline constexpr std::uint64_t kMaxTemplateBytes = std::uint64_t{1} << 31;

// An output being written. A regular destination keeps its earlier content until Commit
// succeeds; a device or pipe receives the bytes as they are written.
class OutputFile {
 public:
  // Abandons an uncommitted output: nothing of it is left and a regular destination is as it was.
  virtual ~OutputFile() = default;

  // Appends bytes to the output. Returns false and sets *reason when not every byte was written.
  virtual bool Write(std::string_view bytes, std::string* reason) = 0;

  // Flushes the bytes to disk and puts them in place of the destination in one step.
  // Returns false and sets *reason on failure; a regular destination then keeps its earlier content.
  virtual bool Commit(std::string* reason) = 0;

  // True after a failed Commit whose bytes were all on disk but could not take the destination's
  // place (a refused rename).
  virtual bool Refused() const { return false; }

  // After a Commit: the backup of the destination's earlier bytes that a run stopped by force had
  // left, which this write made needless and removed; empty when there was none.
  virtual std::string StaleBackup() const { return {}; }
};

// A file read piece by piece, sharing it with everyone and locking nothing.
class InputStream {
 public:
  virtual ~InputStream() = default;
  // Reads up to size bytes into buffer; returns how many (0 at the end), or -1 and sets *reason.
  virtual long long Read(char* buffer, std::size_t size, std::string* reason) = 0;

  // The file's length when it was opened, if the stream knows it; reads may still find another.
  virtual std::optional<std::uint64_t> Length() const { return std::nullopt; }
};

// One run's hold on its folder: while it lives no other run in that folder proceeds.
// Destroying it flushes to disk the folder entries the run changed.
class FolderHold {
 public:
  virtual ~FolderHold() = default;
};

// Hears the path of a file that another program holds while a step waits for it.
using FileWaitHook = std::function<void(const std::string& path)>;

// The file services the engine uses: one real implementation per platform.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // True when path names an existing directory, symbolic links followed.
  virtual bool DirectoryExists(const std::string& path) = 0;

  // True when path names an existing file that is not a directory, symbolic links followed, and
  // also when it cannot be checked (no search permission on the way, too long, a loop): then only
  // opening it tells why. False when nothing is there or it is a directory.
  virtual bool FileExists(const std::string& path) = 0;

  // Reads the whole file into *contents while others may read it but not write it, waiting for
  // a pipe or device to end. Fails, setting *reason, when it cannot be opened, another holder
  // writes it, or it holds more than kMaxTemplateBytes.
  virtual bool ReadFile(const std::string& path, std::string* contents, std::string* reason) = 0;

  // Opens the file at path for a comparison that no writer notices. Returns nullptr and sets
  // *reason when it cannot be read (a directory among others); *missing tells that nothing is there.
  // The default reads the whole file through ReadFile.
  virtual std::unique_ptr<InputStream> OpenToCompare(const std::string& path, bool* missing, std::string* reason);

  // Opens the regular file at path (symbolic links followed) so that an output about to be written
  // there can first be compared with it, and left untouched when it holds exactly the same bytes.
  // Returns nullptr when nothing is there, it is not a regular file or it cannot be read: the
  // output is then written whatever is there. The default opens nothing.
  virtual std::unique_ptr<InputStream> OpenEarlierOutput(const std::string& path);

  // Starts writing the file at path, checked so that a destination that cannot be written
  // (read-only, a directory, locked, a looping link, nowhere to put it) fails here, before any
  // byte is written. Returns nullptr and sets *reason on failure.
  virtual std::unique_ptr<OutputFile> CreateOutput(const std::string& path, std::string* reason) = 0;

  // Holds folder for one run, without waiting: nullptr while another run holds it. A folder that
  // cannot be held at all is used without a hold. The default holds nothing.
  virtual std::unique_ptr<FolderHold> TryHoldFolder(const std::string& folder);

  // While set, hook hears once per file when a step has waited about half a second for a file that
  // another program holds (the step then goes on trying for a while). A run sets it for its length;
  // an empty hook unsets it. A file system that forwards to another forwards this too.
  virtual void SetFileWaitHook(FileWaitHook hook);

  // path made absolute against the current directory and lexically normal, as the OS expands it.
  virtual std::string AbsolutePath(const std::string& path) = 0;

 protected:
  // Tells the hook, if one is set, that the file at path keeps a step waiting.
  void TellWaitingForFile(const std::string& path) const;

 private:
  FileWaitHook file_wait_hook_;
};

// A file system that hands every call to another, so that a subclass changes only the calls it
// overrides (a comparing check, a test's fault).
class ForwardingFileSystem : public FileSystem {
 public:
  explicit ForwardingFileSystem(FileSystem& target) : target_(target) {}

  // The file system the calls go to.
  FileSystem& target() const { return target_; }

  bool DirectoryExists(const std::string& path) override { return target_.DirectoryExists(path); }
  bool FileExists(const std::string& path) override { return target_.FileExists(path); }
  bool ReadFile(const std::string& path, std::string* contents, std::string* reason) override {
    return target_.ReadFile(path, contents, reason);
  }
  std::unique_ptr<InputStream> OpenToCompare(const std::string& path, bool* missing, std::string* reason) override {
    return target_.OpenToCompare(path, missing, reason);
  }
  std::unique_ptr<InputStream> OpenEarlierOutput(const std::string& path) override {
    return target_.OpenEarlierOutput(path);
  }
  std::unique_ptr<OutputFile> CreateOutput(const std::string& path, std::string* reason) override {
    return target_.CreateOutput(path, reason);
  }
  std::unique_ptr<FolderHold> TryHoldFolder(const std::string& folder) override {
    return target_.TryHoldFolder(folder);
  }
  void SetFileWaitHook(FileWaitHook hook) override { target_.SetFileWaitHook(std::move(hook)); }
  std::string AbsolutePath(const std::string& path) override { return target_.AbsolutePath(path); }

 private:
  FileSystem& target_;
};

// The file system of the machine we run on.
FileSystem& RealFileSystem();

}  // namespace mirelund

#endif  // MIRELUND_ENGINE_PLATFORM_FILE_SYSTEM_H_
