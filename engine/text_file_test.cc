/*
 * Checks both directions of the text path: byte strings go through TemplateText::Decode and come
 * back as lines or as an error with a line number, and lines go through OutputWriter or
 * WriteTextFile and are read back as bytes from a temporary folder. The table tests walk their
 * cases in one loop and put the case name in the failure text. An uncommitted writer has to leave
 * the destination alone, so tests that look at a new output reach Commit, directly or through
 * WriteTextFile.
 */
#include "engine/text_file.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "engine/errors.h"
#include "engine/testing/test_support.h"

namespace mirelund {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;
using Lines = std::vector<std::string>;

// Bytes without a byte-order mark are read as Windows-1252 here. Lines() copies, so the result
// outlives the temporary TemplateText.
Lines DecodeLines(std::string bytes) { return TemplateText::Decode(std::move(bytes), Windows1252()).Lines(); }

// An LF ends its break at once, while a CR also takes an LF that follows: "a\n\rb" holds two
// breaks and gives a, an empty line and b. A final break opens no further line.
TEST(TemplateTextTest, SplitsLinesAtEveryKindOfBreak) {
  struct Case {
    const char* name;
    // Cases with NULs pass a length, since a plain literal would stop at the first one: UTF-16 LE
    // passes 10, a two-byte mark and four two-byte units. Literals are split where a hex digit
    // would otherwise join the escape before it.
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
      TemplateText::Decode(c.bytes, Windows1252());
      // Records the failure without throwing, so the remaining cases still run.
      ADD_FAILURE() << c.name << ": no error";
    } catch (const GenerationError& e) {
      EXPECT_STREQ(e.what(), "No mapping for the Unicode character exists in the target multi-byte code page")
          << c.name;
      EXPECT_EQ(e.line(), c.line) << c.name;
    }
  }
}

// The count is by character, not by byte: the four bytes of the emoji count once, and a "?"
// already in the line counts as nothing lost.
TEST(OutputWriterTest, CountsTheCharactersOfALineWrittenAsQuestionMarks) {
  struct Case {
    const char* name;
    std::string line;
    std::size_t in_1252, in_utf8;
  } cases[] = {
      {"ASCII", "plain ? text", 0, 0},
      {"every letter in Windows-1252", "Caf\xC3\xA9 \xE2\x82\xAC", 0, 0},
      {"two CJK letters", "\xE6\x9D\xB1\xE4\xBA\xAC Caf\xC3\xA9", 2, 0},
      {"question marks of the template are not counted", "?\xE6\x9D\xB1?", 1, 0},
      {"an emoji is one character", "\xF0\x9F\x8E\xB5", 1, 0},
  };
  for (const Case& c : cases) {
    for (const auto& [page, expected] : {std::pair{&Windows1252(), c.in_1252}, std::pair{&Utf8CodePage(), c.in_utf8}}) {
      // The writer is not committed; the count comes from WriteLine alone.
      TempDir dir;
      OutputWriter writer(RealFileSystem(), dir / "out.xml", *page);
      EXPECT_EQ(writer.WriteLine(c.line), expected) << c.name << " in " << page->id();
    }
  }
}

// The string begins with byte 0, so no mark is recognised and even the UTF-8 page has to accept
// stray high bytes.
TEST(TemplateTextTest, AnsiTemplatesNeverFailToDecode) {
  std::string every_byte;
  for (int b = 0; b < 256; ++b) every_byte.push_back(static_cast<char>(b));
  EXPECT_NO_THROW(TemplateText::Decode(every_byte, Windows1252()));
  EXPECT_NO_THROW(TemplateText::Decode(every_byte, Utf8CodePage()));
}

TEST(OutputWriterTest, EveryLineEndsWithCrLfInTheCodePage) {
  struct Case {
    const char* name;
    Lines lines;
    const CodePage* page;
    std::string bytes;
  } cases[] = {
      {"empty list, ANSI", {}, &Windows1252(), ""},
      {"empty list, UTF-8 has only the mark", {}, &Utf8CodePage(), "\xEF\xBB\xBF"},
      {"one empty line", {""}, &Windows1252(), "\r\n"},
      {"last line too", {"a", "b"}, &Windows1252(), "a\r\nb\r\n"},
      {"ANSI encoding", {"\u20AC \u00E9 \u65E5"}, &Windows1252(), "\x80 \xE9 ?\r\n"},
      {"UTF-8 encoding", {"\u00E9"}, &Utf8CodePage(), "\xEF\xBB\xBF\xC3\xA9\r\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteTextFile(RealFileSystem(), dir / "out.xml", c.lines, *c.page);
    EXPECT_EQ(ReadBytes(dir / "out.xml"), c.bytes) << c.name;
  }
}

// CR and LF are left out because they would split the line. The other 254 values, including those
// Windows-1252 assigns no character, must survive decoding and encoding. The second copy lacks a
// break and gains one.
TEST(OutputWriterTest, AnsiTemplateComesOutByteIdenticalApartFromLineEnds) {
  std::string every_byte;
  for (int b = 0; b < 256; ++b) {
    if (b != '\r' && b != '\n') every_byte.push_back(static_cast<char>(b));
  }
  TempDir dir;
  WriteBytes(dir / "in.xml", every_byte + "\n" + every_byte);
  const Lines lines = TemplateText::Read(RealFileSystem(), dir / "in.xml", Windows1252()).Lines();
  WriteTextFile(RealFileSystem(), dir / "out.xml", lines, Windows1252());
  EXPECT_EQ(ReadBytes(dir / "out.xml"), every_byte + "\r\n" + every_byte + "\r\n");
}

TEST(OutputWriterTest, LargeOutputsArriveWhole) {
  Lines lines(200000, std::string(40, 'x'));
  TempDir dir;
  WriteTextFile(RealFileSystem(), dir / "big.xml", lines, Windows1252());
  // Each line is 40 letters plus CR LF, so 8,400,000 bytes in all.
  EXPECT_EQ(ReadBytes(dir / "big.xml").size(), lines.size() * 42);
  EXPECT_EQ(dir.Entries(), Lines{"big.xml"});
}

TEST(OutputWriterTest, AnAbandonedWriterLeavesTheEarlierFile) {
  TempDir dir;
  WriteBytes(dir / "out.xml", "earlier\r\n");
  {
    OutputWriter writer(RealFileSystem(), dir / "out.xml", Windows1252());
    writer.WriteLine("new");
  }
  EXPECT_EQ(ReadBytes(dir / "out.xml"), "earlier\r\n");
  EXPECT_EQ(dir.Entries(), Lines{"out.xml"});
}

TEST(OutputWriterTest, AFileThatDiffersAnywhereIsReplacedWholeAndOnlyAnIdenticalOneIsLeftUntouched) {
  const Lines lines(80000, std::string(40, 'x'));  // 3.2 MiB: past the compare pieces and the write buffer
  const std::string generated = testing::CrLf(lines);
  // The generated bytes hold only x, CR and LF, so a y differs at whatever position it is put.
  const auto changed_at = [&](std::size_t at) {
    std::string bytes = generated;
    bytes[at] = 'y';
    return bytes;
  };
  struct Case {
    const char* name;
    std::string earlier;
  } cases[] = {
      {"identical", generated},
      {"first byte", changed_at(0)},
      {"last byte of a compare piece", changed_at((1 << 18) - 1)},
      {"first byte of the next piece", changed_at(1 << 18)},
      {"first byte past the write buffer", changed_at(1 << 20)},
      {"last byte", changed_at(generated.size() - 1)},
      {"one byte longer", generated + "x"},
      {"one byte shorter", generated.substr(0, generated.size() - 1)},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteBytes(dir / "out.xml", c.earlier);
    struct stat before;
    ASSERT_EQ(stat((dir / "out.xml").c_str(), &before), 0);
    OutputWriter writer(RealFileSystem(), dir / "out.xml", Windows1252());
    for (const std::string& line : lines) writer.WriteLine(line);
    writer.Commit();
    // Compared inside EXPECT_TRUE so that a failure does not print megabytes.
    EXPECT_TRUE(ReadBytes(dir / "out.xml") == generated);
    EXPECT_EQ(dir.Entries(), Lines{"out.xml"});
#ifndef _WIN32
    struct stat after;
    ASSERT_EQ(stat((dir / "out.xml").c_str(), &after), 0);
    // A kept inode shows that the file was left in place; a replacement brings another one.
    const bool identical = c.earlier == generated;
    EXPECT_EQ(writer.unchanged(), identical);
    EXPECT_EQ(after.st_ino == before.st_ino, identical);
#endif
  }
}

TEST(TemplateTextTest, MissingFileCannotBeOpened) {
  TempDir dir;
  try {
    TemplateText::Read(RealFileSystem(), dir / "absent.xml", Windows1252());
    ADD_FAILURE() << "no error";
  } catch (const GenerationError& e) {
    // Only the start is compared, because the system's reason follows it.
    EXPECT_EQ(std::string(e.what()).rfind("Cannot open file \"" + (dir / "absent.xml") + "\". ", 0), 0u) << e.what();
  }
}

}  // namespace
}  // namespace mirelund
