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

// The run behind Generate and mirelund-generate: RunGeneration over the six outputs, with ctx's
// files, code page, log and lost-character reports.
RunResult GenerateOutputs(Context& ctx, std::string_view folder_text, const PlayerCountReader& player_count);

}  // namespace mirelund

#endif  // MIRELUND_BLOCKS_OUTPUTS_H_
