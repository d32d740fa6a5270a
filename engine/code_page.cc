/*
 * Converts text between byte encodings and the engine's UTF-8. Both code pages run their input
 * through ConvertNonAscii, which copies the ASCII runs that AsciiPrefix measures and leaves the
 * other characters to the page. Characters are read by two decoders of different strictness:
 * ValidUtf8Length accepts well-formed UTF-8 only, while NextUtf8Char lets lone surrogates through.
 * UTF-16 goes through Utf16Units, either measured first and written to a separate buffer, or
 * written over its own bytes until the text would catch up with the units still to be read.
 */
#include "engine/code_page.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "engine/platform/process.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace mirelund {

// Tests blocks for a set high bit and lets a narrower step find the exact byte. From 16 bytes up,
// the SSE2 branch returns the result itself; shorter text, or a build without SSE2, takes the
// loops after it.
std::size_t AsciiPrefix(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
#if defined(__SSE2__) || defined(_M_X64)
  if (n >= 16) {
    const auto load = [&](std::size_t at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at)); };
    // Stops at the first 32 bytes holding a non-ASCII byte without saying which it is; the 16-byte
    // loop below starts again from the same i.
    for (; i + 32 <= n; i += 32) {
      if (_mm_movemask_epi8(_mm_or_si128(load(i), load(i + 16))) != 0) break;
    }
    // Then 16 bytes at a time, the last 16 overlapping bytes already found ASCII.
    for (i = std::min(i, n - 16);; i = std::min(i + 16, n - 16)) {
      // Clamping i to n - 16 keeps each load inside the text. With n = 40, the loop above ends at
      // 32, i becomes 24, and the load covers bytes 24 to 39, so no byte-wise tail is needed.
      const int high = _mm_movemask_epi8(load(i));
      if (high != 0) return i + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(high)));
      if (i + 16 == n) return n;
    }
  }
#endif
  while (i + 8 <= n) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    // The mask picks the top bit of each of the eight bytes, so the test does not depend on byte
    // order; the loop below then finds the place.
    if (word & 0x8080808080808080ULL) break;
    i += 8;
  }
  while (i < n && static_cast<unsigned char>(text[i]) < 0x80) ++i;
  return i;
}

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Surrogates are not singled out and come out as three bytes. U+20AC takes the three-byte branch:
// 0xE0 | 2, 0x80 | 0x02, 0x80 | 0x2C, which is E2 82 AC.
void AppendUtf8(char32_t c, std::string* out) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Writes c as UTF-8 at out and returns its length, one to four bytes.
std::size_t EncodeUtf8(char32_t c, char* out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (c >> 18));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

// Appends text to *out, copying ASCII runs whole and handing every other byte position to
// convert, which appends its conversion and advances the position past what it used.
template <class Convert>
void ConvertNonAscii(std::string_view text, std::string* out, Convert&& convert) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t run = AsciiPrefix(text.substr(pos));
    out->append(text.data() + pos, run);
    pos += run;
    // convert sees a position that holds a byte from 0x80 up, and must advance it by at least one
    // or this loop would not end.
    if (pos < text.size()) convert(&pos);
  }
}

// Code points for bytes 0x80 to 0x9F, indexed by byte - 0x80. From 0xA0 up the code point equals
// the byte, so the table stops there.
constexpr std::array<char16_t, 32> kHigh1252 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

class Windows1252Page final : public CodePage {
 public:
  // Fills both directions from one loop so that they stay inverse. Byte 0x80 stores E2 82 AC in
  // decoded_[0] and maps 0x20AC back to 0x80. The 128 code points must stay distinct, or a later
  // byte would overwrite an earlier one in encoded_.
  Windows1252Page() {
    for (int b = 0x80; b < 0x100; ++b) {
      const char32_t c = b < 0xA0 ? kHigh1252[b - 0x80] : static_cast<char32_t>(b);
      AppendUtf8(c, &decoded_[b - 0x80]);
      encoded_[c] = static_cast<char>(b);
    }
  }

  int id() const override { return 1252; }

  bool IsByteTransparent() const override { return true; }

  void Decode(std::string_view bytes, std::string* out) const override {
    ConvertNonAscii(bytes, out, [&](std::size_t* pos) {
      // The subtraction cannot go below zero, because ASCII bytes never reach this callback.
      out->append(decoded_[static_cast<unsigned char>(bytes[(*pos)++]) - 0x80]);
    });
  }

  void Encode(std::string_view utf8, std::string* out) const override {
    ConvertNonAscii(utf8, out, [&](std::size_t* pos) {
      // Malformed input reads as U+FFFD, which has no entry in encoded_, so it becomes "?" just as
      // an unrepresentable character does.
      const auto found = encoded_.find(NextUtf8Char(utf8, pos));
      out->push_back(found == encoded_.end() ? '?' : found->second);
    });
  }

 private:
  // UTF-8 text of bytes 0x80 to 0xFF, indexed by byte - 0x80; ASCII needs no entry in either
  // member.
  std::array<std::string, 128> decoded_;
  std::unordered_map<char32_t, char> encoded_;
};

class Utf8Page final : public CodePage {
 public:
  int id() const override { return 65001; }

  void Decode(std::string_view bytes, std::string* out) const override {
    ConvertNonAscii(bytes, out, [&](std::size_t* pos) {
      const std::size_t length = ValidUtf8Length(bytes.substr(*pos));
      // Skips a single byte after a fault, so a valid character that begins at the next byte is
      // still found.
      if (length == 0) {
        AppendUtf8(kReplacement, out);
        ++*pos;
      } else {
        out->append(bytes.data() + *pos, length);
        *pos += length;
      }
    });
  }

  void Encode(std::string_view utf8, std::string* out) const override {
    ConvertNonAscii(utf8, out, [&](std::size_t* pos) {
      const std::size_t start = *pos;
      const char32_t c = NextUtf8Char(utf8, pos);
      // A lone surrogate is three bytes of engine text but not valid UTF-8, so the three become
      // one U+FFFD.
      if (c >= 0xD800 && c <= 0xDFFF) {
        AppendUtf8(kReplacement, out);
      } else {
        out->append(utf8.data() + start, *pos - start);
      }
    });
  }

  // Length of the valid UTF-8 character at the start of text (not ASCII), or 0.
  static std::size_t ValidUtf8Length(std::string_view text);
};

}  // namespace

// The text must not be empty, since the lead byte is read before the size is checked.
std::size_t Utf8Page::ValidUtf8Length(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length;
  // Range allowed for the second byte. E0 and F0 raise the lower end to shut out overlong forms,
  // ED lowers the upper end to shut out surrogates, and F4 lowers it to stop at U+10FFFF.
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if ((byte(k) & 0xC0) != 0x80) return 0;
  }
  return length;
}

// *pos must be below text.size(). Each failure path moves one byte, so callers that loop on *pos
// always make progress.
char32_t NextUtf8Char(std::string_view text, std::size_t* pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(*pos);
  if (lead < 0x80) {
    ++*pos;
    return lead;
  }
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || *pos + length > text.size()) {
    ++*pos;
    return kReplacement;
  }
  // Keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for two, three or four bytes. E2
  // 82 AC gives 2, then 0x82, then 0x20AC.
  char32_t c = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char next = byte(*pos + k);
    if ((next & 0xC0) != 0x80) {
      ++*pos;
      return kReplacement;
    }
    c = (c << 6) | (next & 0x3F);
  }
  // A lead of F4 can still go too far: F4 90 80 80 adds up to 0x110000.
  if (c > 0x10FFFF) {
    ++*pos;
    return kReplacement;
  }
  *pos += length;
  return c;
}

std::size_t ValidUtf8Prefix(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    pos += AsciiPrefix(text.substr(pos));
    // ValidUtf8Length reads a first byte, so an ASCII run that reaches the end has to leave here.
    if (pos == text.size()) break;
    const std::size_t length = Utf8Page::ValidUtf8Length(text.substr(pos));
    if (length == 0) return pos;
    pos += length;
  }
  return pos;
}

bool IsValidUtf8(std::string_view text) { return ValidUtf8Prefix(text) == text.size(); }

namespace {

// The UTF-16 units of some bytes, two bytes each (an odd last byte ignored), as engine text.
class Utf16Units {
 public:
  Utf16Units(const char* data, std::size_t size, bool big_endian)
      : data_(data), units_(size / 2), big_endian_(big_endian) {}

  std::size_t size() const { return units_; }

  // The length of the text.
  std::size_t Measure() const {
    std::size_t length = 0;
    for (std::size_t i = 0; i < units_; ++i) {
#if defined(__SSE2__) || defined(_M_X64)
      __m128i chunk;
      if (i + 8 <= units_ && EightAscii(i, &chunk)) {
        // The loop's own ++i supplies the eighth unit.
        length += 8;
        i += 7;
        continue;
      }
#endif
      const char16_t u = Unit(i);
      if (u < 0x80) {
        length += 1;
      } else if (u < 0x800) {
        length += 2;
      } else if (StartsPair(i, u)) {
        length += 4;
        ++i;
      } else {
        length += 3;
      }
    }
    return length;
  }

  // Writes the text at out, which lies room bytes before the units, for as long as it stays behind
  // the units not yet read: each unit is read before the bytes for it are written. Returns how many
  // units were converted and sets *written to the length of their text.
  std::size_t ConvertBehind(char* out, std::size_t room, std::size_t* written) const {
    // At each step the text ends no later than room + 2 * i bytes from out, which is where the
    // unread units begin.
    char* p = out;
    std::size_t i = 0;
    for (; i < units_; ++i) {
#if defined(__SSE2__) || defined(_M_X64)
      __m128i chunk;
      if (i + 8 <= units_ && EightAscii(i, &chunk)) {
        // A big-endian letter is loaded with its bytes swapped, 'a' as 0x6100, and must be shifted
        // to 0x0061 before packing.
        if (big_endian_) chunk = _mm_srli_epi16(chunk, 8);
        // No room check is needed: eight bytes of text replace sixteen bytes of units already
        // loaded, so the text only falls further behind.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(chunk, chunk));
        p += 8;
        i += 7;
        continue;
      }
#endif
      const char16_t u = Unit(i);
      std::size_t used = 1;
      char32_t c = u;
      if (StartsPair(i, u)) {
        // D83C DFB5 gives 0x10000 + (0x3C << 10) + 0x3B5 = 0x1F3B5.
        c = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (Unit(i + 1) - 0xDC00);
        used = 2;
      }
      char encoded[4];
      const std::size_t length = EncodeUtf8(c, encoded);
      // The text may reach the end of the units just read, but no further. With room 2, three-byte
      // letters end at 3 of 4 and 6 of 6; the third would need 9 of 8, so the loop stops with i
      // still on that unit.
      if (static_cast<std::size_t>(p - out) + length > room + 2 * (i + used)) break;
      std::memcpy(p, encoded, length);
      p += length;
      i += used - 1;
    }
    *written = static_cast<std::size_t>(p - out);
    return i;
  }

  // Writes the whole text at out, which must not overlap the units.
  void Convert(char* out) const {
    std::size_t written;
    // A room this large never stops the conversion, and a quarter of the maximum leaves space for
    // the sum in the check not to wrap.
    ConvertBehind(out, static_cast<std::size_t>(-1) / 4, &written);
  }

 private:
  char16_t Unit(std::size_t i) const {
    const auto a = static_cast<unsigned char>(data_[2 * i]);
    const auto b = static_cast<unsigned char>(data_[2 * i + 1]);
    return static_cast<char16_t>(big_endian_ ? (a << 8) | b : (b << 8) | a);
  }

  bool StartsPair(std::size_t i, char16_t u) const {
    return u >= 0xD800 && u <= 0xDBFF && i + 1 < units_ && Unit(i + 1) >= 0xDC00 && Unit(i + 1) <= 0xDFFF;
  }

#if defined(__SSE2__) || defined(_M_X64)
  // Needs i + 8 <= units_. The mask covers the bits an ASCII unit leaves clear, swapped for
  // big-endian units because the chunk is loaded as it lies; the caller does the shifting.
  bool EightAscii(std::size_t i, __m128i* chunk) const {
    const __m128i non_ascii =
        big_endian_ ? _mm_set1_epi16(static_cast<short>(0x80FF)) : _mm_set1_epi16(static_cast<short>(0xFF80));
    *chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data_ + 2 * i));
    const __m128i clear = _mm_cmpeq_epi16(_mm_and_si128(*chunk, non_ascii), _mm_setzero_si128());
    return _mm_movemask_epi8(clear) == 0xFFFF;
  }
#endif

  // Borrowed: the buffer must stay alive and in place while this object is used.
  const char* data_;
  std::size_t units_;
  bool big_endian_;
};

}  // namespace

void AppendUtf16AsUtf8(std::string_view bytes, bool big_endian, std::string* out) {
  const Utf16Units units(bytes.data(), bytes.size(), big_endian);
  const std::size_t start = out->size(), length = units.Measure();
  out->reserve(start + length);
  // Comes after reserve, which may move the buffer, and before resize writes to the new part.
  AdviseLargeBuffer(out->data() + start, out->capacity() - start);
  out->resize(start + length);
  units.Convert(out->data() + start);
}

std::string Utf16AsUtf8(std::string bytes, std::size_t start, bool big_endian) {
  const Utf16Units units(bytes.data() + start, bytes.size() - start, big_endian);
  std::size_t written;
  // Reads and overwrites the same buffer, with the start bytes in front as the initial room.
  const std::size_t converted = units.ConvertBehind(bytes.data(), start, &written);
  if (converted == units.size()) {
    bytes.resize(written);
    return bytes;
  }
  std::string text;
  // Byte offset of the first unit not converted. Pairs are converted in one step, so it never
  // falls between their halves.
  const std::size_t rest = start + 2 * converted;
  // Reserves the full length up front, so the append below does not have to move the text.
  text.reserve(written + Utf16Units(bytes.data() + rest, bytes.size() - rest, big_endian).Measure());
  text.assign(bytes.data(), written);
  AppendUtf16AsUtf8(std::string_view(bytes).substr(rest), big_endian, &text);
  return text;
}

// Built on the first call and kept until the program ends, so the reference can be held.
const CodePage& Windows1252() {
  static const Windows1252Page page;
  return page;
}

const CodePage& Utf8CodePage() {
  static const Utf8Page page;
  return page;
}

}  // namespace mirelund
