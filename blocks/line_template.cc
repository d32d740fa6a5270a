#include "blocks/line_template.h"

#include <cstddef>

namespace mirelund {

void AppendPerPlayer(std::span<const std::string_view> line_templates, int player_count, LineList* block) {
  if (player_count <= 0) return;
  block->reserve(block->size() + line_templates.size() * static_cast<std::size_t>(player_count));
  for (int x = 0; x < player_count; ++x) {
    const std::string index = std::to_string(x);
    const std::string number = std::to_string(x + 1);
    for (std::string_view line : line_templates) {
      block->push_back(FillIn(FillIn(line, "x", index), "n", number));
    }
  }
}

}  // namespace mirelund
