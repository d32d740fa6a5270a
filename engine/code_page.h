#ifndef MIRELUND_ENGINE_CODE_PAGE_H_
#define MIRELUND_ENGINE_CODE_PAGE_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace mirelund {

// A single- or multi-byte code page, converting to and from the engine's UTF-8 text.
// Engine text may carry lone UTF-16 surrogates (from UTF-16 templates) encoded as three bytes.
class CodePage {
 public:
  virtual ~CodePage() = default;

  // The Windows code page number, such as 1252 or 65001.
  virtual int id() const = 0;

  // Appends the UTF-8 form of bytes to *out. Never fails: every byte sequence decodes.
  virtual void Decode(std::string_view bytes, std::string* out) const = 0;

  // Appends utf8 encoded in this code page to *out; a character it cannot represent becomes
  // one "?". Never fails.
  virtual void Encode(std::string_view utf8, std::string* out) const = 0;

  // True when every byte is one character that encodes back to that byte, and ASCII bytes are
  // the ASCII characters: text in this code page copies to an output in it byte for byte.
  virtual bool IsByteTransparent() const { return false; }

  // True when files written in this code page begin with the UTF-8 byte-order mark.
  bool WritesByteOrderMark() const { return id() == 65001; }
};

// Windows-1252; its five unassigned bytes decode to U+0081, U+008D, U+008F, U+0090, U+009D and
// encode back to themselves, so every byte round-trips.
const CodePage& Windows1252();

// UTF-8 (65001): invalid input decodes to U+FFFD, lone surrogates encode as U+FFFD.
const CodePage& Utf8CodePage();

// The system's ANSI code page: Windows' own on Windows, Windows-1252 everywhere else.
const CodePage& SystemAnsiCodePage();

// Reads the character of engine text at *pos and moves *pos past it. A byte that starts no
// character up to U+10FFFF (lone surrogates included) gives U+FFFD and moves *pos one byte.
char32_t NextUtf8Char(std::string_view text, std::size_t* pos);

// Length of the ASCII run at the start of text: where its first byte from 0x80 up is, or text.size().
std::size_t AsciiPrefix(std::string_view text);

// True when text is well-formed UTF-8: no overlong form, surrogate, value above U+10FFFF,
// truncated sequence or stray continuation byte.
bool IsValidUtf8(std::string_view text);

// Length of the longest well-formed UTF-8 start of text: where the first fault is, or text.size().
std::size_t ValidUtf8Prefix(std::string_view text);

// Appends UTF-16 code units (two bytes each, an odd last byte ignored) as engine text;
// lone surrogates stay, as three-byte sequences.
void AppendUtf16AsUtf8(std::string_view bytes, bool big_endian, std::string* out);

// The UTF-16 units that follow start in bytes, as AppendUtf16AsUtf8 reads them, as engine text:
// written over the units themselves while it stays behind them (always, for text of Latin
// letters), in a new string from where it would overtake them.
std::string Utf16AsUtf8(std::string bytes, std::size_t start, bool big_endian);

}  // namespace mirelund

#endif  // MIRELUND_ENGINE_CODE_PAGE_H_
