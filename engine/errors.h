#ifndef MIRELUND_ENGINE_ERRORS_H_
#define MIRELUND_ENGINE_ERRORS_H_

#include <stdexcept>
#include <string>

namespace mirelund {

// A failure that ends the whole run: a template that cannot be opened or decoded, or an output
// that cannot be created or completely written. what() is the message the user sees.
class GenerationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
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

// reason without its trailing blanks, line breaks and periods.
std::string TrimReason(std::string reason);

// The text the error display shows: message, with a period appended when the code of its
// last character is above the period's.
std::string DisplayText(const std::string& message);

}  // namespace mirelund

#endif  // MIRELUND_ENGINE_ERRORS_H_
