/*
 * Works out the error box's title and turns exceptions into its text. Lowering and display come in
 * as functions and the separators as a parameter, so the logic itself needs no window system.
 */
#include "app/error_box.h"

#include <exception>

#include "engine/errors.h"

namespace mirelund {

std::u16string ApplicationTitle(std::u16string_view executable_path, std::u16string_view separators,
                                const std::function<std::u16string(std::u16string_view)>& lower) {
  std::u16string_view name = executable_path;
  const std::size_t folder_end = name.find_last_of(separators);
  if (folder_end != std::u16string_view::npos) name.remove_prefix(folder_end + 1);
  name = name.substr(0, name.find(u'.'));
  // An empty name must stop here, as substr(1) on it would throw.
  if (name.size() <= 1) return std::u16string(name);
  return std::u16string(name.substr(0, 1)) + lower(name.substr(1));
}

void ShowEscapingErrors(const std::function<void()>& action,
                        const std::function<void(const std::string& text)>& show) noexcept {
  std::string text;
  try {
    action();
    return;
  } catch (const std::exception& error) {
    text = DisplayText(error.what());
  } catch (...) {
    text = DisplayText("Unknown exception");
  }
  // The function is noexcept, so an exception leaving show would end the program; it is dropped
  // instead.
  try {
    show(text);
  } catch (...) {
  }
}

}  // namespace mirelund
