/*
 * Builds the synchronisation and selection variable lines that blocks/system_variables.cc places
 * at two of its markers, each function running its own slice of one shared line table through
 * AppendPerPlayer into a fresh list.
 */
#include "blocks/sync_selection_lists.h"

#include <span>
#include <string_view>

#include "blocks/line_template.h"

namespace mirelund {
namespace {

constexpr std::string_view kLines[] = {
    R"xml(    <variable name="%%Player{x}_Name%% Synchronized"      sysvar="SysVar_Player{x}_B_Synced"      type="boolean"   format="B: :Synced"  condition="($Player_Count &gt; {x}) and (len $Player{x}_MAC)"/>)xml",
    R"xml(    <variable name="%%Player{x}_Name%% Synced To"         sysvar="SysVar_Player{x}_I_SyncedTo"    type="integer"                        condition="($Player_Count &gt; {x}) and (len $Player{x}_MAC)"/>)xml",
    R"xml(    <variable name="%%Player{x}_Name%% Selected" sysvar="SysVar_PlayerS_B_Player{x}%" type="boolean" condition="($Player_Count &gt; {x}) and (len $Player{x}_MAC)"/>)xml",
};
// The split goes by position: entries 0 and 1 are sync lines and the rest selection lines, so a
// third sync line needs both 2s raised to 3.
constexpr std::span<const std::string_view> kSyncLines = std::span(kLines).first<2>();
constexpr std::span<const std::string_view> kSelLines = std::span(kLines).subspan<2>();

}  // namespace

LineList SystemVariables_SyncPlayerList(int PlayerCount) {
  LineList InsertSyncList;
  AppendPerPlayer(kSyncLines, PlayerCount, &InsertSyncList);
  return InsertSyncList;
}

LineList SystemVariables_SelPlayerList(int PlayerCount) {
  LineList InsertSelList;
  AppendPerPlayer(kSelLines, PlayerCount, &InsertSelList);
  return InsertSelList;
}

}  // namespace mirelund
