/*
 * Builds the system variables output from three per-player blocks: a full category of variables, a
 * synchronisation list and a selection list. The first block comes from the table below, the other
 * two from blocks/sync_selection_lists.cc, and all three generators have the same shape, a
 * function from a player count to a LineList. kBlocks lines them up, kMarkers ties each marker to
 * one of them by position, and kRules joins the two. kSystemVariablesOutput carries those rules
 * with the file name and error text, and both SystemVariables_Create overloads hand it to the
 * engine with the count they were given.
 */
#include "blocks/system_variables.h"

#include <array>
#include <string_view>

#include "blocks/line_template.h"
#include "blocks/sync_selection_lists.h"

namespace mirelund {
namespace {

constexpr std::string_view kPlayerLines[] = {
    R"xml(  <category name="%%Player{x}_Name%%" sourceid="Player{n}" condition="($Player_Count &gt; {x}) and (len $Player{x}_MAC)">)xml",
    R"xml(    <variable name="%%Player{x}_Name%% Configured Name (ID9)"   sysvar="SysVar_Player{x}_S_UserName"                      type="string"    sample="Player {n}"  />)xml",
    R"xml(    <variable name="%%Player{x}_Name%% Name from System"        sysvar="SysVar_Player{x}_S_RealName"                      type="string"    sample="{n}_Zone {n}"  buttontag="Instance ID"/>)xml",
    R"xml(    <variable name="%%Player{x}_Name%% Player Power"            sysvar="SysVar_Player{x}_B_Power"                         type="boolean"   format="B:Off:On"/>)xml",
    R"xml()xml",
    R"xml(    <variable name="%%Player{x}_Name%% Transport State"         sysvar="SysVar_Player{x}_I_Transport"                     type="integer"   sample="0"     format="L:0:Stop:1:Pause:2:Play" buttontag="Transport" />)xml",
    R"xml(    <variable name="%%Player{x}_Name%% Playing"                 sysvar="SysVar_Player{x}_B_Transport_Playing"             type="boolean"   sample="true"  format="B: :Playing"             buttontag="Play,Play/Pause"/>)xml",
    R"xml(    <variable name="%%Player{x}_Name%% Not Playing"             sysvar="SysVar_Player{x}_B_Transport_NotPlaying"          type="boolean"   sample="true"  format="B: :NOT Playing"/>)xml",
    R"xml(    <variable name="%%Player{x}_Name%% Paused"                  sysvar="SysVar_Player{x}_B_Transport_Paused"              type="boolean"   sample="true"  format="B: :Paused"              buttontag="Pause"/>)xml",
    R"xml(    <variable name="%%Player{x}_Name%% Stopped"                 sysvar="SysVar_Player{x}_B_Transport_Stopped"             type="boolean"   sample="true"  format="B: :Stopped"             buttontag="Stop"/>)xml",
    R"xml(    <variable name="%%Player{x}_Name%% Can Play"                sysvar="SysVar_Player{x}_B_Transport_CanPlay"             type="boolean"   sample="true"/>)xml",
    R"xml(    <variable name="%%Player{x}_Name%% Can Pause"               sysvar="SysVar_Player{x}_B_Transport_CanPause"            type="boolean"   sample="true"/>)xml",
    R"xml(    <variable name="%%Player{x}_Name%% Can Stop"                sysvar="SysVar_Player{x}_B_Transport_CanStop"             type="boolean"   sample="true"/>)xml",
    R"xml(    <variable name="%%Player{x}_Name%% Can Previous"            sysvar="SysVar_Player{x}_B_Transport_CanPrev"             type="boolean"   sample="true"/>)xml",
    R"xml(    <variable name="%%Player{x}_Name%% Can Next"                sysvar="SysVar_Player{x}_B_Transport_CanNext"             type="boolean"   sample="true"/>)xml",
    R"xml()xml",
    R"xml(    <variable name="%%Player{x}_Name%% Position (in seconds)"   sysvar="SysVar_Player{x}_I_Transport_Position"            type="integer"   sample="91" />)xml",
    R"xml(    <variable name="%%Player{x}_Name%% Position (as time)"      sysvar="SysVar_Player{x}_S_Transport_Position_AsString"   type="string"    sample="1:31"                    buttontag="NP Elapsed"/>)xml",
    R"xml(    <variable name="%%Player{x}_Name%% Duration (in seconds)"   sysvar="SysVar_Player{x}_I_Transport_Duration"            type="integer"   sample="197"/>)xml",
    R"xml(    <variable name="%%Player{x}_Name%% Duration (as time)"      sysvar="SysVar_Player{x}_S_Transport_Duration_AsString"   type="string"    sample="3:17"                    buttontag="NP Duration"/>)xml",
    R"xml(    <variable name="%%Player{x}_Name%% Progress (percent)"      sysvar="SysVar_Player{x}_I_Transport_Progress"            type="integer"   sample="73"    min="0" max="100" buttontag="NP Progress"/>)xml",
    R"xml()xml",
    R"xml(    <variable name="%%Player{x}_Name%% Volume"                  sysvar="SysVar_Player{x}_I_Transport_Volume"              type="integer"   sample="70"                                         min="0" max="100"  buttontag="Volume"/>)xml",
    R"xml(    <variable name="%%Player{x}_Name%% Mute"                    sysvar="SysVar_Player{x}_B_Transport_Mute"                type="boolean"   sample="true"  format="B: :Muted"                                      buttontag="Mute,Mute Off"/>)xml",
    R"xml(    <variable name="%%Player{x}_Name%% Repeat"                  sysvar="SysVar_Player{x}_I_Transport_Repeat"              type="integer"   sample="0"     format="L:0:None:1:Song:2:Playlist" buttontag="Repeat"/>)xml",
    R"xml(    <variable name="%%Player{x}_Name%% Repeat None"             sysvar="SysVar_Player{x}_B_Transport_Repeat_None"         type="boolean"   sample="true"  format="B: :None"                   buttontag="Repeat Off"/>)xml",
    R"xml(    <variable name="%%Player{x}_Name%% Repeat Song"             sysvar="SysVar_Player{x}_B_Transport_Repeat_Song"         type="boolean"   sample="true"  format="B: :Song"                   buttontag="Repeat 1"/>)xml",
    R"xml(    <variable name="%%Player{x}_Name%% Repeat Playlist"         sysvar="SysVar_Player{x}_B_Transport_Repeat_Playlist"     type="boolean"   sample="true"  format="B: :Playlist"               buttontag="Repeat On"/>)xml",
    R"xml(    <variable name="%%Player{x}_Name%% Repeat (any)"            sysvar="SysVar_Player{x}_B_Transport_Repeat_Any"          type="boolean"   sample="true"  format="B: :Repeat"                 buttontag="Repeat"/>)xml",
    R"xml(    <variable name="%%Player{x}_Name%% Shuffle"                 sysvar="SysVar_Player{x}_I_Transport_Shuffle"             type="integer"   sample="0"     format="L:0:None:1:Song:2:Album"    buttontag="Shuffle"/>)xml",
    R"xml(    <variable name="%%Player{x}_Name%% Shuffle None"            sysvar="SysVar_Player{x}_B_Transport_Shuffle_None"        type="boolean"   sample="true"  format="B: :None"                   buttontag="Shuffle Off"/>)xml",
    R"xml(    <variable name="%%Player{x}_Name%% Shuffle Song"            sysvar="SysVar_Player{x}_B_Transport_Shuffle_Song"        type="boolean"   sample="true"  format="B: :Song"                   buttontag="Shuffle On"/>)xml",
    R"xml(    <variable name="%%Player{x}_Name%% Shuffle Album"           sysvar="SysVar_Player{x}_B_Transport_Shuffle_Album"       type="boolean"   sample="true"  format="B: :Album"                  buttontag="Shuffle Album"/>)xml",
    R"xml(    <variable name="%%Player{x}_Name%% Shuffle (any)"           sysvar="SysVar_Player{x}_B_Transport_Shuffle_Any"         type="boolean"   sample="true"  format="B: :Shuffle"                buttontag="Shuffle"/>)xml",
    R"xml()xml",
    R"xml(    <variable name="%%Player{x}_Name%% Queue List"              sysvar="SysVar_Player{x}_L_Queue_Entries%"                type="list"                                       buttontag="Queue"/>)xml",
    R"xml(    <variable name="%%Player{x}_Name%% Queue Index"             sysvar="SysVar_Player{x}_I_Queue_Index"                   type="integer"   sample="0"                       buttontag="Queue Index"/>)xml",
    R"xml(    <variable name="%%Player{x}_Name%% Queue Count"             sysvar="SysVar_Player{x}_I_Queue_Count"                   type="integer"   sample="12"                      buttontag="Queue Count"/>)xml",
    R"xml()xml",
    R"xml(    <variable name="%%Player{x}_Name%% Now Playing Source"      sysvar="SysVar_Player{x}_S_NowPlaying_Source"             type="string"    sample="Spotify"                          buttontag="NP Source"/>)xml",
    R"xml(    <variable name="%%Player{x}_Name%% Now Playing Station"     sysvar="SysVar_Player{x}_S_NowPlaying_Station"            type="string"    sample="100.9 FM"                         buttontag="NP Station"/>)xml",
    R"xml(    <variable name="%%Player{x}_Name%% Now Playing Track"       sysvar="SysVar_Player{x}_S_NowPlaying_Track"              type="string"    sample="I've Got the World on a String"  buttontag="NP Title"/>)xml",
    R"xml(    <variable name="%%Player{x}_Name%% Now Playing Artist"      sysvar="SysVar_Player{x}_S_NowPlaying_Artist"             type="string"    sample="Frank Dravino"                    buttontag="NP Artist"/>)xml",
    R"xml(    <variable name="%%Player{x}_Name%% Now Playing Album"       sysvar="SysVar_Player{x}_S_NowPlaying_Album"              type="string"    sample="This is Dravino"                  buttontag="NP Album"/>)xml",
    R"xml(    <variable name="%%Player{x}_Name%% Now Playing Genre"       sysvar="SysVar_Player{x}_S_NowPlaying_Genre"              type="string"    sample="Jazz"/>)xml",
    R"xml(    <variable name="%%Player{x}_Name%% Now Playing Path"        sysvar="SysVar_Player{x}_S_NowPlaying_Path"               type="string"    sample="/path"/>)xml",
    R"xml(    <variable name="%%Player{x}_Name%% Now Playing Art"         sysvar="SysVar_Player{x}_A_NowPlaying_Art"                type="image"                                      buttontag="NP Cover"/>)xml",
    R"xml(    <variable name="%%Player{x}_Name%% Now Playing Art 2"       sysvar="SysVar_Player{x}_A_NowPlaying_Art2"               type="image"                                      buttontag="NP Cover 2"/>)xml",
    R"xml(    <variable name="%%Player{x}_Name%% Can Rate"                sysvar="SysVar_Player{x}_B_NowPlaying_CanRate"            type="boolean"   format="B: :Rateable"/>)xml",
    R"xml(    <variable name="%%Player{x}_Name%% Can Rate Positive"       sysvar="SysVar_Player{x}_B_NowPlaying_CanRatePositive"    type="boolean"   format="B: :Rateable"            buttontag="Thumbs Up"     tagtype="visible"/>)xml",
    R"xml(    <variable name="%%Player{x}_Name%% Can Rate Negative"       sysvar="SysVar_Player{x}_B_NowPlaying_CanRateNegative"    type="boolean"   format="B: :Rateable"            buttontag="Thumbs Down"   tagtype="visible"/>)xml",
    R"xml(  </category>)xml",
    R"xml()xml",
};

// The order fixes the indexes used by kMarkers: 0 is the player categories, 1 the sync list and 2
// the selection list. Add a new generator at the end, since inserting one earlier shifts the later
// indexes and would put the wrong block at a marker without a compile error.
constexpr std::array<BlockGenerator, 3> kBlocks = {
    SystemVariables_IndividualPlayer, SystemVariables_SyncPlayerList, SystemVariables_SelPlayerList};
// Each rule holds the marker text, the index of its generator in kBlocks and the log text, with
// {count} and {index} left to be filled in. Rules are tested in the order written here. No marker
// text is contained in another, so a line holding just one marker can match only one rule. For 3
// players the three blocks hold 159, 6 and 3 lines.
constexpr std::array kMarkers = {
    MarkerRule{"<INSERT_PLAYER_VARIABLES/>", 0, "Added {count} player variable lines to SystemVariables at {index}"},
    MarkerRule{"<INSERT_SYNC_PLAYER_LIST/>", 1, "Added {count} player sync lines to SystemVariables at {index}"},
    MarkerRule{"<INSERT_SELECTED_PLAYER_LIST/>", 2, "Added {count} player select lines to SystemVariables at {index}"},
};
// The output below is given the address of this object, so it needs static lifetime; a local would
// leave that pointer dangling.
constexpr BlockRules kRules{kBlocks, kMarkers};

}  // namespace

// StreamLog in cli/generate_command.cc compares each log message with the failure_line of every
// output to name a missing template on the error stream. It also prints messages that begin with
// "ERROR: " when the log is quiet, so keep that prefix when rewording the error text.
const Output kSystemVariablesOutput{"3_SystemVariables.xml", "SystemVariables",
                                    "ERROR: Can't create SystemVariables", &kRules};

// Starts from an empty list on each call and lets AppendPerPlayer add the whole table for each
// player, so nothing carries over between calls. A player's 53 lines stay together: for 2 players
// the first category is closed and followed by its empty line before the second opens at position
// 53, counted from 0. A count of 0 gives an empty list.
LineList SystemVariables_IndividualPlayer(int PlayerCount) {
  LineList InsertPlayer;
  AppendPerPlayer(kPlayerLines, PlayerCount, &InsertPlayer);
  return InsertPlayer;
}

// Works on the two full names it is given, source first and destination second; both are strings,
// so swapping them still compiles. PlayerCount is passed on without a range check here, and with a
// count below 1 the three generators give empty lists.
bool SystemVariables_Create(Context& ctx, const std::string& SrceFQFilename, const std::string& DestFQFilename,
                            int PlayerCount) {
  return ExpandOutput(ctx, kSystemVariablesOutput, SrceFQFilename, DestFQFilename, PlayerCount);
}

// Takes only a folder, leaving the template and output paths to ExpandOutputInFolder. It is told
// apart from the overload above by the number of arguments, so a call that leaves out the
// destination would pick this one and treat the source file name as a folder.
bool SystemVariables_Create(Context& ctx, const std::string& Folder, int PlayerCount) {
  return ExpandOutputInFolder(ctx, kSystemVariablesOutput, Folder, PlayerCount);
}

}  // namespace mirelund
