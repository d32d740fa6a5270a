// Block generation alone, at the largest player count.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "blocks/line_template.h"
#include "engine/expansion.h"

namespace mirelund::bench {
namespace {

constexpr int kPlayers = 100;

// A per-player group shaped like the largest blocks: long aligned lines, both placeholders.
LineList PerPlayerGroup(int player_count) {
  static constexpr std::string_view kLines[] = {
      "  <category name=\"%%Player{x}_Name%%\" sourceid=\"Player{n}\" condition=\"($Player_Count &gt; {x}) and (len $Player{x}_MAC)\">",
      "    <variable name=\"%%Player{x}_Name%% Configured Name\"   sysvar=\"SysVar_Player{x}_S_UserName\"        type=\"string\"    sample=\"Player {n}\"  />",
      "    <variable name=\"%%Player{x}_Name%% Volume\"            sysvar=\"SysVar_Player{x}_I_Transport_Volume\" type=\"integer\"   sample=\"70\"   min=\"0\" max=\"100\"  buttontag=\"Volume\"/>",
      "    <variable name=\"%%Player{x}_Name%% Mute\"              sysvar=\"SysVar_Player{x}_B_Transport_Mute\"   type=\"boolean\"   sample=\"true\" format=\"B: :Muted\"   buttontag=\"Mute,Mute Off\"/>",
      "",
      "    <event name=\"Source Change (My Music)\"       tag=\"SysEvent_Player{x}_SourceChange_MyMusic\"/>",
      "  </category>",
      "",
  };
  LineList block;
  for (int i = 0; i < 6; ++i) AppendPerPlayer(kLines, player_count, &block);
  return block;
}

void BlockGeneration(benchmark::State& state, BlockGenerator generate) {
  std::int64_t bytes = 0;
  std::int64_t lines = 0;
  for (auto _ : state) {
    const LineList block = generate(kPlayers);
    benchmark::DoNotOptimize(block.data());
    lines = static_cast<std::int64_t>(block.size());
    bytes = 0;
    for (const std::string& line : block) bytes += static_cast<std::int64_t>(line.size() + 2);
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["lines"] = static_cast<double>(lines);
}

BENCHMARK_CAPTURE(BlockGeneration, per_player_group_48_lines, PerPlayerGroup)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace mirelund::bench
