#ifndef MIRELUND_ENGINE_TEXT_FILE_H_
#define MIRELUND_ENGINE_TEXT_FILE_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "engine/code_page.h"
#include "engine/platform/file_system.h"

namespace mirelund {

// The encoding a template's byte-order mark selects.
enum class TextEncoding { kAnsi, kUtf8, kUtf16LE, kUtf16BE };

// A run of whole template lines, bytes [begin, end) of TemplateText::stored().
struct Stretch {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool crlf_ended = true;      // Every line in it ends in CR LF: its bytes already carry the output's line ends.
  std::size_t first_index = 0;  // The index of its first line among all the template's lines.
};

// Shown a template line with its index; returns true when the line is replaced in the output.
using LineVisitor = std::function<bool(std::size_t index, std::string_view line)>;

// Told that count characters of template line index were written as "?"; only for lines that lost some.
using LineLosses = std::function<void(std::size_t index, std::size_t count)>;

// A template read whole and decoded, handed out as lines of UTF-8 text without break characters.
class TemplateText {
 public:
  // Reads the file at path under the template share rule and decodes it.
  // Throws GenerationError: "Cannot open file ...", or the no-mapping message with path and line.
  static TemplateText Read(FileSystem& fs, const std::string& path, const CodePage& ansi);

  // Decodes bytes as a template file's content. Throws GenerationError with the no-mapping
  // message and the line (from 1) of the first byte that does not decode.
  static TemplateText Decode(std::string bytes, const CodePage& ansi);

  TextEncoding encoding() const { return encoding_; }

  // The text as held: UTF-8, or the template's own bytes when raw_page() is set.
  std::string_view stored() const { return std::string_view(text_).substr(start_); }

  // The code page that decodes each line of stored(); nullptr when stored() is UTF-8.
  const CodePage* raw_page() const { return decode_per_line_; }

  // Calls visit(line) for every line in order; the view is valid only during the call.
  // A line ends at CR or LF; a CR, then an LF, after it belong to the same break.
  template <class Visitor>
  void ForEachLine(Visitor&& visit) const {
    ForEachLineIn(Stretch{0, stored().size(), false}, visit);
  }

  // Calls visit(line) for every line of stretch in order, as ForEachLine does.
  template <class Visitor>
  void ForEachLineIn(const Stretch& stretch, Visitor&& visit) const;

  // Shows visit the lines that may hold one of needles (compared with ASCII letters upper-cased),
  // in order, each with its index counted over all lines; with no needles, every line. Returns the
  // stretches between the lines for which visit returned true, one more than there were such lines.
  std::vector<Stretch> ScanLines(std::span<const std::string_view> needles, const LineVisitor& visit) const;

  // Every line, copied.
  std::vector<std::string> Lines() const;

 private:
  TemplateText(std::string text, std::size_t start, TextEncoding encoding, const CodePage* decode_per_line)
      : text_(std::move(text)), start_(start), encoding_(encoding), decode_per_line_(decode_per_line) {}

  std::vector<Stretch> ScanEveryLine(const LineVisitor& visit) const;
  std::vector<Stretch> ScanForNeedles(std::span<const std::string_view> needles, const LineVisitor& visit) const;

  std::string text_;                   // UTF-8, or raw ANSI bytes when decode_per_line_ is set.
  std::size_t start_;                  // Where the text begins, after a byte-order mark kept in text_.
  TextEncoding encoding_;
  const CodePage* decode_per_line_;    // Decodes each raw line; nullptr when text_ is UTF-8.
};

// Streams lines into a new output file: each line encoded in the code page and ended by CR LF,
// after a UTF-8 byte-order mark when the code page is UTF-8. Nothing reaches the destination
// before Commit; a writer destroyed uncommitted leaves the destination as it was. A regular file
// already at the destination is read alongside: while it holds the same bytes nothing is written,
// and a file that holds exactly the output is left untouched. The output is created at the first
// byte that differs and gets the bytes that matched first.
class OutputWriter {
 public:
  // Throws GenerationError "Cannot create file ..." when the destination cannot be written; where
  // a regular file is there, at the first difference instead.
  OutputWriter(FileSystem& fs, std::string path, const CodePage& ansi);
  ~OutputWriter();
  OutputWriter(const OutputWriter&) = delete;
  OutputWriter& operator=(const OutputWriter&) = delete;

  // Appends one line and its CR LF; returns how many of its characters were written as "?".
  // Throws GenerationError "Stream write error" with the destination's path.
  std::size_t WriteLine(std::string_view utf8_line);

  // Appends the lines of stretch of text, giving the bytes that WriteLine of each line would: the
  // template's bytes copied where its code page is this writer's and byte-transparent, whole runs
  // of lines encoded at once where the text is UTF-8, line by line otherwise. Tells lost of each
  // line that lost characters, as WriteLine's result would. Throws GenerationError "Stream write
  // error" with the destination's path.
  void WriteStretch(const TemplateText& text, const Stretch& stretch, const LineLosses& lost);

  // Writes what is buffered, flushes it to disk and replaces the destination, unless the file there
  // already holds exactly these bytes. Throws GenerationError "Stream write error" with the
  // destination's path, or "Cannot create file ..." when the destination refuses to be replaced.
  void Commit();

  // True after a Commit that found the output already in place and wrote nothing.
  bool unchanged() const { return unchanged_; }

 private:
  void Flush();
  void Put(std::string_view bytes);
  bool MatchesEarlier(std::string_view bytes);
  void StartWriting();
  void Copy(std::string_view bytes);
  void EncodeLines(std::string_view utf8_lines, std::size_t first_index, const LineLosses& lost);

  FileSystem& fs_;
  std::string path_;
  std::unique_ptr<OutputFile> file_;
  std::unique_ptr<InputStream> earlier_;  // The file at the destination, while it matched every byte so far.
  std::uint64_t matched_ = 0;
  std::string piece_;
  const CodePage& ansi_;
  std::string buffer_;
  bool unchanged_ = false;
};

// Writes lines to path as one output file (see OutputWriter).
void WriteTextFile(FileSystem& fs, const std::string& path, const std::vector<std::string>& lines,
                   const CodePage& ansi);

// ---- implementation of the line walk ----

namespace text_file_internal {
// Lets the line search take 32 bytes at a time where the processor can (on, the default) or
// keeps it to 16; both find the same. For tests of either way.
void SearchWide(bool on);

// Position of the first CR or LF at or after pos, or text.size(); sixteen or eight bytes at a time.
inline std::size_t FindBreak(std::string_view text, std::size_t pos) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  const std::size_t n = text.size();
#if defined(__SSE2__) || defined(_M_X64)
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  for (; pos + 16 <= n; pos += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + pos));
    const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, lf), _mm_cmpeq_epi8(chunk, cr)));
    if (hits != 0) return pos + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(hits)));
  }
#endif
  for (; pos + 8 <= n; pos += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + pos, 8);
    const std::uint64_t lf = word ^ (kOnes * '\n');
    const std::uint64_t cr = word ^ (kOnes * '\r');
    if ((((lf - kOnes) & ~lf) | ((cr - kOnes) & ~cr)) & kHighs) break;
  }
  for (; pos < n; ++pos) {
    if (text[pos] == '\n' || text[pos] == '\r') return pos;
  }
  return n;
}

// Returns the length of the line starting at pos and sets *next to where the next one begins.
inline std::size_t LineAt(std::string_view text, std::size_t pos, std::size_t* next) {
  const std::size_t end = FindBreak(text, pos);
  if (end == text.size()) {
    *next = text.size();
    return text.size() - pos;
  }
  std::size_t after = end;
  if (after < text.size() && text[after] == '\r') ++after;
  if (after < text.size() && text[after] == '\n') ++after;
  *next = after;
  return end - pos;
}
}  // namespace text_file_internal

template <class Visitor>
void TemplateText::ForEachLineIn(const Stretch& stretch, Visitor&& visit) const {
  const std::string_view text = stored().substr(0, stretch.end);
  std::string decoded;
  std::size_t pos = stretch.begin;
  while (pos < text.size()) {
    std::size_t next;
    std::string_view line = text.substr(pos, text_file_internal::LineAt(text, pos, &next));
    if (decode_per_line_) {
      decoded.clear();
      decode_per_line_->Decode(line, &decoded);
      visit(std::string_view(decoded));
    } else {
      visit(line);
    }
    pos = next;
  }
}

}  // namespace mirelund

#endif  // MIRELUND_ENGINE_TEXT_FILE_H_
