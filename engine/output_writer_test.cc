/*
 * Exercises the output writer and its helpers, chiefly by comparing the bytes that arrive with
 * bytes worked out beforehand or written by another route. Some tests write to a real temporary
 * folder, others to an in-memory file system. A writer takes its lines and is then committed; two
 * tests leave the commit out, one to look only at the returned loss counts and one to see the
 * earlier file survive. A file system that counts reads shows whether the earlier file was looked
 * at.
 */
#include "engine/output_writer.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "engine/errors.h"
#include "engine/testing/memory_file_system.h"
#include "engine/testing/test_support.h"

namespace mirelund {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;
using Lines = std::vector<std::string>;

TEST(OutputWriterTest, CountsTheCharactersOfALineWrittenAsQuestionMarks) {
  // The last case is a line of 4097 bytes but 4095 characters: one lost letter of three bytes,
  // then 4094 question marks that were there already, so the count must be 1.
  struct Case {
    const char* name;
    std::string line;
    // The losses expected from each code page; UTF-8 can hold every character, so its count stays
    // 0.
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
      // Never committed: only the returned count matters here, and the destructor drops the
      // output.
      OutputWriter writer(RealFileSystem(), dir / "out.xml", *page);
      EXPECT_EQ(writer.WriteLine(c.line), expected) << c.name << " in " << page->id();
    }
  }
}

TEST(OutputWriterTest, EveryLineEndsWithCrLfInTheCodePage) {
  // The third line of the ANSI case shows both outcomes in one: the euro sign becomes byte 0x80
  // and the accented letter 0xE9, while the CJK letter has no byte and becomes "?".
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
    // CR and LF would split the line, so 254 of the 256 byte values remain, the zero byte among
    // them.
    if (b != '\r' && b != '\n') every_byte.push_back(static_cast<char>(b));
  }
  TempDir dir;
  // The input is 254 + 1 + 254 = 509 bytes, with a bare LF and no final break; the output is 512,
  // since both lines end in CR LF.
  WriteBytes(dir / "in.xml", every_byte + "\n" + every_byte);
  const Lines lines = TemplateText::Read(RealFileSystem(), dir / "in.xml", Windows1252()).Lines();
  WriteTextFile(RealFileSystem(), dir / "out.xml", lines, Windows1252());
  EXPECT_EQ(ReadBytes(dir / "out.xml"), every_byte + "\r\n" + every_byte + "\r\n");
}

TEST(OutputWriterTest, LargeOutputsArriveWhole) {
  Lines lines(200000, std::string(40, 'x'));
  TempDir dir;
  WriteTextFile(RealFileSystem(), dir / "big.xml", lines, Windows1252());
  // Each line takes 40 characters and its CR LF, so 42 bytes, 8,400,000 in all.
  EXPECT_EQ(ReadBytes(dir / "big.xml").size(), lines.size() * 42);
  // A single entry shows that nothing temporary is left beside the output.
  EXPECT_EQ(dir.Entries(), Lines{"big.xml"});
}

TEST(OutputWriterTest, AnAbandonedWriterLeavesTheEarlierFile) {
  TempDir dir;
  // The inner block below ends the writer's life before the checks, so they see the folder after
  // its destructor has run.
  WriteBytes(dir / "out.xml", "earlier\r\n");
  {
    OutputWriter writer(RealFileSystem(), dir / "out.xml", Windows1252());
    writer.WriteLine("new");
  }
  EXPECT_EQ(ReadBytes(dir / "out.xml"), "earlier\r\n");
  EXPECT_EQ(dir.Entries(), Lines{"out.xml"});
}

// Counts the reads of the earlier outputs it opens.
class ReadCountingFileSystem final : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;

  // When the target opens nothing, reads stays 0 and knew_length false. The wrapper keeps a
  // pointer to reads, so this file system must outlive the streams it hands out; the test declares
  // it before the writer, which is therefore destroyed first.
  std::unique_ptr<InputStream> OpenEarlierOutput(const std::string& path) override {
    std::unique_ptr<InputStream> earlier = target().OpenEarlierOutput(path);
    if (!earlier) return nullptr;
    knew_length = earlier->Length().has_value();
    return std::make_unique<Counted>(std::move(earlier), &reads);
  }

  // Counts calls, including one that returns 0 at the end of the file.
  int reads = 0;
  bool knew_length = false;

 private:
  class Counted final : public InputStream {
   public:
    Counted(std::unique_ptr<InputStream> stream, int* reads) : stream_(std::move(stream)), reads_(reads) {}
    long long Read(char* buffer, std::size_t size, std::string* reason) override {
      ++*reads_;
      return stream_->Read(buffer, size, reason);
    }
    // Forwarded because the inherited default answers nullopt, which would hide the length from
    // the writer.
    std::optional<std::uint64_t> Length() const override { return stream_->Length(); }

   private:
    std::unique_ptr<InputStream> stream_;
    int* reads_;
  };
};

// Each earlier file, with the writer told the output's length or not: told it, the writer does not
// read an earlier file of another length (where the file system knows it) and writes the same.
TEST(OutputWriterTest, AFileThatDiffersAnywhereIsReplacedWholeAndOnlyAnIdenticalOneIsLeftUntouched) {
  const Lines lines(80000, std::string(40, 'x'));  // 3.2 MiB: past the compare pieces and the write buffer
  const std::string generated = testing::CrLf(lines);
  const std::size_t first_write = ((1 << 16) / 42 + 1) * 42;  // 64 KiB of the buffer, and the rest of its line
  const auto changed_at = [&](std::size_t at) {
    std::string bytes = generated;
    // The content holds only "x", CR and LF, so "y" differs from it at any position.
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
      {"last byte of the first write", changed_at(first_write - 1)},
      {"first byte of the second write", changed_at(first_write)},
      {"a later write, after writes that matched", changed_at(1 << 18)},
      {"last byte", changed_at(generated.size() - 1)},
      {"one byte longer", generated + "x"},
      {"one byte shorter", generated.substr(0, generated.size() - 1)},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    for (const bool told : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (told ? ", told the length" : ""));
      TempDir dir;
      WriteBytes(dir / "out.xml", c.earlier);
      struct stat before;
      // The file number is noted before the writer opens anything, to be compared after the
      // commit.
      ASSERT_EQ(stat((dir / "out.xml").c_str(), &before), 0);
      ReadCountingFileSystem fs(RealFileSystem());
      OutputWriter writer(fs, dir / "out.xml", Windows1252(),
                          told ? std::optional<std::uint64_t>(generated.size()) : std::nullopt);
      for (const std::string& line : lines) writer.WriteLine(line);
      writer.Commit();
      // Compared inside EXPECT_TRUE so that a failure doesn't print two texts of over 3 MB.
      EXPECT_TRUE(ReadBytes(dir / "out.xml") == generated);
      EXPECT_EQ(dir.Entries(), Lines{"out.xml"});
      // Reads must be zero exactly when the lengths alone settle it. With one byte more, 3,360,001
      // against 3,360,000, a told writer reads nothing, while an untold one has to read. Equal
      // lengths need reading in both cases.
      EXPECT_EQ(fs.reads == 0, told && fs.knew_length && c.earlier.size() != generated.size()) << fs.reads;
#ifndef _WIN32
      EXPECT_TRUE(fs.knew_length);
      struct stat after;
      ASSERT_EQ(stat((dir / "out.xml").c_str(), &after), 0);
      const bool identical = c.earlier == generated;
      EXPECT_EQ(writer.unchanged(), identical);
      // A replacement puts another file in the destination's place, so the same file number means
      // the old file was kept, not rewritten with equal bytes.
      EXPECT_EQ(after.st_ino == before.st_ino, identical);
#endif
    }
  }
}

// A line known to be ASCII is appended as it is: the same bytes as any code page gives it, also
// for lines that fill the write buffer.
TEST(OutputWriterTest, AsciiLinesComeOutAsEveryCodePageWritesThem) {
  // The 70000 characters exceed 64 KiB on their own, and the 65534 of the later line make exactly
  // 65536 with CR LF. Short and empty lines around them show that the order holds across such
  // lines.
  const Lines lines = {"", "  <x n=\"1\"/>", std::string(70000, 'a'), "tail", std::string((1 << 16) - 2, 'b'), ""};
  for (const CodePage* page : {&Windows1252(), &Utf8CodePage()}) {
    testing::MemoryFileSystem fs;
    OutputWriter encoded(fs, "encoded", *page), copied(fs, "copied", *page);
    for (const std::string& line : lines) {
      EXPECT_EQ(encoded.WriteLine(line), 0u);
      copied.WriteAsciiLine(line);
    }
    encoded.Commit();
    copied.Commit();
    EXPECT_TRUE(fs["copied"] == fs["encoded"]) << page->id();
  }
}

// The length known before writing is the length written, for every kind of stretch and line; where
// it cannot be known without encoding, none is given.
TEST(OutputWriterTest, TheCopiedLengthIsTheLengthWrittenOrNotGiven) {
  const std::string_view kMarker = "<M/>";
  const LineList ascii = {"  <x n=\"1\"/>", "", "  <x n=\"2\"/>"};
  const LineList letter = {"caf\xC3\xA9"};
  // The UTF-16 case gives its length, 8, because a string built from the bare literal would stop
  // at the first zero byte.
  struct Case {
    const char* name;
    std::string bytes;
    const LineList* block;
    // Whether a length is expected. In the first case it is 36: 3 for "a", 14 + 2 + 14 for the
    // block and 3 for "b", line ends included. LF line ends or a last line without its break give
    // an output longer than the copied bytes, so no length is given.
    bool known;
  } cases[] = {
      {"marker between lines", "a\r\n<M/>\r\nb\r\n", &ascii, true},
      {"marker first and last", "<M/>\r\nmiddle\r\n <m/> \r\n", &ascii, true},
      {"marker as the last line without its break", "a\r\n<M/>", &ascii, true},
      {"only the marker", "<M/>", &ascii, true},
      {"markers side by side", "<M/>\r\n<M/>\r\n", &ascii, true},
      {"no marker", "a\r\nb\r\n", &ascii, true},
      {"empty template", "", &ascii, true},
      {"an empty block", "a\r\n<M/>\r\nb\r\n", nullptr, true},
      {"letters of the code page, copied", "caf\xE9 \x80\r\n<M/>\r\n", &ascii, true},
      {"a last line without its break", "a\r\n<M/>\r\nb", &ascii, false},
      {"LF line ends", "a\n<M/>\nb\n", &ascii, false},
      {"a CR line end", "a\r<M/>\r\nb\r\n", &ascii, false},
      {"a block line that is not ASCII", "a\r\n<M/>\r\n", &letter, false},
      {"UTF-8 with its mark", "\xEF\xBB\xBF" "a\r\n<M/>\r\n", &ascii, false},
      {"UTF-16", std::string("\xFF\xFE" "a\0\r\0\n\0", 8), &ascii, false},
  };
  // Stands in for a null block. It lives outside the loop because replacements holds pointers to
  // it.
  const LineList none;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TemplateText text = TemplateText::Decode(c.bytes, Windows1252());
    // Filled by the callback while the lines are scanned, in template order, so that
    // replacements[i] belongs after stretches[i].
    std::vector<const LineList*> replacements;
    const std::vector<Stretch> stretches =
        text.ScanLines(std::span<const std::string_view>(&kMarker, 1), [&](std::size_t, std::string_view line) {
          if (line.find("<M/>") == std::string_view::npos && line.find("<m/>") == std::string_view::npos) return false;
          replacements.push_back(c.block ? c.block : &none);
          return true;
        });
    // CopiedLength requires ASCII replacements, so it is asked only once AllAscii has confirmed
    // them.
    const std::optional<std::uint64_t> length =
        AllAscii(replacements) ? CopiedLength(text, stretches, replacements, Windows1252()) : std::nullopt;
    ASSERT_EQ(length.has_value(), c.known);
    testing::MemoryFileSystem fs;
    OutputWriter writer(fs, "out", Windows1252());
    for (std::size_t i = 0; i < stretches.size(); ++i) {
      writer.WriteStretch(text, stretches[i], [](std::size_t, std::size_t) {});
      // The stretch after the last marker has no replacement to follow it.
      if (i < replacements.size()) {
        for (std::string_view line : *replacements[i]) writer.WriteLine(line);
      }
    }
    writer.Commit();
    // Cases without a length are still written, but have nothing to compare.
    if (length) {
      EXPECT_EQ(*length, fs["out"].size());
    }
  }
}

}  // namespace
}  // namespace mirelund
