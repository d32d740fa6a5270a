#ifndef MIRELUND_ENGINE_TEMPLATE_TEXT_H_
#define MIRELUND_ENGINE_TEMPLATE_TEXT_H_

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/code_page.h"
#include "engine/marker_search.h"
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

template <class Visitor>
void TemplateText::ForEachLineIn(const Stretch& stretch, Visitor&& visit) const {
  const std::string_view text = stored().substr(0, stretch.end);
  std::string decoded;
  std::size_t pos = stretch.begin;
  while (pos < text.size()) {
    std::size_t next;
    std::string_view line = text.substr(pos, LineAt(text, pos, &next));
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

#endif  // MIRELUND_ENGINE_TEMPLATE_TEXT_H_
