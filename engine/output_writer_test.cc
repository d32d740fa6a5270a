#include "engine/output_writer.h"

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
      {"one lost character before 4094 question marks: past the byte counters", "\xE6\x9D\xB1" + std::string(4094, '?'),
       1, 0},
  };
  for (const Case& c : cases) {
    for (const auto& [page, expected] : {std::pair{&Windows1252(), c.in_1252}, std::pair{&Utf8CodePage(), c.in_utf8}}) {
      TempDir dir;
      OutputWriter writer(RealFileSystem(), dir / "out.xml", *page);
      EXPECT_EQ(writer.WriteLine(c.line), expected) << c.name << " in " << page->id();
    }
  }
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
      {"last byte of a compare piece", changed_at((1 << 16) - 1)},
      {"first byte of the next piece", changed_at(1 << 16)},
      {"first byte past the write buffer", changed_at(1 << 18)},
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
    EXPECT_TRUE(ReadBytes(dir / "out.xml") == generated);
    EXPECT_EQ(dir.Entries(), Lines{"out.xml"});
#ifndef _WIN32
    struct stat after;
    ASSERT_EQ(stat((dir / "out.xml").c_str(), &after), 0);
    const bool identical = c.earlier == generated;
    EXPECT_EQ(writer.unchanged(), identical);
    EXPECT_EQ(after.st_ino == before.st_ino, identical);
#endif
  }
}

}  // namespace
}  // namespace mirelund
