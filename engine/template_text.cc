/*
 * Turns a template's bytes into text and scans it by lines. Decode goes by the byte-order mark:
 * UTF-8 is checked and kept, UTF-16 is converted at once, and anything else stays raw for the code
 * page to decode line by line. ScanLines visits every line, or jumps from hit to hit when the
 * needles can be looked for in the stored bytes. Both ways return stretches as offsets into
 * stored(), leaving out the replaced lines.
 */
#include "engine/template_text.h"

#include <algorithm>

#include "engine/errors.h"

namespace mirelund {
namespace {

bool StartsWith(std::string_view bytes, std::string_view mark) { return bytes.substr(0, mark.size()) == mark; }

long long LineOf(std::string_view text, std::size_t offset) {
  long long line = 1;
  for (std::size_t pos = 0;; ++line) {
    std::size_t next;
    LineAt(text, pos, &next);
    if (next > offset || next >= text.size()) return line;
    pos = next;
  }
}

bool IsBreak(char c) { return c == '\r' || c == '\n'; }

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

TemplateText TemplateText::Decode(std::string bytes, const CodePage& ansi) {
  // A view into bytes, so it must not be used once bytes has been moved.
  std::string_view view(bytes);
  if (StartsWith(view, "\xEF\xBB\xBF")) {
    const std::string_view text = view.substr(3);
    // The length of the valid prefix is also the offset of the first bad byte.
    if (const std::size_t valid = ValidUtf8Prefix(text); valid != text.size()) {
      throw GenerationError(kNoMappingMessage, "", LineOf(text, valid));
    }
    return TemplateText(std::move(bytes), 3, TextEncoding::kUtf8, nullptr);
  }
  const bool little = StartsWith(view, "\xFF\xFE");
  if (little || StartsWith(view, "\xFE\xFF")) {
    // The mark and half a unit. In longer text an odd last byte is ignored instead.
    if (view.size() == 3) throw GenerationError(kNoMappingMessage, "", 1);
    const TextEncoding encoding = little ? TextEncoding::kUtf16LE : TextEncoding::kUtf16BE;
    return TemplateText(Utf16AsUtf8(std::move(bytes), 2, !little), 0, encoding, nullptr);
  }
  return TemplateText(std::move(bytes), 0, TextEncoding::kAnsi, &ansi);
}

TemplateText TemplateText::Read(FileSystem& fs, const std::string& path, const CodePage& ansi) {
  std::string bytes, reason;
  if (!fs.ReadFile(path, &bytes, &reason)) ThrowCannotOpen(fs.AbsolutePath(path), reason);
  try {
    return Decode(std::move(bytes), ansi);
  } catch (const GenerationError& error) {
    // Decode knows no path and throws with an empty one; the path is added here and the line kept.
    throw GenerationError(error.what(), path, error.line());
  }
}

std::vector<std::string> TemplateText::Lines() const {
  std::vector<std::string> lines;
  ForEachLine([&](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

std::vector<Stretch> TemplateText::ScanLines(std::span<const std::string_view> needles,
                                             const LineVisitor& visit) const {
  if (needles.empty()) return ScanEveryLine(visit);
  std::vector<std::string_view> searched;
  for (std::string_view needle : needles) {
    if (needle.empty()) return ScanEveryLine(visit);
    // A line never holds a break character, so this needle cannot match. If all needles go this
    // way, ScanForNeedles visits nothing.
    if (needle.find_first_of("\r\n") != std::string_view::npos) continue;
    // Needles are UTF-8 but the stored bytes may not be: é is C3 A9 in a needle and E9 in
    // Windows-1252. Only ASCII needles on a byte-transparent page can be searched for undecoded.
    if (decode_per_line_ && !(decode_per_line_->IsByteTransparent() && IsAscii(needle))) return ScanEveryLine(visit);
    searched.push_back(needle);
  }
  return ScanForNeedles(searched, visit);
}

std::vector<Stretch> TemplateText::ScanEveryLine(const LineVisitor& visit) const {
  const std::string_view text = stored();
  std::vector<Stretch> stretches(1);
  std::string decoded;
  std::size_t index = 0;
  for (std::size_t pos = 0; pos < text.size(); ++index) {
    std::size_t next;
    const std::size_t length = LineAt(text, pos, &next);
    std::string_view line = text.substr(pos, length);
    if (decode_per_line_) {
      decoded.clear();
      decode_per_line_->Decode(line, &decoded);
      line = decoded;
    }
    if (visit(index, line)) {
      stretches.back().end = pos;
      // The replaced line and its break belong to no stretch. With "a\nX\nb\n" and X replaced, the
      // stretches are [0, 2) and [4, 6), the second with first_index 2.
      stretches.push_back(Stretch{next, next, true, index + 1});
    } else if (next - pos - length != 2) {
      // Only CR LF is two bytes wide; a lone CR or LF, or a last line without a break, ends up
      // here.
      stretches.back().crlf_ended = false;
    }
    pos = next;
  }
  stretches.back().end = text.size();
  return stretches;
}

std::vector<Stretch> TemplateText::ScanForNeedles(std::span<const std::string_view> needles,
                                                  const LineVisitor& visit) const {
  const std::string_view text = stored();
  std::vector<Stretch> stretches(1);
  Breaks in_stretch;
  std::string decoded;
  std::size_t index = 0, pos = 0;
  if (needles.empty()) {
    // Nothing will be visited, but the single stretch still needs its breaks counted to set
    // crlf_ended.
    in_stretch = CountBreaks(text, 0, text.size());
    pos = text.size();
  }
  const MarkerSearch search(needles);
  while (pos < text.size()) {
    Breaks before;
    const std::size_t hit = search.Find(text, pos, &before);
    in_stretch.Add(before);
    index += before.count();
    if (hit == std::string_view::npos) break;
    // A hit may lie in mid-line, so go back to the line's start; pos is itself the start of a
    // line.
    std::size_t begin = hit;
    while (begin > pos && !IsBreak(text[begin - 1])) --begin;
    std::size_t next;
    std::string_view line = text.substr(begin, LineAt(text, begin, &next));
    if (decode_per_line_) {
      decoded.clear();
      decode_per_line_->Decode(line, &decoded);
      line = decoded;
    }
    if (visit(index, line)) {
      stretches.back().end = begin;
      stretches.back().crlf_ended = in_stretch.all_crlf();
      stretches.push_back(Stretch{next, next, true, index + 1});
      in_stretch = Breaks{};
      ++index;
    } else {
      // Counted from the hit, since the breaks before it are already in in_stretch.
      const Breaks own = CountBreaks(text, hit, next);
      in_stretch.Add(own);
      index += own.count();
    }
    pos = next;
  }
  Stretch& last = stretches.back();
  last.end = text.size();
  // Counting breaks cannot reveal a last line that has none, so a stretch that isn't empty must
  // also end in LF.
  last.crlf_ended = in_stretch.all_crlf() && (last.begin == last.end || text.back() == '\n');
  return stretches;
}

}  // namespace mirelund
