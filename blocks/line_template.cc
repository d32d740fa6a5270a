#include "blocks/line_template.h"

#include <cstddef>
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

}  // namespace

void AppendPerPlayer(std::span<const std::string_view> line_templates, int player_count, LineList* block) {
  if (player_count <= 0) return;
  std::vector<Piece> pieces;
  std::vector<std::size_t> ends;
  for (std::string_view line : line_templates) {
    Cut(line, &pieces);
    ends.push_back(pieces.size());
  }
  block->reserve(block->size() + line_templates.size() * static_cast<std::size_t>(player_count));
  for (int x = 0; x < player_count; ++x) {
    const std::string index = std::to_string(x);
    const std::string number = std::to_string(x + 1);
    std::size_t first = 0;
    for (std::size_t end : ends) {
      std::size_t size = 0;
      for (std::size_t i = first; i < end; ++i) {
        size += pieces[i].text.size();
        if (pieces[i].fill) size += (pieces[i].fill == 'x' ? index : number).size();
      }
      std::string& filled = block->emplace_back();
      filled.reserve(size);
      for (std::size_t i = first; i < end; ++i) {
        filled.append(pieces[i].text);
        if (pieces[i].fill) filled.append(pieces[i].fill == 'x' ? index : number);
      }
      first = end;
    }
  }
}

}  // namespace mirelund
