/*
 * Converts text to UTF-16 character by character, and back by handing the units as bytes to
 * AppendUtf16AsUtf8.
 */
#include "engine/platform/windows_text.h"

#include "engine/code_page.h"

namespace mirelund {

std::wstring Wide(std::string_view utf8, wchar_t astral_as) {
  std::wstring out;
  // UTF-16 never takes more units than UTF-8 takes bytes, so one reservation is enough.
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    char32_t c = NextUtf8Char(utf8, &pos);
    const bool surrogate = c >= 0xD800 && c <= 0xDFFF;
    if (astral_as != 0 && (c >= 0x10000 || surrogate)) {
      out.push_back(astral_as);
    } else if (c >= 0x10000) {
      // U+1F600 leaves 0xF600 here, which gives the pair D83D DE00.
      c -= 0x10000;
      out.push_back(static_cast<wchar_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<wchar_t>(c));
    }
  }
  return out;
}

void AppendNarrow(const wchar_t* text, std::size_t length, std::string* out) {
  static_assert(sizeof(wchar_t) == 2, "UTF-16 wchar_t");
  // length counts units of two bytes, hence the doubling.
  AppendUtf16AsUtf8(std::string_view(reinterpret_cast<const char*>(text), length * 2), false, out);
}

std::string Narrow(std::wstring_view text) {
  std::string out;
  AppendNarrow(text.data(), text.size(), &out);
  return out;
}

}  // namespace mirelund
