/*
 * Implements two checks on template bytes, each returning the first difference as text or an empty
 * string. CheckReader compares what TemplateText decodes under two ANSI code pages with a separate
 * byte-by-byte reading done here, then writes the lines, reads them back and compares again.
 * CheckExpansionPaths expands the same bytes in an in-memory file system along several ways and
 * holds error, log and output against the line-by-line way. The decoding and splitting helpers are
 * the reference side, so they must not lean on the engine code they judge.
 */
#include "engine/fuzz/reader_checks.h"

#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "engine/code_page.h"
#include "engine/errors.h"
#include "engine/expansion.h"
#include "engine/marker_search.h"
#include "engine/output_writer.h"
#include "engine/template_text.h"
#include "engine/testing/memory_file_system.h"

namespace mirelund::fuzz {
namespace {

using Lines = std::vector<std::string>;
using mirelund::testing::MemoryFileSystem;

// The cast matters where char is signed: without it a byte such as 0xC3 would turn into a huge
// unsigned value and break the range tests and shifts below.
unsigned Byte(std::string_view text, std::size_t i) { return static_cast<unsigned char>(text[i]); }

// Makes bytes readable in a failure message: é appears as \xC3\xA9, and quotes and backslashes are
// escaped too, so they can't be mistaken for the message's own. Only the first 200 bytes are
// shown, with dots after the closing quote when more follow.
std::string Escape(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size() && i < 200; ++i) {
    const unsigned c = Byte(text, i);
    if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out + (text.size() > 200 ? "\"..." : "\"");
}

std::string Describe(const Lines& lines) {
  std::string out = std::to_string(lines.size()) + " lines {";
  for (std::size_t i = 0; i < lines.size() && i < 20; ++i) out += (i ? ", " : "") + Escape(lines[i]);
  return out + (lines.size() > 20 ? ", ...}" : "}");
}

// The value of the UTF-8 sequence at *pos, advancing past it; -1, advancing one byte, when the
// bytes there are no well-formed sequence.
long NextCodePoint(std::string_view text, std::size_t* pos, bool allow_surrogates) {
  const unsigned lead = Byte(text, *pos);
  std::size_t length = 1;
  // least is the smallest value that needs the chosen length. It exposes overlong forms: C0 80
  // decodes to 0, which is below 0x80 and is refused at the end.
  unsigned long value = lead, least = 0;
  if (lead >= 0xC0 && lead < 0xE0) {
    length = 2, value = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead < 0xF0) {
    length = 3, value = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead < 0xF8) {
    length = 4, value = lead & 0x07, least = 0x10000;
  } else if (lead >= 0x80) {
    // 80 to BF are continuation bytes and F8 to FF start nothing in UTF-8, so neither can be a
    // lead.
    ++*pos;
    return -1;
  }
  // Must come before the loop, which reads length - 1 further bytes without a bounds check of its
  // own.
  if (text.size() - *pos < length) {
    ++*pos;
    return -1;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned next = Byte(text, *pos + i);
    if ((next & 0xC0) != 0x80) {
      // Stepping over the lead alone lets the next call look at the offending byte afresh: in C3
      // 28 the C3 is refused and the 28 is then read as "(".
      ++*pos;
      return -1;
    }
    value = (value << 6) | (next & 0x3F);
  }
  // Surrogates have a three-byte form, ED A0 80 for U+D800, that strict UTF-8 forbids. Callers
  // allow it for lines that came from UTF-16, where a lone surrogate can occur.
  const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
  if (value < least || value > 0x10FFFF || (surrogate && !allow_surrogates)) {
    ++*pos;
    return -1;
  }
  *pos += length;
  return static_cast<long>(value);
}

bool WellFormed(std::string_view text, bool allow_surrogates) {
  for (std::size_t pos = 0; pos < text.size();) {
    if (NextCodePoint(text, &pos, allow_surrogates) < 0) return false;
  }
  return true;
}

// Expects c to be at most 0x10FFFF. Surrogates aren't refused but get the ordinary three-byte
// form, which FromUtf16 relies on to keep lone ones. For example, U+20AC becomes E2 82 AC.
void AppendUtf8(unsigned long c, std::string* out) {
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

// UTF-16 units, an odd last byte dropped, as UTF-8; pairs joined, lone surrogates kept as such.
std::string FromUtf16(std::string_view bytes, bool big_endian) {
  std::vector<unsigned long> units;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    units.push_back(big_endian ? (Byte(bytes, i) << 8 | Byte(bytes, i + 1)) : (Byte(bytes, i + 1) << 8 | Byte(bytes, i)));
  }
  std::string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    unsigned long c = units[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
      // Undoes the surrogate split: D83C DFB5 gives 0x10000 + (0x3C << 10) + 0x3B5, which is
      // U+1F3B5. The low unit is then skipped so that it isn't appended again as a lone one.
      c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    }
    AppendUtf8(c, &out);
  }
  return out;
}

// Lines as a reader must cut them: CR LF, a lone CR and a lone LF each end one line; nothing
// follows a final break.
Lines SplitLines(std::string_view text) {
  Lines lines;
  std::string line;
  // True while characters have been read since the last break. It makes "a\r\nb" two lines but
  // "a\r\n" just one, and empty text none.
  bool open = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      lines.push_back(line);
      line.clear();
      open = false;
      // Swallows the LF of a CR LF so the pair ends one line. LF CR has no such rule and ends two.
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line.push_back(text[i]);
      open = true;
    }
  }
  if (open) lines.push_back(line);
  return lines;
}

// Lone surrogates, which a UTF-8 file cannot hold, as U+FFFD.
std::string WithoutSurrogates(std::string_view text) {
  std::string out;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const long c = NextCodePoint(text, &pos, true);
    if (c >= 0xD800 && c <= 0xDFFF) {
      AppendUtf8(0xFFFD, &out);
    } else {
      // A byte that NextCodePoint refuses comes back as -1 and lands here too, so it is copied
      // unchanged.
      out.append(text.substr(start, pos - start));
    }
  }
  return out;
}

// What an independent reading of a template's bytes finds.
struct Reading {
  // When set, lines stays empty and holds nothing to compare.
  bool fails = false;
  TextEncoding encoding = TextEncoding::kAnsi;
  Lines lines;  // UTF-8 lines, or the raw bytes of each line of an ANSI template
};

Reading ReadIndependently(std::string_view bytes) {
  Reading r;
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    r.encoding = TextEncoding::kUtf8;
    // The whole text is validated before any line is cut, so one bad sequence anywhere fails the
    // template rather than a single line.
    r.fails = !WellFormed(bytes.substr(3), false);
    if (!r.fails) r.lines = SplitLines(bytes.substr(3));
  } else if (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF") {
    const bool big = bytes[0] == '\xFE';
    r.encoding = big ? TextEncoding::kUtf16BE : TextEncoding::kUtf16LE;
    // Only a mark plus exactly one byte fails. A longer odd size is accepted: of 5 bytes, the two
    // after the mark form a unit and FromUtf16 drops the last.
    r.fails = bytes.size() == 3;
    if (!r.fails) r.lines = SplitLines(FromUtf16(bytes.substr(2), big));
  } else {
    // Without a mark there is nothing to fail on; the lines stay raw bytes because their letters
    // depend on the ANSI code page.
    r.lines = SplitLines(bytes);
  }
  return r;
}

const char* PageName(const CodePage& page) { return page.id() == 65001 ? "UTF-8" : "Windows-1252"; }

// The lines decoded with ansi as the ANSI code page, against the independent reading.
std::string CheckDecoded(std::string_view bytes, const Reading& expected, const CodePage& ansi, Lines* decoded) {
  const std::string with = std::string(" with ANSI code page ") + PageName(ansi);
  try {
    const TemplateText text = TemplateText::Decode(std::string(bytes), ansi);
    if (expected.fails) return "decoded without the no-mapping error" + with;
    if (text.encoding() != expected.encoding) return "wrong encoding chosen" + with;
    *decoded = text.Lines();
  } catch (const GenerationError& e) {
    if (!expected.fails) return std::string("decode error \"") + e.what() + "\"" + with + " where the text is decodable";
    if (std::string_view(e.what()) != kNoMappingMessage) return std::string("wrong decode message \"") + e.what() + "\"";
    // The expected error counts as a pass. decoded isn't filled then, so the caller has to look at
    // expected.fails before using it.
    return "";
  }
  for (std::size_t i = 0; i < decoded->size(); ++i) {
    const std::string& line = (*decoded)[i];
    if (line.find_first_of("\r\n") != std::string::npos) return "CR or LF inside line " + std::to_string(i) + with;
    // Lone surrogates are tolerated only in lines from UTF-16; lines of UTF-8 and ANSI templates
    // must be strictly well-formed.
    const bool strict = expected.encoding != TextEncoding::kUtf16LE && expected.encoding != TextEncoding::kUtf16BE;
    if (!WellFormed(line, !strict)) return "line " + std::to_string(i) + " is not well-formed UTF-8" + with;
  }
  // The counts must agree before the loop below, which uses one index for both lists.
  if (decoded->size() != expected.lines.size()) {
    return "got " + Describe(*decoded) + " where " + Describe(expected.lines) + " are" + with;
  }
  for (std::size_t i = 0; i < decoded->size(); ++i) {
    std::string got = (*decoded)[i];
    if (expected.encoding == TextEncoding::kAnsi) {
      // The expected ANSI lines are raw bytes, so the decoded line is encoded back to compare.
      // That is done for Windows-1252 only; under the other page an ANSI template is held to the
      // line count and the well-formedness tests above.
      if (ansi.id() != 1252) continue;
      got.clear();
      ansi.Encode((*decoded)[i], &got);
    }
    if (got != expected.lines[i]) {
      return "line " + std::to_string(i) + " is " + Escape(got) + " where " + Escape(expected.lines[i]) + " is" + with;
    }
  }
  return "";
}

// Writes lines in page, reads them back and compares.
std::string CheckRoundTrip(const Lines& lines, bool from_ansi, const CodePage& page) {
  const std::string in = std::string(" written in ") + PageName(page);
  MemoryFileSystem fs;
  // The expected file is built here by hand: a mark if the page writes one, then each line
  // followed by CR LF, the last one included.
  std::string expected_bytes = page.WritesByteOrderMark() ? "\xEF\xBB\xBF" : "";
  for (const std::string& line : lines) {
    page.Encode(line, &expected_bytes);
    expected_bytes += "\r\n";
  }
  WriteTextFile(fs, "out", lines, page);
  if (fs["out"] != expected_bytes) return "output bytes " + Escape(fs["out"]) + in + " where " + Escape(expected_bytes);

  // A first line whose letters encode as the bytes of a mark is read back in that encoding.
  const std::string_view written = fs["out"];
  if (!page.WritesByteOrderMark() && (written.substr(0, 3) == "\xEF\xBB\xBF" || written.substr(0, 2) == "\xFF\xFE" ||
                                      written.substr(0, 2) == "\xFE\xFF")) {
    return "";
  }
  Lines back;
  try {
    // The ANSI page given here matters only for output without a mark; a UTF-8 mark settles the
    // encoding by itself.
    back = TemplateText::Read(fs, "out", Windows1252()).Lines();
  } catch (const GenerationError& e) {
    return std::string("reading back the output") + in + " fails: " + e.what();
  }
  if (back.size() != lines.size()) return "read back " + Describe(back) + in + " from " + Describe(lines);
  for (std::size_t i = 0; i < back.size(); ++i) {
    std::string expected = lines[i];
    if (page.WritesByteOrderMark()) {
      expected = WithoutSurrogates(lines[i]);
    } else if (!from_ansi) {
      // Letters the page lacks may have been replaced on writing, so lines that didn't come from
      // an ANSI template can't be expected back unchanged. The line count above and the second
      // write below still apply to them.
      continue;
    }
    if (back[i] != expected) {
      return "line " + std::to_string(i) + " read back as " + Escape(back[i]) + in + " where " + Escape(expected);
    }
  }
  if (!page.WritesByteOrderMark()) {
    // Whatever the first write replaced is already replaced in back, so a second write has to give
    // identical bytes.
    WriteTextFile(fs, "again", back, page);
    if (fs["again"] != fs["out"]) return "writing the lines read back" + in + " changes the bytes";
  }
  return "";
}

// Marker sets that take the scan down each of its ways: letters in either case, a marker of one
// character, a marker beyond ASCII, one that no line can hold, and more first letters than the
// search filters by at once.
const std::vector<std::string_view> kMarkerSets[kMarkerSetCount] = {
    {"<m/>", "aB"},
    {"x"},
    {"\xC3\xA9t"},
    {"b\r", "%N%"},
    {"q", "W", "e", "R", "t", "y"},
};

// What one way through ExpandTemplate gave.
struct Expansion {
  std::string error;
  std::string bytes;
  std::vector<std::string> log;  // The log lines, then one line per template line that lost characters.
};

// Serves as both the log and the loss report of one Context. Losses are kept apart and added after
// the log lines, so ways that report them at different moments relative to the scan's lines still
// compare equal.
class KeepingLog final : public LogSink, public LossReport {
 public:
  void Clear() override { lines.clear(); }
  void Log(const std::string& Msg) override { lines.push_back(Msg); }
  void CharactersReplaced(const std::string& template_path, std::size_t index, std::size_t count) override {
    losses.push_back(template_path + ":" + std::to_string(index) + ": " + std::to_string(count) + " as \"?\"");
  }
  std::vector<std::string> lines;
  std::vector<std::string> losses;
};

Expansion Expand(std::string_view bytes, const CodePage& ansi, std::span<const std::string_view> markers, int way) {
  MemoryFileSystem fs;
  fs.Put("in", bytes);
  KeepingLog log;
  Context ctx{fs, ansi, log, &log};
  // A marker line comes out as itself with the marker filled in, then a block of its own: the
  // first shows that the scan saw the line's text, the second mixes inserted lines with copied ones.
  std::deque<LineList> made;
  const LineScan scan = [&](std::size_t index, std::string_view line) -> const LineList* {
    for (std::size_t k = 0; k < markers.size(); ++k) {
      // The first marker of the set that matches decides; a line holding several is logged and
      // filled for that one alone.
      if (!ContainsMarker(line, markers[k])) continue;
      log.Log("marker " + std::to_string(k) + " at " + std::to_string(index));
      // Besides the filled line, the block has an empty line and one with letters both inside and
      // outside Windows-1252: é and € exist there, the last two characters don't, so that page has
      // something to lose.
      made.push_back({ReplaceAll(line, markers[k], "[" + std::to_string(index) + "]"), "",
                      "caf\xC3\xA9 \xE2\x82\xAC \xE6\x9D\xB1 \xF0\x9F\x8E\xB5"});
      // made is a deque because push_back leaves its existing elements in place; pointers handed
      // out for earlier lines would dangle if a vector grew.
      return &made.back();
    }
    return nullptr;
  };
  Expansion result;
  try {
    if (way == 0) {
      ExpandTemplate(ctx, "in", "out", scan, markers, ExpandPath::kFast);
    } else if (way == 1) {
      ExpandTemplate(ctx, "in", "out", scan);
    } else {
      ExpandTemplate(ctx, "in", "out", scan, markers, ExpandPath::kLineByLine);
    }
    // Reached only when no error was thrown, so after a GenerationError bytes stays empty whatever
    // had been written.
    result.bytes = fs["out"];
  } catch (const GenerationError& e) {
    result.error = e.what();
  }
  result.log = log.lines;
  result.log.insert(result.log.end(), log.losses.begin(), log.losses.end());
  return result;
}

}  // namespace

std::string CheckExpansionPaths(std::string_view bytes, int marker_set) {
  const char* const kWays[] = {"searching for the markers", "showing every line",
                               "searching 16 bytes at a time", "line by line"};
  for (const CodePage* page : {&Windows1252(), &Utf8CodePage()}) {
    for (int set = 0; set < kMarkerSetCount; ++set) {
      if (marker_set >= 0 && set != marker_set) continue;
      const std::vector<std::string_view>& markers = kMarkerSets[set];
      // The line-by-line result is the yardstick, computed once for each page and marker set and
      // then compared with the three other ways.
      const Expansion general = Expand(bytes, *page, markers, 2);
      for (int way = 0; way < 3; ++way) {
        // Way 2 is way 0 run again with the wide search switched off, which is why Expand gets 0
        // for it.
        marker_search_internal::SearchWide(way != 2);
        const Expansion fast = Expand(bytes, *page, markers, way == 2 ? 0 : way);
        // Switched back before the comparisons, since these return early and would otherwise leave
        // the narrow search on for later callers.
        marker_search_internal::SearchWide(true);
        const std::string where = std::string(" ") + kWays[way] + " with marker set " + std::to_string(set) +
                                  " in " + PageName(*page) + " where " + kWays[3] + " gives ";
        if (fast.error != general.error) return "error \"" + fast.error + "\"" + where + "\"" + general.error + "\"";
        if (fast.log != general.log) return "log " + Describe(fast.log) + where + Describe(general.log);
        if (fast.bytes != general.bytes) {
          // Counts the bytes both outputs share at the start. If one output is a prefix of the
          // other, at ends as the shorter length, and substr at that position is valid and gives
          // an empty text.
          std::size_t at = 0;
          while (at < fast.bytes.size() && at < general.bytes.size() && fast.bytes[at] == general.bytes[at]) ++at;
          return "output of " + std::to_string(fast.bytes.size()) + " bytes differing at byte " + std::to_string(at) +
                 where + std::to_string(general.bytes.size()) + " bytes: " + Escape(std::string_view(fast.bytes).substr(at)) +
                 " against " + Escape(std::string_view(general.bytes).substr(at));
        }
      }
    }
  }
  return "";
}

std::string CheckReader(std::string_view bytes) {
  const Reading expected = ReadIndependently(bytes);
  Lines lines, lines_utf8_ansi;
  if (std::string failure = CheckDecoded(bytes, expected, Windows1252(), &lines); !failure.empty()) return failure;
  if (std::string failure = CheckDecoded(bytes, expected, Utf8CodePage(), &lines_utf8_ansi); !failure.empty()) {
    return failure;
  }
  // Comes after both decodings, so that the expected error has been confirmed under each page.
  // There are no lines to write in that case.
  if (expected.fails) return "";
  const bool from_ansi = expected.encoding == TextEncoding::kAnsi;
  for (const CodePage* page : {&Windows1252(), &Utf8CodePage()}) {
    if (std::string failure = CheckRoundTrip(lines, from_ansi, *page); !failure.empty()) return failure;
  }
  // The lines decoded with UTF-8 as the ANSI page can differ from the others for a template
  // without a mark, so they get a round trip of their own.
  return CheckRoundTrip(lines_utf8_ansi, false, Utf8CodePage());
}

}  // namespace mirelund::fuzz
