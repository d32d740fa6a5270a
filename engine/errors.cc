/*
 * Builds the messages of failures that end a run, tells memory failures from other errors and
 * tidies the text shown to the user.
 */
#include "engine/errors.h"

#include <new>

namespace mirelund {

void ThrowCannotOpen(const std::string& absolute_path, const std::string& reason) {
  throw GenerationError("Cannot open file \"" + absolute_path + "\". " + reason);
}

void ThrowCannotCreate(const std::string& absolute_path, const std::string& reason) {
  throw GenerationError("Cannot create file \"" + absolute_path + "\". " + reason);
}

// Casting to the base class also accepts errors derived from it, such as
// std::bad_array_new_length.
bool IsMemoryFailure(const std::exception& error) {
  return dynamic_cast<const std::bad_alloc*>(&error) != nullptr ||
         dynamic_cast<const std::length_error*>(&error) != nullptr;
}

std::string TrimReason(std::string reason) {
  while (!reason.empty() && (reason.back() == ' ' || reason.back() == '\t' || reason.back() == '\r' ||
                             reason.back() == '\n' || reason.back() == '.')) {
    reason.pop_back();
  }
  return reason;
}

std::string DisplayText(const std::string& message) {
  // The unsigned comparison puts bytes from 0x80 up above the period, even where char is signed. A
  // closing quote (34) is below the period (46) and gets none.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + '.';
  return message;
}

}  // namespace mirelund
