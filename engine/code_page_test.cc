/*
 * Checks the conversions through tables of named cases, where the name is printed on failure. The
 * code pages are run in both directions, then the two UTF-8 readers are given malformed input,
 * which one rejects and the other steps over. Many inputs sit on a boundary: the edges of the
 * surrogate ranges, the highest code point, or the block sizes of the vector loops. For UTF-16,
 * the in-place conversion has to give the same text as the one that writes to a separate buffer.
 */
#include "engine/code_page.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace mirelund {
namespace {

// The converters append to their output, so this helper and the next start from an empty string
// and return just the one result.
std::string Decode(const CodePage& page, std::string_view bytes) {
  std::string out;
  page.Decode(bytes, &out);
  return out;
}

std::string Encode(const CodePage& page, std::string_view text) {
  std::string out;
  page.Encode(text, &out);
  return out;
}

TEST(Windows1252Test, EveryByteRoundTrips) {
  // The counter is an int because an unsigned char would wrap to 0 before reaching 256.
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    const std::string text = Decode(Windows1252(), byte);
    EXPECT_EQ(Encode(Windows1252(), text), byte) << "byte " << b;
  }
}

// Expected text for the unassigned bytes is written out as UTF-8, C2 followed by the byte itself.
// The NUL row passes an explicit length, since a string built from a plain literal would end at
// the NUL.
TEST(Windows1252Test, DecodesToUnicode) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string utf8;
  } cases[] = {
      {"ascii", "plain <x/>", "plain <x/>"},
      {"euro", "\x80", "\u20AC"},
      {"unassigned 81", "\x81", "\xC2\x81"},
      {"unassigned 8D", "\x8D", "\xC2\x8D"},
      {"unassigned 8F", "\x8F", "\xC2\x8F"},
      {"unassigned 90", "\x90", "\xC2\x90"},
      {"unassigned 9D", "\x9D", "\xC2\x9D"},
      {"curly quotes", "\x93q\x94", "\u201Cq\u201D"},
      {"latin-1 range", "caf\xE9 \xFF", "caf\u00E9 \u00FF"},
      {"nul stays", std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(Windows1252(), c.bytes), c.utf8) << c.name;
}

// Bytes 0x80 to 0x9F as the published Windows-1252 mapping gives them; the five bytes it leaves
// unassigned stand for the C1 controls of the same value.
TEST(Windows1252Test, DecodesEveryByteFrom80To9F) {
  struct Case {
    unsigned char byte;
    const char* name;
    std::string utf8;
  } cases[] = {
      {0x80, "euro sign", "\u20AC"},
      {0x81, "unassigned", "\xC2\x81"},
      {0x82, "single low-9 quotation mark", "\u201A"},
      {0x83, "latin small letter f with hook", "\u0192"},
      {0x84, "double low-9 quotation mark", "\u201E"},
      {0x85, "horizontal ellipsis", "\u2026"},
      {0x86, "dagger", "\u2020"},
      {0x87, "double dagger", "\u2021"},
      {0x88, "modifier letter circumflex accent", "\u02C6"},
      {0x89, "per mille sign", "\u2030"},
      {0x8A, "latin capital letter s with caron", "\u0160"},
      {0x8B, "single left-pointing angle quotation mark", "\u2039"},
      {0x8C, "latin capital ligature oe", "\u0152"},
      {0x8D, "unassigned", "\xC2\x8D"},
      {0x8E, "latin capital letter z with caron", "\u017D"},
      {0x8F, "unassigned", "\xC2\x8F"},
      {0x90, "unassigned", "\xC2\x90"},
      {0x91, "left single quotation mark", "\u2018"},
      {0x92, "right single quotation mark", "\u2019"},
      {0x93, "left double quotation mark", "\u201C"},
      {0x94, "right double quotation mark", "\u201D"},
      {0x95, "bullet", "\u2022"},
      {0x96, "en dash", "\u2013"},
      {0x97, "em dash", "\u2014"},
      {0x98, "small tilde", "\u02DC"},
      {0x99, "trade mark sign", "\u2122"},
      {0x9A, "latin small letter s with caron", "\u0161"},
      {0x9B, "single right-pointing angle quotation mark", "\u203A"},
      {0x9C, "latin small ligature oe", "\u0153"},
      {0x9D, "unassigned", "\xC2\x9D"},
      {0x9E, "latin small letter z with caron", "\u017E"},
      {0x9F, "latin capital letter y with diaeresis", "\u0178"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // The rows must run upward from 0x80 without a gap. The assertion ends the test at the first
    // row out of place, as the rows after it would be shifted too.
    ASSERT_EQ(c.byte, 0x80 + i) << "the table skips a byte before " << c.name;
    const std::string byte(1, static_cast<char>(c.byte));
    // The cast to int makes the stream print a number; an unsigned char would come out as a
    // character.
    EXPECT_EQ(Decode(Windows1252(), byte), c.utf8) << std::hex << int{c.byte} << " " << c.name;
    EXPECT_EQ(Encode(Windows1252(), c.utf8), byte) << std::hex << int{c.byte} << " " << c.name;
  }
}

// The count of question marks shows how far the reader moves. A lone surrogate is read as one
// three-byte character and gives one mark, while F4 90 80 80 is refused at its lead byte and then
// at each byte left over, giving four. C2 80 is U+0080, which has no byte because 0x80 stands for
// the euro sign.
TEST(Windows1252Test, UnrepresentableCharactersBecomeOneQuestionMarkEach) {
  struct Case {
    const char* name;
    std::string utf8;
    std::string bytes;
  } cases[] = {
      {"cjk", "\u65E5\u672C", "??"},
      {"outside the BMP", "a\U0001F3B5b", "a?b"},
      {"lone surrogate", "a\xED\xA0\x80z", "a?z"},
      {"C1 control with no byte", "\xC2\x80", "?"},
      {"stray byte", "a\xFFz", "a?z"},
      {"bytes of a value above U+10FFFF, one each", "a\xF4\x90\x80\x80z", "a????z"},
      {"representable", "\u20AC\u0160\u00E9", "\x80\x8A\xE9"},
  };
  for (const Case& c : cases) EXPECT_EQ(Encode(Windows1252(), c.utf8), c.bytes) << c.name;
}

// ASCII runs are measured 32 and 16 bytes at a time, the last 16 overlapping: a letter at every
// place of texts of every length around those steps, and past the text's end some ASCII bytes
// and then other letters, which no measure may reach.
TEST(Windows1252Test, ALetterAtEveryPlaceAroundTheStepsOfTheAsciiRuns) {
  // Lengths up to 80 take in text below 16 bytes, which skips the vector code, and text with two
  // 32-byte steps and 16 bytes more.
  for (std::size_t length = 0; length <= 80; ++length) {
    // When place equals length no letter is put in, so the run has to end exactly at the end of
    // the text.
    for (std::size_t place = 0; place <= length; ++place) {
      std::string bytes(length, 'a'), utf8(length, 'a');
      if (place < length) {
        bytes[place] = '\xE9';
        utf8.replace(place, 1, "\u00E9");
      }
      // Varying the ASCII bytes beyond the end from 0 to 15 means a run that read too far would
      // come out too long by a different amount each time.
      for (std::size_t ascii_beyond = 0; ascii_beyond < 16; ++ascii_beyond) {
        SCOPED_TRACE("length " + std::to_string(length) + ", letter at " + std::to_string(place) + ", then " +
                     std::to_string(ascii_beyond) + " ASCII bytes");
        const std::string beyond(ascii_beyond, 'b');
        const std::string bytes_beyond = bytes + beyond + std::string(16, '\xE9');
        const std::string utf8_beyond = utf8 + beyond + "\u20AC\u20AC\u20AC\u20AC\u20AC\u20AC";
        // The view stops at the text's own size while the bytes beyond stay in the same string, so
        // reading them would show up as a different result and not as a crash.
        ASSERT_EQ(Decode(Windows1252(), std::string_view(bytes_beyond).substr(0, bytes.size())), utf8);
        ASSERT_EQ(Encode(Windows1252(), std::string_view(utf8_beyond).substr(0, utf8.size())), bytes);
        // The UTF-8 reader uses the same ASCII scan, and here it must accept the text to its last
        // byte.
        ASSERT_EQ(ValidUtf8Prefix(std::string_view(utf8_beyond).substr(0, utf8.size())), utf8.size());
      }
    }
  }
}

// The two directions treat a surrogate differently: decoding refuses ED A0 80 byte by byte and
// gives three U+FFFD, while encoding reads it as one character and gives one.
TEST(Utf8CodePageTest, DecodingNeverFailsAndEncodingReplacesSurrogates) {
  EXPECT_EQ(Decode(Utf8CodePage(), "ok \xC3\xA9"), "ok \xC3\xA9");
  EXPECT_EQ(Decode(Utf8CodePage(), "a\xFFz"), "a\uFFFDz");
  EXPECT_EQ(Decode(Utf8CodePage(), "\xED\xA0\x80"), "\uFFFD\uFFFD\uFFFD");
  EXPECT_EQ(Encode(Utf8CodePage(), "\U0001F3B5"), "\U0001F3B5");
  // The code page of a Windows whose ANSI code page is UTF-8: a lone surrogate from a UTF-16
  // template becomes U+FFFD, at both ends of either half's range.
  struct Case {
    // D7FF and E000 are the nearest code points outside the surrogate range, so they catch a
    // comparison that is off by one.
    const char* name;
    std::string utf8;
    std::string encoded;
  } cases[] = {
      {"D7FF stays", "a\xED\x9F\xBFz", "a\xED\x9F\xBFz"},
      {"lone high D800", "a\xED\xA0\x80z", "a\uFFFDz"},
      {"lone high DBFF", "a\xED\xAF\xBFz", "a\uFFFDz"},
      {"lone low DC00", "a\xED\xB0\x80z", "a\uFFFDz"},
      {"lone low DFFF", "a\xED\xBF\xBFz", "a\uFFFDz"},
      {"E000 stays", "a\xEE\x80\x80z", "a\xEE\x80\x80z"},
  };
  for (const Case& c : cases) EXPECT_EQ(Encode(Utf8CodePage(), c.utf8), c.encoded) << c.name;
}

// The two truncated rows fail at different checks: "ok" E2 82 has too few bytes left for its lead,
// while E2 82 z has enough but its third is no continuation byte. E0 80 AF, F0 80 80 AF, ED A0 80
// and F4 90 80 80 have well-shaped continuation bytes and fail on the range of the second byte
// alone.
TEST(Utf8ValidityTest, RejectsMalformedSequences) {
  struct Case {
    const char* name;
    std::string bytes;
    bool valid;
  } cases[] = {
      {"empty", "", true},
      {"ascii", "abc", true},
      {"two bytes", "\xC3\xA9", true},
      {"three bytes", "\xE2\x82\xAC", true},
      {"four bytes", "\xF0\x9F\x8E\xB5", true},
      {"highest", "\xF4\x8F\xBF\xBF", true},
      {"overlong two", "\xC0\xAF", false},
      {"overlong lead C1", "\xC1\xBF", false},
      {"overlong three", "\xE0\x80\xAF", false},
      {"overlong four", "\xF0\x80\x80\xAF", false},
      {"encoded surrogate", "\xED\xA0\x80", false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false},
      {"F5 lead", "\xF5\x80\x80\x80", false},
      {"truncated at end", "ok\xE2\x82", false},
      {"truncated before ascii", "\xE2\x82z", false},
      {"stray continuation", "a\x80", false},
      {"FE byte", "\xFE", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.name;
}

// Unlike the validity test above, encoded surrogates count as characters here. After a fault the
// reader moves one byte, so E2 82 z gives U+FFFD for E2, U+FFFD for the stray 82, and then z.
TEST(NextUtf8CharTest, ReadsOneCharacterOrOneByteThatStartsNone) {
  struct Case {
    const char* name;
    std::string text;
    std::u32string chars;
  } cases[] = {
      {"ascii and NUL", std::string("a\0", 2), {U'a', 0}},
      {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5", {0xE9, 0x20AC, 0x1F3B5}},
      {"highest", "\xF4\x8F\xBF\xBF", {0x10FFFF}},
      {"lone surrogates stay", "\xED\xA0\x80\xED\xBF\xBF", {0xD800, 0xDFFF}},
      {"above U+10FFFF", "\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
      {"F5 lead", "\xF5\x80", {0xFFFD, 0xFFFD}},
      {"stray continuation", "\x80z", {0xFFFD, U'z'}},
      {"truncated at end", "\xE2\x82", {0xFFFD, 0xFFFD}},
      {"broken by ascii", "\xE2\x82z", {0xFFFD, 0xFFFD, U'z'}},
  };
  for (const Case& c : cases) {
    std::u32string chars;
    // The loop has no step of its own: NextUtf8Char moves pos, and the loop ends only because it
    // moves at least one byte each time.
    for (std::size_t pos = 0; pos < c.text.size();) chars.push_back(NextUtf8Char(c.text, &pos));
    EXPECT_EQ(chars, c.chars) << c.name;
  }
}

// UTF-16 units: each ASCII letter of ascii, then one unit per byte of high_bytes with that byte
// as its high byte and 00 as its low one (4E gives U+4E00).
std::string Units(const std::string& ascii, const std::string& high_bytes, bool big_endian) {
  std::string units;
  // The braces build a string from a list of two characters, so the zero byte is kept as content.
  for (char c : ascii) units += big_endian ? std::string{'\0', c} : std::string{c, '\0'};
  for (char c : high_bytes) units += big_endian ? std::string{c, '\0'} : std::string{'\0', c};
  return units;
}

std::string Repeated(const std::string& text, int times) {
  std::string out;
  for (int k = 0; k < times; ++k) out += text;
  return out;
}

// Rows of sixteen letters, and of eight CJK units in a row, are long enough for the eight-unit
// vector step. U+4E00 has a zero low byte, so a mask meant for the other byte order would take
// those eight units for ASCII. In the lone high row the literal is split because the hex escape
// would otherwise take in the letter a.
TEST(Utf16Test, PairsCombineAndLoneSurrogatesStay) {
  struct Case {
    const char* name;
    std::string bytes;
    bool big_endian;
    std::string utf8;
  } cases[] = {
      {"ascii LE", std::string("a\0b\0", 4), false, "ab"},
      {"ascii BE", std::string("\0a\0b", 4), true, "ab"},
      {"e acute", std::string("\xE9\0", 2), false, "\u00E9"},
      {"pair", "\x3C\xD8\xB5\xDF", false, "\U0001F3B5"},
      {"highest pair", "\xFF\xDB\xFF\xDF", false, "\U0010FFFF"},
      {"lowest pair BE", std::string("\xD8\0\xDC\0", 4), true, "\U00010000"},
      {"lone high", std::string("\x3C\xD8" "a\0", 4), false, "\xED\xA0\xBC" "a"},
      {"lone low", "\xB5\xDF", false, "\xED\xBE\xB5"},
      {"odd last byte ignored", std::string("a\0b", 3), false, "a"},
      {"sixteen ASCII letters BE", Units(std::string(16, 'a'), "", true), true, std::string(16, 'a')},
      {"eight CJK units between ASCII letters BE", Units("a", std::string(8, '\x4E'), true) + Units("b", "", true),
       true, "a" + Repeated("\xE4\xB8\x80", 8) + "b"},
      {"eight CJK units between ASCII letters LE", Units("a", std::string(8, '\x4E'), false) + Units("b", "", false),
       false, "a" + Repeated("\xE4\xB8\x80", 8) + "b"},
  };
  for (const Case& c : cases) {
    std::string out;
    AppendUtf16AsUtf8(c.bytes, c.big_endian, &out);
    EXPECT_EQ(out, c.utf8) << c.name;
    // The two bytes in front are only room to write into. They are the same for the big-endian
    // rows, since the order comes from the argument and start skips them.
    EXPECT_EQ(Utf16AsUtf8("\xFF\xFE" + c.bytes, 2, c.big_endian), c.utf8) << c.name;
  }
}

TEST(Utf16Test, TextThatOvertakesItsUnitsStillComesOutWhole) {
  // A CJK letter takes two bytes as a unit and three as text, an ASCII letter two and one: the
  // mark's two bytes of room hold two CJK letters more than the ASCII letters before them, and
  // the text goes on in a string of its own where it would overtake its units.
  const auto units = [](int ascii, int cjk) {
    std::string le;
    for (int k = 0; k < ascii; ++k) le += std::string("a\0", 2);
    // U+6771 in little-endian order, three bytes as UTF-8.
    for (int k = 0; k < cjk; ++k) le += "\x71\x67";
    return le;
  };
  // The rows fall on both sides of the limit. Three letters after one ASCII letter just fit,
  // ending at byte 10 of 10. After sixteen ASCII letters there is room for eighteen CJK letters,
  // so the nineteenth of twenty moves to the new string, and the ASCII that follows is converted
  // there. The pair takes four bytes in both forms, so it fits even with the room used up, and the
  // letter after it does not.
  struct Case {
    const char* name;
    std::string units;
  } cases[] = {
      {"two CJK letters first", units(0, 2) + units(1, 0)},
      {"three CJK letters first", units(0, 3)},
      {"three after one ASCII letter", units(1, 3)},
      {"sixty after sixty-four", units(64, 60)},
      {"twenty after sixteen, then ASCII", units(16, 20) + units(40, 0)},
      {"a pair once the room is used", units(0, 2) + "\x3C\xD8\xB5\xDF" + units(0, 1)},
      {"an odd last byte after the text overtakes", units(0, 3) + "x"},
  };
  for (const Case& c : cases) {
    std::string expected;
    // The expected text comes from the conversion that measures first and writes elsewhere, so it
    // does not depend on where the in-place one stops.
    AppendUtf16AsUtf8(c.units, false, &expected);
    EXPECT_EQ(Utf16AsUtf8("\xFF\xFE" + c.units, 2, false), expected) << c.name;
  }
}

}  // namespace
}  // namespace mirelund
