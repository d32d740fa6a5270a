/*
 * Pins how TemplateText splits, decodes and rejects template bytes. Tables of cases go through
 * Decode, with Windows-1252 for text without a mark, and the expected lines are always UTF-8. Read
 * is tried only on a file that does not exist.
 */
#include "engine/template_text.h"

#include <gtest/gtest.h>

#include "engine/errors.h"
#include "engine/testing/test_support.h"

namespace mirelund {
namespace {

using testing::TempDir;
using Lines = std::vector<std::string>;

// Lines copies each line, so the result outlives the temporary TemplateText.
Lines DecodeLines(std::string bytes) { return TemplateText::Decode(std::move(bytes), Windows1252()).Lines(); }

// Cases with a NUL give the string's length, because the constructor from a plain literal stops at
// the first NUL. The length includes the mark: 10 is two mark bytes and four UTF-16 units.
// Literals are split after some escapes because a hex escape takes in every hex digit that
// follows, as the "caf" after \xBF would be.
TEST(TemplateTextTest, SplitsLinesAtEveryKindOfBreak) {
  struct Case {
    const char* name;
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"empty", "", {}},
      {"only a break", "\r\n", {""}},
      {"LF", "a\nb\n", {"a", "b"}},
      {"CR", "a\rb\r", {"a", "b"}},
      {"CR LF", "a\r\nb\r\n", {"a", "b"}},
      {"LF CR is two breaks", "a\n\rb", {"a", "", "b"}},
      {"CR CR", "a\r\rb", {"a", "", "b"}},
      {"no final break", "a\r\nb", {"a", "b"}},
      {"empty lines kept", "\n\na\n", {"", "", "a"}},
      {"NUL stays in its line", std::string("a\0b\nc", 5), {std::string("a\0b", 3), "c"}},
      {"blanks kept", "  a  \n\t", {"  a  ", "\t"}},
      {"UTF-8 mark only", "\xEF\xBB\xBF", {}},
      {"UTF-16 LE mark only", "\xFF\xFE", {}},
      {"UTF-16 BE mark only", "\xFE\xFF", {}},
      {"UTF-8 lines", "\xEF\xBB\xBF" "caf\xC3\xA9\r\nb", {"caf\xC3\xA9", "b"}},
      {"a second UTF-8 mark is text", "\xEF\xBB\xBF\xEF\xBB\xBF", {"\xEF\xBB\xBF"}},
      {"UTF-16 LE lines", std::string("\xFF\xFE" "a\0\r\0\n\0\xE9\0", 10), {"a", "\u00E9"}},
      {"UTF-16 BE lines", std::string("\xFE\xFF\0a\0\n\0b", 8), {"a", "b"}},
      {"UTF-16 odd last byte ignored", std::string("\xFF\xFE" "a\0b", 5), {"a"}},
      {"ANSI high bytes", "\x80 \xE9", {"\u20AC \u00E9"}},
      {"short of a mark is ANSI", "\xEF\xBB", {"\u00EF\u00BB"}},
      {"lone FF is ANSI", "\xFF", {"\u00FF"}},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeLines(c.bytes), c.lines) << c.name;
}

TEST(TemplateTextTest, UndecodableTextAfterAMarkFailsNamingItsLine) {
  struct Case {
    const char* name;
    std::string bytes;
    long long line;
  } cases[] = {
      {"overlong", "\xEF\xBB\xBF" "a\xC0\xAF", 1},
      {"overlong lead C1", "\xEF\xBB\xBF\xC1\xBF", 1},
      {"encoded surrogate", "\xEF\xBB\xBF\xED\xA0\x80", 1},
      {"above U+10FFFF", "\xEF\xBB\xBF\xF4\x90\x80\x80", 1},
      {"truncated", "\xEF\xBB\xBF" "a\xE2\x82", 1},
      {"stray continuation", "\xEF\xBB\xBF\x80", 1},
      {"after CR LF, lone CR and lone LF", "\xEF\xBB\xBF" "a\r\nb\rc\nd\xC3\xA9\x80", 4},
      {"LF CR is two breaks", "\xEF\xBB\xBF" "a\n\r\x80", 3},
      {"after a valid letter beyond ASCII", "\xEF\xBB\xBF\xE6\x9D\xB1\r\n\r\n\xE6\x9D", 3},
      {"single byte after UTF-16 LE mark", "\xFF\xFE" "a", 1},
      {"single byte after UTF-16 BE mark", "\xFE\xFF" "a", 1},
  };
  for (const Case& c : cases) {
    try {
      // The error has to come from Decode itself; no line is asked for.
      TemplateText::Decode(c.bytes, Windows1252());
      // Reached only when nothing was thrown, which would otherwise pass unnoticed.
      ADD_FAILURE() << c.name << ": no error";
    } catch (const GenerationError& e) {
      EXPECT_STREQ(e.what(), "No mapping for the Unicode character exists in the target multi-byte code page")
          << c.name;
      EXPECT_EQ(e.line(), c.line) << c.name;
    }
  }
}

// Without a mark Decode stores the bytes raw and does not call the code page, so even bytes that
// are no valid UTF-8 pass with the UTF-8 page. The string starts with 00 01, which is no mark.
TEST(TemplateTextTest, AnsiTemplatesNeverFailToDecode) {
  std::string every_byte;
  for (int b = 0; b < 256; ++b) every_byte.push_back(static_cast<char>(b));
  EXPECT_NO_THROW(TemplateText::Decode(every_byte, Windows1252()));
  EXPECT_NO_THROW(TemplateText::Decode(every_byte, Utf8CodePage()));
}

TEST(TemplateTextTest, MissingFileCannotBeOpened) {
  TempDir dir;
  try {
    TemplateText::Read(RealFileSystem(), dir / "absent.xml", Windows1252());
    ADD_FAILURE() << "no error";
  } catch (const GenerationError& e) {
    // rfind from position 0 tests for a prefix; the reason that follows it is left open.
    EXPECT_EQ(std::string(e.what()).rfind("Cannot open file \"" + (dir / "absent.xml") + "\". ", 0), 0u) << e.what();
  }
}

}  // namespace
}  // namespace mirelund
