/*
 * Expands paths with GetFullPathNameW and puts them in the extended form. ExtendedPath lets
 * prefixed paths through, sends the rest to FullPathName and picks a prefix from the shape of the
 * result.
 */
#include "engine/platform/windows_paths.h"

#include <windows.h>

namespace mirelund {

std::wstring FullPathName(std::wstring_view path) {
  const std::wstring given(path);
  if (given.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return {};
  }
  // Without a buffer the call returns the size with the terminating null, but on success the
  // length without it, so length < size means the text fitted. Otherwise the current directory may
  // have changed between calls, and the loop retries with the larger size.
  DWORD size = GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
  while (size != 0) {
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(given.c_str(), size, full.data(), nullptr);
    if (length == 0) break;
    if (length < size) {
      full.resize(length);
      return full;
    }
    size = length;
  }
  return {};
}

std::wstring ExtendedPath(std::wstring_view path) {
  const auto starts = [](std::wstring_view text, std::wstring_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
  };
  const auto delimiter = [](wchar_t c) { return c == L'\\' || c == L'/'; };
  if (starts(path, L"\\\\?\\") || starts(path, L"\\\\.\\") || starts(path, L"\\??\\")) return std::wstring(path);
  std::wstring full = FullPathName(path);
  if (full.empty()) return full;
  if (starts(full, L"\\\\?\\") || starts(full, L"\\\\.\\")) return full;
  if (full.size() >= 2 && delimiter(full[0]) && delimiter(full[1])) return L"\\\\?\\UNC\\" + full.substr(2);
  if (full.size() >= 3 && full[1] == L':' && delimiter(full[2])) return L"\\\\?\\" + full;
  return full;
}

bool SamePathText(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  // An empty view may have a null data pointer, which CompareStringOrdinal rejects.
  if (a.empty()) return true;
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

}  // namespace mirelund
