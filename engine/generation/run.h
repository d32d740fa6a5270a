#ifndef MIRELUND_ENGINE_GENERATION_RUN_H_
#define MIRELUND_ENGINE_GENERATION_RUN_H_

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "engine/context.h"

namespace mirelund {

// The player counts a run accepts, and the count offered before the user chooses one.
inline constexpr int kMinPlayerCount = 1;
inline constexpr int kMaxPlayerCount = 100;
inline constexpr int kDefaultPlayerCount = 9;

// One row of the run's output table.
struct OutputStep {
  std::string_view file_name;
  bool (*create)(Context& ctx, const std::string& Folder, int PlayerCount);
  std::string_view failure_line;
};

// The six outputs, in the order a run produces them.
std::span<const OutputStep> OutputTable();

// The working folder for a folder text: trimmed of characters up to code 32 at both ends,
// then given the path delimiter unless it already ends with one.
std::string FolderFromText(std::string_view folder_text);

// Reads the player count before each output.
using PlayerCountReader = std::function<int()>;

// One run: clears the log, reports and checks the folder, then produces every output of the
// table in order, logging a failure line for each one not produced. GenerationError escapes
// when a template cannot be opened or decoded or an output cannot be created or written.
void RunGeneration(Context& ctx, std::string_view folder_text, const PlayerCountReader& player_count);

// The same on the machine's real files and ANSI code page.
void RunGeneration(LogSink& log, std::string_view folder_text, const PlayerCountReader& player_count);

}  // namespace mirelund

#endif  // MIRELUND_ENGINE_GENERATION_RUN_H_
