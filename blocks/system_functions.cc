/*
 * Builds the player choice lists of the system functions output, in two variants that differ only
 * by a leading "<selected>" entry. Two small wrappers fix that choice, so the marker rules can
 * call either variant with a player count alone. Each rule picks its variant by index, and
 * kSystemFunctionsOutput carries the rules to both SystemFunctions_Create overloads.
 */
#include "blocks/system_functions.h"

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "blocks/line_template.h"

namespace mirelund {
namespace {

constexpr std::string_view kLines[] = {
    R"(        <choice name="&lt;selected&gt;" value="-1" condition="len $Player0_MAC"/>)",
    R"(        <choice name="%%Player{x}_Name%%" value="{x}" sourceid="Player{n}" condition="len $Player{x}_MAC"/>)",
};
constexpr std::string_view kSelectedLine = kLines[0];
constexpr std::span<const std::string_view> kPlayerLines = std::span(kLines).subspan<1>();

LineList WithoutSelected(int PlayerCount) { return SystemFunctions_PlayerList(PlayerCount, false); }
LineList WithSelected(int PlayerCount) { return SystemFunctions_PlayerList(PlayerCount, true); }

constexpr std::array<BlockGenerator, 2> kBlocks = {WithoutSelected, WithSelected};
// The 1 and 0 index kBlocks, so swapping the wrappers there would swap the lists.
constexpr std::array kMarkers = {
    MarkerRule{"<INSERT_PLAYER_LIST_WITH_SELECTED/>", 1, "Added {count} player list (sel) lines to SystemFunctions at {index}"},
    MarkerRule{"<INSERT_PLAYER_LIST/>", 0, "Added {count} player list lines to SystemFunctions at {index}"},
};
constexpr BlockRules kRules{kBlocks, kMarkers};

}  // namespace

const Output kSystemFunctionsOutput{"2_SystemFunctions.xml", "SystemFunctions",
                                    "ERROR: Can't create SystemFunctions", &kRules};

LineList SystemFunctions_PlayerList(int PlayerCount, bool IncludeSelected) {
  LineList Insert;
  // Added directly and once, since it holds no {x} or {n}; it therefore appears even when
  // PlayerCount is below 1.
  if (IncludeSelected) Insert.push_back(kSelectedLine);
  AppendPerPlayer(kPlayerLines, PlayerCount, &Insert);
  return Insert;
}

bool SystemFunctions_Create(Context& ctx, const std::string& SrceFQFilename, const std::string& DestFQFilename,
                            int PlayerCount) {
  return ExpandOutput(ctx, kSystemFunctionsOutput, SrceFQFilename, DestFQFilename, PlayerCount);
}

bool SystemFunctions_Create(Context& ctx, const std::string& Folder, int PlayerCount) {
  return ExpandOutputInFolder(ctx, kSystemFunctionsOutput, Folder, PlayerCount);
}

}  // namespace mirelund
