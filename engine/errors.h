#ifndef MIRELUND_ENGINE_ERRORS_H_
#define MIRELUND_ENGINE_ERRORS_H_

#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

namespace mirelund {

// A failure that ends the whole run: a template that cannot be opened or decoded, or an output
// that cannot be created or completely written. what() is the message the user sees.
class GenerationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  // An error about a file that message does not name: the file's path, and the line (from 1)
  // where the fault is, or 0 when it is about the whole file.
  GenerationError(const std::string& message, std::string path, long long line)
      : std::runtime_error(message), path_(std::move(path)), line_(line) {}

  // The file the error is about when the message does not name it, or empty.
  const std::string& path() const { return path_; }
  // The line of path, from 1, or 0.
  long long line() const { return line_; }

 private:
  std::string path_;
  long long line_ = 0;
};

// "Cannot open file "{path}". {reason}" with path made absolute.
[[noreturn]] void ThrowCannotOpen(const std::string& absolute_path, const std::string& reason);

// "Cannot create file "{path}". {reason}" with path made absolute.
[[noreturn]] void ThrowCannotCreate(const std::string& absolute_path, const std::string& reason);

// The message of a template whose bytes do not decode after its byte-order mark.
inline constexpr const char kNoMappingMessage[] =
    "No mapping for the Unicode character exists in the target multi-byte code page";

// The message of an output whose bytes could not all be written.
inline constexpr const char kStreamWriteErrorMessage[] = "Stream write error";

// The reason given when memory ran out while a file was read or written.
inline constexpr const char kNotEnoughMemoryReason[] = "Not enough memory";

// The reason given for a template larger than the reader takes.
inline constexpr const char kFileTooLargeReason[] = "File too large";

// True when error is memory running out: std::bad_alloc, or std::length_error from a string or
// container asked to grow past what it can hold.
bool IsMemoryFailure(const std::exception& error);

// reason without its trailing blanks, line breaks and periods.
std::string TrimReason(std::string reason);

// The text the error display shows: message, with a period appended when the code of its
// last character is above the period's.
std::string DisplayText(const std::string& message);

}  // namespace mirelund

#endif  // MIRELUND_ENGINE_ERRORS_H_
