/*
 * Fills the shared character buffer and the list of line ends together, so that line i runs from
 * the end of line i - 1 to its own end.
 */
#include "engine/line_list.h"

#include <iomanip>

namespace mirelund {

LineList::LineList(std::initializer_list<std::string_view> lines) {
  // Adding up the lengths first lets one reservation hold all the lines.
  std::size_t chars = 0;
  for (std::string_view line : lines) chars += line.size();
  reserve(lines.size(), chars);
  for (std::string_view line : lines) Append(line);
}

std::span<char> LineList::Append(std::string_view line) {
  const std::size_t begin = chars_.size();
  chars_.append(line);
  ends_.push_back(chars_.size());
  // The pointer is taken after the append, which may have moved the buffer; begin is an offset and
  // survives that.
  return std::span<char>(chars_.data() + begin, line.size());
}

void LineList::reserve(std::size_t lines, std::size_t chars) {
  // The arguments count what is still to come, so the present sizes are added.
  ends_.reserve(ends_.size() + lines);
  chars_.reserve(chars_.size() + chars);
}

void PrintTo(const LineList& lines, std::ostream* out) {
  *out << '{';
  const char* separator = "";
  for (std::string_view line : lines) {
    *out << separator << std::quoted(line);
    separator = ", ";
  }
  *out << '}';
}

}  // namespace mirelund
