#ifndef MIRELUND_ENGINE_PLATFORM_WINDOWS_PATHS_H_
#define MIRELUND_ENGINE_PLATFORM_WINDOWS_PATHS_H_

#include <string>
#include <string_view>

namespace mirelund {

// Windows only: the forms of a path that the file layer hands to the system.

// path made absolute against the current directory and lexically normal, as the system expands
// it, in a buffer sized by asking first. Empty, with the system's error set, when it cannot be.
std::wstring FullPathName(std::wstring_view path);

// path in the extended form that every open of the file layer uses, so that no length limit of
// 260 characters applies: a drive path "C:\..." becomes "\\?\C:\...", a share "\\server\share\..."
// becomes "\\?\UNC\server\share\...", and a relative or rooted path is made absolute first, since
// the extended form is taken as it stands. A path already extended, or a device ("\\.\..."), stays.
// Empty, with the system's error set, when the path cannot be expanded.
std::wstring ExtendedPath(std::wstring_view path);

// True when a and b are the same text apart from the letter case of the system's file names.
bool SamePathText(std::wstring_view a, std::wstring_view b);

}  // namespace mirelund

#endif  // MIRELUND_ENGINE_PLATFORM_WINDOWS_PATHS_H_
