#ifndef MIRELUND_ENGINE_GENERATION_RUN_H_
#define MIRELUND_ENGINE_GENERATION_RUN_H_

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/context.h"
#include "engine/expansion.h"

namespace mirelund {

// Reads the player count before each output.
using PlayerCountReader = std::function<int()>;

// What a run did, output by output in table order.
struct RunResult {
  bool folder_found = false;
  bool given_up = false;  // The log sink gave up the wait for another run in the folder.
  std::vector<const Output*> written;
  std::vector<const Output*> not_produced;  // Template missing, or the folder gone during the run.
};

// One run: clears the log, reports and checks the folder, holds it against other runs (waiting for
// them as long as the log sink's Waiting allows, else ending with nothing written), then produces
// every output of the table in order, logging the failure line of each one not produced. While it
// lasts, the file system's waits for files held by other programs go to the log sink's
// WaitingForFile. GenerationError escapes
// when a template cannot be opened or decoded or an output cannot be created or written; the
// outputs before it stay written and the rest are not attempted. The folder's entries reach the
// disk once, when the run ends either way.
RunResult RunGeneration(Context& ctx, std::span<const Output* const> outputs, std::string_view folder_text,
                        const PlayerCountReader& player_count);

}  // namespace mirelund

#endif  // MIRELUND_ENGINE_GENERATION_RUN_H_
