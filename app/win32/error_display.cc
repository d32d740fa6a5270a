/*
 * Shows errors in a message box whose title is derived from the executable's path, using Windows
 * separators and the system's lowercasing.
 */
#include "app/win32/error_display.h"

#include "app/error_box.h"
#include "engine/platform/windows_text.h"

namespace mirelund {
namespace {

std::u16string Lower(std::u16string_view text) {
  std::wstring lowered(reinterpret_cast<const wchar_t*>(text.data()), text.size());
  if (!lowered.empty()) CharLowerBuffW(lowered.data(), static_cast<DWORD>(lowered.size()));
  return std::u16string(reinterpret_cast<const char16_t*>(lowered.data()), lowered.size());
}

}  // namespace

std::wstring ApplicationTitle() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // A length equal to the buffer size means the path was cut off, so the buffer doubles, from
    // 260 to 520, and the call repeats; a failure returns 0 and leaves the path empty.
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  const std::u16string title = ApplicationTitle(
      std::u16string_view(reinterpret_cast<const char16_t*>(path.data()), path.size()), u"\\/", &Lower);
  return std::wstring(reinterpret_cast<const wchar_t*>(title.data()), title.size());
}

void ShowError(HWND owner, const std::string& text) {
  MessageBoxW(owner, Wide(text).c_str(), ApplicationTitle().c_str(), MB_OK | MB_ICONERROR | MB_APPLMODAL);
}

}  // namespace mirelund
