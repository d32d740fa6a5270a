#ifndef MIRELUND_ENGINE_PLATFORM_FILE_SYSTEM_H_
#define MIRELUND_ENGINE_PLATFORM_FILE_SYSTEM_H_

#include <memory>
#include <string>
#include <string_view>

namespace mirelund {

// Paths are UTF-8 strings throughout; each platform converts at its own edge.
// Failing calls store the operating system's description of the failure in *reason,
// already trimmed of trailing blanks, line breaks and periods.

// The delimiter appended to folder texts and recognised at their end: "/" on POSIX, "\" on Windows.
extern const char kPathDelimiter;

// An output being written: nothing reaches the destination before Commit succeeds.
class OutputFile {
 public:
  // Abandons an uncommitted output: its temporary file is removed and the destination is untouched.
  virtual ~OutputFile() = default;

  // Appends bytes to the output. Returns false and sets *reason when not every byte was written.
  virtual bool Write(std::string_view bytes, std::string* reason) = 0;

  // Flushes the bytes to disk and puts them in place of the destination in one step.
  // Returns false and sets *reason on failure; the destination then keeps its earlier content.
  virtual bool Commit(std::string* reason) = 0;
};

// The file services the engine uses: one real implementation per platform.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // True when path names an existing directory, symbolic links followed.
  virtual bool DirectoryExists(const std::string& path) = 0;

  // True when path names an existing file that is not a directory, symbolic links followed.
  virtual bool FileExists(const std::string& path) = 0;

  // Reads the whole file into *contents while others may read it but not write it.
  // Fails, setting *reason, when it cannot be opened or another holder writes it.
  virtual bool ReadFile(const std::string& path, std::string* contents, std::string* reason) = 0;

  // Starts a replacement of the file at path, checked so that a destination that cannot be
  // written (read-only, a directory, locked, in a folder we may not write) fails here, before
  // any byte is written. Returns nullptr and sets *reason on failure.
  virtual std::unique_ptr<OutputFile> CreateOutput(const std::string& path, std::string* reason) = 0;

  // path made absolute against the current directory and lexically normal, as the OS expands it.
  virtual std::string AbsolutePath(const std::string& path) = 0;
};

// The file system of the machine we run on.
FileSystem& RealFileSystem();

}  // namespace mirelund

#endif  // MIRELUND_ENGINE_PLATFORM_FILE_SYSTEM_H_
