#include "blocks/line_template.h"

#include <charconv>
#include <cstddef>
#include <span>
#include <vector>

namespace mirelund {
namespace {

// A line template cut at its placeholders: text, then what follows it ('x', 'n', or 0 at the end).
struct Piece {
  std::string_view text;
  char fill;
};

void Cut(std::string_view line, std::vector<Piece>* pieces) {
  std::size_t start = 0;
  for (std::size_t at = line.find('{'); at != std::string_view::npos; at = line.find('{', at)) {
    if (at + 2 < line.size() && (line[at + 1] == 'x' || line[at + 1] == 'n') && line[at + 2] == '}') {
      pieces->push_back({line.substr(start, at - start), line[at + 1]});
      at += 3;
      start = at;
    } else {
      ++at;
    }
  }
  pieces->push_back({line.substr(start), 0});
}

// Where a filled line shows the index or the number.
struct Place {
  std::size_t at;
  bool number;
};

// The line templates filled in for one player at a time. A player's lines differ from the lines of
// the player before only in their digits, unless the index or the number gains a digit: the lines
// are laid out again when one does, and otherwise copied with the new digits written over the old.
class FilledLines {
 public:
  explicit FilledLines(std::span<const std::string_view> line_templates) : lines_(line_templates.size()) {
    for (std::string_view line : line_templates) {
      Cut(line, &pieces_);
      ends_.push_back(pieces_.size());
    }
    places_end_.resize(lines_.size());
  }

  // Appends the lines for index and number to *block.
  void Append(std::string_view index, std::string_view number, LineList* block) {
    if (index.size() != index_width_ || number.size() != number_width_) LayOut(index, number);
    std::size_t place = 0;
    for (std::size_t line = 0; line < lines_.size(); ++line) {
      const std::span<char> filled = block->Append(lines_[line]);
      for (; place < places_end_[line]; ++place) {
        char* at = filled.data() + places_[place].at;
        for (const char digit : places_[place].number ? number : index) *at++ = digit;
      }
    }
  }

 private:
  void LayOut(std::string_view index, std::string_view number) {
    index_width_ = index.size();
    number_width_ = number.size();
    places_.clear();
    std::size_t first = 0;
    for (std::size_t line = 0; line < lines_.size(); ++line) {
      std::string& laid_out = lines_[line];
      laid_out.clear();
      for (std::size_t i = first; i < ends_[line]; ++i) {
        laid_out.append(pieces_[i].text);
        if (!pieces_[i].fill) continue;
        places_.push_back({laid_out.size(), pieces_[i].fill == 'n'});
        laid_out.append(pieces_[i].fill == 'n' ? number : index);
      }
      places_end_[line] = places_.size();
      first = ends_[line];
    }
  }

  std::vector<Piece> pieces_;
  std::vector<std::size_t> ends_;        // Of each line's pieces.
  std::vector<std::string> lines_;       // Laid out for an index and a number of the widths below.
  std::vector<Place> places_;            // In line order.
  std::vector<std::size_t> places_end_;  // Of each line's places.
  std::size_t index_width_ = 0;
  std::size_t number_width_ = 0;
};

// The decimal digits of value, in the storage of *digits.
std::string_view Decimal(int value, char (*digits)[12]) {
  const char* end = std::to_chars(*digits, *digits + sizeof *digits, value).ptr;
  return std::string_view(*digits, static_cast<std::size_t>(end - *digits));
}

}  // namespace

void AppendPerPlayer(std::span<const std::string_view> line_templates, int player_count, LineList* block) {
  if (player_count <= 0) return;
  const std::size_t players = static_cast<std::size_t>(player_count);
  std::size_t chars = 0;
  for (std::string_view line : line_templates) chars += line.size();
  block->reserve(line_templates.size() * players, chars * players);
  FilledLines lines(line_templates);
  char index[12], number[12];
  for (int x = 0; x < player_count; ++x) lines.Append(Decimal(x, &index), Decimal(x + 1, &number), block);
}

}  // namespace mirelund
