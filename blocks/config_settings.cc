/*
 * Supplies the player settings of the ConfigSettings output. kConfigSettingsOutput ties the file
 * name, the error line and the block rules together, and the rules point to
 * ConfigSettings_PlayerList, which fills the two line templates for each player. Both
 * ConfigSettings_Create overloads pass that same object on.
 */
#include "blocks/config_settings.h"

#include <array>
#include <string_view>

#include "blocks/line_template.h"

namespace mirelund {
namespace {

// "{x}" is the index from 0 and "{n}" the number from 1. The second player thus gets the variable
// Player1_Name, the label "Player 2 Name" and the condition $Player_Count > 1, true from two
// players up.
constexpr std::string_view kPlayerLines[] = {
    R"(    <setting name="Player {n} Name"         type="string" variable="Player{x}_Name"  sourceid="Player{n}"  newsourcedefault="Player {n}"  condition="$Player_Count > {x}" />)",
    R"(    <setting name="Player {n} MAC Address"  type="string" variable="Player{x}_MAC"   sourceid="Player{n}"  default="xx:xx:xx:xx:xx:xx"  condition="$Player_Count > {x}" description="The MAC address from the configuration utility (Manage/Players). [Format = xx:xx:xx:xx:xx:xx where x is a hex digit from 0-F]" />)",
};

constexpr std::array<BlockGenerator, 1> kBlocks = {ConfigSettings_PlayerList};
constexpr std::array kMarkers = {
    MarkerRule{"<INSERT_PLAYER_LIST/>", 0, "Added {count} player list (sel) lines to ConfigSettings at {index}"},
};
constexpr BlockRules kRules{kBlocks, kMarkers};

}  // namespace

const Output kConfigSettingsOutput{"1_ConfigSettings.xml", "ConfigSettings",
                                   "ERROR: Can't create ConfigSettings", &kRules};

LineList ConfigSettings_PlayerList(int PlayerCount) {
  LineList Insert;
  AppendPerPlayer(kPlayerLines, PlayerCount, &Insert);
  return Insert;
}

bool ConfigSettings_Create(Context& ctx, const std::string& SrceFQFilename, const std::string& DestFQFilename,
                           int PlayerCount) {
  return ExpandOutput(ctx, kConfigSettingsOutput, SrceFQFilename, DestFQFilename, PlayerCount);
}

bool ConfigSettings_Create(Context& ctx, const std::string& Folder, int PlayerCount) {
  return ExpandOutputInFolder(ctx, kConfigSettingsOutput, Folder, PlayerCount);
}

}  // namespace mirelund
