#ifndef MIRELUND_BLOCKS_LINE_TEMPLATE_H_
#define MIRELUND_BLOCKS_LINE_TEMPLATE_H_

#include <span>
#include <string>
#include <string_view>

#include "engine/expansion.h"

namespace mirelund {

// Appends to *block one copy of every line template per player index 0 .. player_count - 1,
// with "{x}" replaced by the index and "{n}" by the number index + 1, by plain substitution.
void AppendPerPlayer(std::span<const std::string_view> line_templates, int player_count, LineList* block);

}  // namespace mirelund

#endif  // MIRELUND_BLOCKS_LINE_TEMPLATE_H_
