/*
 * Runs CheckExpansionPaths over generated templates and over a table of fixed edge cases. For the
 * generated ones, RandomText joins pieces and line breaks into UTF-8 text, AsFile turns that into
 * the bytes of a file in the encoding under test, and the check compares the ways of expanding it.
 * One generator with a fixed seed per encoding feeds all draws, so adding, dropping or reordering
 * a draw changes the templates that follow.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/fuzz/reader_checks.h"

namespace mirelund::fuzz {
namespace {

enum class Encoding { kAnsi, kUtf8, kUtf16LE, kUtf16BE };
enum class Ends { kCrLf, kLf, kCr, kMixed };

// Pieces of template lines: plain text, the checks' markers in any letter case, letters beyond
// ASCII and beyond Windows-1252, and bytes that are not text.
const std::vector<std::string> kPieces = {
    "  <item name=\"Zone 1\"/>", "plain", " ", "\t", "<m/>", "<M/>", "ab", "AB", "aB", "x", "X", "%N%",
    "\xC3\xA9t", "\xC3\x89T", "caf\xC3\xA9", "\xE2\x82\xAC", "\xE6\x9D\xB1\xE4\xBA\xAC", "\xF0\x9F\x8E\xB5",
    "qwerty", "Q", std::string(1, '\0'), "<m", "/>",
};

void AppendUtf16(char32_t c, bool big_endian, std::string* out) {
  const auto unit = [&](char32_t u) {
    const char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
    out->push_back(big_endian ? high : low);
    out->push_back(big_endian ? low : high);
  };
  if (c >= 0x10000) {
    // Beyond U+FFFF the character becomes a surrogate pair: U+1F3B5 less 0x10000 is 0xF3B5, whose
    // top bits 0x3C give 0xD83C and whose low ten bits 0x3B5 give 0xDFB5.
    unit(0xD800 + ((c - 0x10000) >> 10));
    unit(0xDC00 + ((c - 0x10000) & 0x3FF));
  } else {
    unit(c);
  }
}

// UTF-8 text as a template file in encoding; an ANSI file takes letters up to U+00FF as their
// Windows-1252 bytes and others as "?".
std::string AsFile(const std::string& text, Encoding encoding) {
  if (encoding == Encoding::kUtf8) return "\xEF\xBB\xBF" + text;
  std::string out = encoding == Encoding::kUtf16LE ? "\xFF\xFE" : encoding == Encoding::kUtf16BE ? "\xFE\xFF" : "";
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The length is taken from the lead byte alone and nothing is validated, so text has to be
    // well-formed UTF-8, as kPieces is.
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // The mask strips the length bits from the lead: for C3 A9, 0xC3 & 0x1F is 3, and (3 << 6) |
    // 0x29 gives 0xE9.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += static_cast<std::size_t>(length);
    if (encoding == Encoding::kAnsi) {
      out.push_back(c < 0x100 ? static_cast<char>(c) : '?');
    } else {
      AppendUtf16(c, encoding == Encoding::kUtf16BE, &out);
    }
  }
  return out;
}

std::string Break(Ends ends, std::mt19937& random) {
  // LF CR counts as two breaks, not one, and the doubled CR LF leaves an empty line between them.
  static const char* const kMixed[] = {"\r\n", "\n", "\r", "\n\r", "\r\n\r\n"};
  switch (ends) {
    case Ends::kCrLf: return "\r\n";
    case Ends::kLf: return "\n";
    case Ends::kCr: return "\r";
    case Ends::kMixed: return kMixed[random() % 5];
  }
  return "\r\n";
}

// A template of about lines lines; one line in long_every is thousands of pieces long.
std::string RandomText(std::mt19937& random, Ends ends, int lines, int long_every) {
  std::string text;
  for (int line = 0; line < lines; ++line) {
    // With long_every at 0 the first test stops both the division by zero and the extra draw. An
    // ordinary line has 0 to 5 pieces, so empty lines occur too.
    const int pieces = (long_every > 0 && random() % long_every == 0) ? 4000 : static_cast<int>(random() % 6);
    for (int p = 0; p < pieces; ++p) text += kPieces[random() % kPieces.size()];
    // The last line gets a break only about half the time, so templates end both with and without
    // one.
    if (line + 1 < lines || random() % 2 == 0) text += Break(ends, random);
  }
  return text;
}

class RandomTemplatesTest : public ::testing::TestWithParam<Encoding> {};

TEST_P(RandomTemplatesTest, ComeOutTheSameEveryWay) {
  const Encoding encoding = GetParam();
  std::mt19937 random(20261221 + static_cast<unsigned>(encoding));
  const Ends kEnds[] = {Ends::kCrLf, Ends::kLf, Ends::kCr, Ends::kMixed};
  const char* const kEndNames[] = {"CR LF", "LF", "CR", "mixed"};
  for (int n = 0; n < 4; ++n) {
    for (int round = 0; round < 10; ++round) {
      // Round 0 holds a stretch of text beyond one write of the output, encoded whole lines at a
      // time (CR LF only, UTF-8 text); round 1 stretches beyond a direct copy; the others are small.
      const bool large = round == 0 && kEnds[n] == Ends::kCrLf && encoding != Encoding::kAnsi;
      const int lines = large ? 1500 : round == 1 ? 200 : 1 + static_cast<int>(random() % 40);
      const std::string text = RandomText(random, kEnds[n], lines, large ? 20 : round == 1 ? 10 : 0);
      const std::string bytes = AsFile(text, encoding);
      EXPECT_EQ(CheckExpansionPaths(bytes), "")
          << kEndNames[n] << " line ends, round " << round << ", " << bytes.size() << " bytes";
    }
  }
}

std::string EncodingName(const ::testing::TestParamInfo<Encoding>& info) {
  const char* const kNames[] = {"Ansi", "Utf8", "Utf16LE", "Utf16BE"};
  // The names are indexed by enumerator value, so they must stay in the order of Encoding;
  // GoogleTest also wants them unique and free of spaces.
  return kNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(EveryEncoding, RandomTemplatesTest,
                         ::testing::Values(Encoding::kAnsi, Encoding::kUtf8, Encoding::kUtf16LE, Encoding::kUtf16BE),
                         EncodingName);

TEST(ExpansionPathsTest, TemplatesAtTheEdges) {
  // A case with zero bytes needs an explicit length, like the 18 bytes of the lone surrogate one,
  // because a string built from a plain literal ends at the first zero.
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"only a UTF-8 mark", "\xEF\xBB\xBF"},
      {"a single byte after a UTF-16 mark", "\xFF\xFE" "a"},
      {"invalid UTF-8 after the mark", "\xEF\xBB\xBF<m/>\r\n\xC3(\r\n"},
      {"a marker as the whole template", "<m/>"},
      {"a marker line last, with no break", "a\r\nb\r\n<M/>"},
      {"a marker line first", "ab\r\nrest\r\n"},
      {"markers on neighbouring lines", "<m/>\r\nab\r\nx\r\n"},
      {"a lone CR before a marker", "a\r<m/>\r\n"},
      {"LF CR around a marker", "a\n\r<m/>\n\rb"},
      {"CR at the very end", "a\r\nb\r"},
      {"a marker split by a break", "<m\r\n/>\r\n"},
      {"raw Windows-1252 bytes", "caf\xE9 \x80 \x81\x8D\x8F\x90\x9D\r\n<m/>\xFF\r\n"},
      {"a lone surrogate in UTF-16", std::string("\xFF\xFE" "a\0\0\xD8\r\0\n\0<\0m\0/\0>\0", 18)},
      {"a marker beyond ASCII", "\xEF\xBB\xBFz \xC3\xA9T z\r\n\xC3\xA9\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckExpansionPaths(c.bytes), "") << c.name;
}

}  // namespace
}  // namespace mirelund::fuzz
