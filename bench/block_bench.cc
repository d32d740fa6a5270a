// Block generation alone, at the largest player count.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "blocks/config_settings.h"
#include "blocks/sync_selection_lists.h"
#include "blocks/system_events.h"
#include "blocks/system_functions.h"
#include "blocks/system_variables.h"

namespace mirelund::bench {
namespace {

constexpr int kPlayers = 100;

// These two adapters fix the second argument, because a BlockGenerator is called with a player
// count alone.
LineList WithSelected(int player_count) { return SystemFunctions_PlayerList(player_count, true); }
LineList WithoutSelected(int player_count) { return SystemFunctions_PlayerList(player_count, false); }

// Every block one run generates, in the run's order.
constexpr BlockGenerator kRunBlocks[] = {ConfigSettings_PlayerList,
                                         WithoutSelected,
                                         WithSelected,
                                         SystemVariables_IndividualPlayer,
                                         SystemVariables_SyncPlayerList,
                                         SystemVariables_SelPlayerList,
                                         SystemEvents_PlayerList};

// Each iteration sets the totals back to zero, so after the loop they describe one pass over
// kRunBlocks and not the sum of all iterations.
void AllBlocksOfARun(benchmark::State& state) {
  std::int64_t bytes = 0;
  std::int64_t lines = 0;
  for (auto _ : state) {
    bytes = 0;
    lines = 0;
    for (BlockGenerator generate : kRunBlocks) {
      // The list is built and freed inside the timed loop, so the time covers its allocation and
      // its release.
      const LineList block = generate(kPlayers);
      benchmark::DoNotOptimize(block);
      lines += static_cast<std::int64_t>(block.size());
      // The 2 counts the line break that ends each line in an output, so an empty line still adds
      // 2 bytes.
      for (std::string_view line : block) bytes += static_cast<std::int64_t>(line.size() + 2);
    }
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["lines"] = static_cast<double>(lines);
}

// Times one generator. The counting is kept out of the time here, while AllBlocksOfARun includes
// it; the block is freed after the timer resumes, so its release counts in both.
void BlockGeneration(benchmark::State& state, BlockGenerator generate) {
  std::int64_t bytes = 0;
  std::int64_t lines = 0;
  for (auto _ : state) {
    const LineList block = generate(kPlayers);
    benchmark::DoNotOptimize(block);
    state.PauseTiming();
    lines = static_cast<std::int64_t>(block.size());
    bytes = 0;
    for (std::string_view line : block) bytes += static_cast<std::int64_t>(line.size() + 2);
    state.ResumeTiming();
  }
  // bytes holds one block's size, so the product is the total that the library divides by the
  // elapsed time.
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["lines"] = static_cast<double>(lines);
}

// The second argument becomes the case's name after "BlockGeneration/", and the third is passed to
// the function as generate.
BENCHMARK_CAPTURE(BlockGeneration, ConfigSettings_PlayerList, ConfigSettings_PlayerList)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BlockGeneration, SystemFunctions_PlayerList_selected, WithSelected)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BlockGeneration, SystemVariables_IndividualPlayer, SystemVariables_IndividualPlayer)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BlockGeneration, SystemVariables_SyncPlayerList, SystemVariables_SyncPlayerList)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BlockGeneration, SystemVariables_SelPlayerList, SystemVariables_SelPlayerList)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BlockGeneration, SystemEvents_PlayerList, SystemEvents_PlayerList)->Unit(benchmark::kMicrosecond);
// The explicit name puts this case under the same prefix as the captured ones, so a single filter
// on BlockGeneration selects them together.
BENCHMARK(AllBlocksOfARun)->Name("BlockGeneration/all_blocks_of_a_run")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace mirelund::bench
