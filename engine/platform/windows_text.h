#ifndef MIRELUND_ENGINE_PLATFORM_WINDOWS_TEXT_H_
#define MIRELUND_ENGINE_PLATFORM_WINDOWS_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace mirelund {

// Windows only: engine text (UTF-8, lone surrogates allowed) to and from the UTF-16 of the system's calls.

// utf8 as UTF-16, a byte that starts no character as U+FFFD; with astral_as set, characters beyond
// the BMP and lone surrogates become that unit instead.
std::wstring Wide(std::string_view utf8, wchar_t astral_as = 0);

// Appends length UTF-16 units from text to *out as engine text; lone surrogates stay.
void AppendNarrow(const wchar_t* text, std::size_t length, std::string* out);

// text as engine text; lone surrogates stay.
std::string Narrow(std::wstring_view text);

}  // namespace mirelund

#endif  // MIRELUND_ENGINE_PLATFORM_WINDOWS_TEXT_H_
