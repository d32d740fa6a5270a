#include "engine/code_page.h"

#include <gtest/gtest.h>

#include <string>

namespace mirelund {
namespace {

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
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    const std::string text = Decode(Windows1252(), byte);
    EXPECT_EQ(Encode(Windows1252(), text), byte) << "byte " << b;
  }
}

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

TEST(Utf8CodePageTest, DecodingNeverFailsAndEncodingReplacesSurrogates) {
  EXPECT_EQ(Utf8CodePage().id(), 65001);
  EXPECT_TRUE(Utf8CodePage().WritesByteOrderMark());
  EXPECT_FALSE(Windows1252().WritesByteOrderMark());
  EXPECT_EQ(Decode(Utf8CodePage(), "ok \xC3\xA9"), "ok \xC3\xA9");
  EXPECT_EQ(Decode(Utf8CodePage(), "a\xFFz"), "a\uFFFDz");
  EXPECT_EQ(Decode(Utf8CodePage(), "\xED\xA0\x80"), "\uFFFD\uFFFD\uFFFD");
  EXPECT_EQ(Encode(Utf8CodePage(), "a\xED\xA0\x80z"), "a\uFFFDz");
  EXPECT_EQ(Encode(Utf8CodePage(), "\U0001F3B5"), "\U0001F3B5");
}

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
    for (std::size_t pos = 0; pos < c.text.size();) chars.push_back(NextUtf8Char(c.text, &pos));
    EXPECT_EQ(chars, c.chars) << c.name;
  }
}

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
      {"lone high", std::string("\x3C\xD8" "a\0", 4), false, "\xED\xA0\xBC" "a"},
      {"lone low", "\xB5\xDF", false, "\xED\xBE\xB5"},
      {"odd last byte ignored", std::string("a\0b", 3), false, "a"},
  };
  for (const Case& c : cases) {
    std::string out;
    AppendUtf16AsUtf8(c.bytes, c.big_endian, &out);
    EXPECT_EQ(out, c.utf8) << c.name;
  }
}

}  // namespace
}  // namespace mirelund
