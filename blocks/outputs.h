#ifndef MIRELUND_BLOCKS_OUTPUTS_H_
#define MIRELUND_BLOCKS_OUTPUTS_H_

#include <span>
#include <string_view>

#include "engine/context.h"
#include "engine/expansion.h"
#include "engine/generation/run.h"

namespace mirelund {

// The six outputs, in the order a run produces them.
std::span<const Output* const> Outputs();

// A run over the six outputs on the machine's real files and ANSI code page.
RunResult RunGeneration(LogSink& log, std::string_view folder_text, const PlayerCountReader& player_count);

}  // namespace mirelund

#endif  // MIRELUND_BLOCKS_OUTPUTS_H_
