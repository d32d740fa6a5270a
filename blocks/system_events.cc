/*
 * Expands the system events output, giving every player a category of transport, shuffle, repeat
 * and source events. Data flows from a fixed line table through AppendPerPlayer into a list, and a
 * marker rule names the generator whose list goes into the template. kSystemEventsOutput bundles
 * the file name, the error text and these rules. Both SystemEvents_Create overloads pass that one
 * object to the engine, so a change to the table or the rules reaches both.
 */
#include "blocks/system_events.h"

#include <array>
#include <string_view>

#include "blocks/line_template.h"

namespace mirelund {
namespace {

// One player's block: an opening category, 21 events, the closing tag and an empty line, 24
// entries in all, so 9 players give 216 lines. The header states the 24, so adding an event means
// changing it there too. The xml delimiter is needed because the text contains a parenthesis
// followed by a quote, which would end a plain raw string early.
constexpr std::string_view kPlayerLines[] = {
    R"xml(  <category name="Player %%Player{x}_Name%% (%%Player{x}_MAC%%) Events" sourceid="Player{n}" condition="($Player_Count &gt; {x}) and (len $Player{x}_MAC)">)xml",
    R"xml(    <event name="Play"            tag="SysEvent_Player{x}_TransportPlay" />)xml",
    R"xml(    <event name="Pause"           tag="SysEvent_Player{x}_TransportPause" />)xml",
    R"xml(    <event name="Stop"            tag="SysEvent_Player{x}_TransportStop" />)xml",
    R"xml(    <event name="Shuffle None"    tag="SysEvent_Player{x}_ShuffleNone" />)xml",
    R"xml(    <event name="Shuffle Song"    tag="SysEvent_Player{x}_ShuffleSong" />)xml",
    R"xml(    <event name="Shuffle Album"   tag="SysEvent_Player{x}_ShuffleAlbum" />)xml",
    R"xml(    <event name="Repeat None"     tag="SysEvent_Player{x}_RepeatNone" />)xml",
    R"xml(    <event name="Repeat Song"     tag="SysEvent_Player{x}_RepeatSong" />)xml",
    R"xml(    <event name="Repeat Playlist" tag="SysEvent_Player{x}_RepeatPlaylist"/>)xml",
    R"xml(    <event name="Source Change"   tag="SysEvent_Player{x}_SourceChange"/>)xml",
    R"xml(    <event name="Source Change (My Music)"       tag="SysEvent_Player{x}_SourceChange_MyMusic"/>)xml",
    R"xml(    <event name="Source Change (Internet Radio)" tag="SysEvent_Player{x}_SourceChange_InternetRadio"/>)xml",
    R"xml(    <event name="Source Change (Favorites)"      tag="SysEvent_Player{x}_SourceChange_Favorites"/>)xml",
    R"xml(    <event name="Source Change (Airplay 2)"      tag="SysEvent_Player{x}_SourceChange_Airplay2"/>)xml",
    R"xml(    <event name="Source Change (BBC Sounds)"     tag="SysEvent_Player{x}_SourceChange_BBCSounds"/>)xml",
    R"xml(    <event name="Source Change (iHeartRadio)"    tag="SysEvent_Player{x}_SourceChange_iHeartRadio"/>)xml",
    R"xml(    <event name="Source Change (Pandora)"        tag="SysEvent_Player{x}_SourceChange_Pandora"/>)xml",
    R"xml(    <event name="Source Change (Qobuz)"          tag="SysEvent_Player{x}_SourceChange_Qobuz"/>)xml",
    R"xml(    <event name="Source Change (SiriusXM)"       tag="SysEvent_Player{x}_SourceChange_SiriusXM"/>)xml",
    R"xml(    <event name="Source Change (SoundMachine)"   tag="SysEvent_Player{x}_SourceChange_SoundMachine"/>)xml",
    R"xml(    <event name="Source Change (Spotify)"        tag="SysEvent_Player{x}_SourceChange_Spotify"/>)xml",
    R"xml(  </category>)xml",
    R"xml()xml",
};

constexpr std::array<BlockGenerator, 1> kBlocks = {SystemEvents_PlayerList};
// The 0 is an index into kBlocks, so the order there matters once a second generator is added.
constexpr std::array kMarkers = {
    MarkerRule{"<INSERT_PLAYER_CATEGORY/>", 0, "Added {count} player event lines to SystemEvents at {index}"},
};
constexpr BlockRules kRules{kBlocks, kMarkers};

}  // namespace

// The error text opens with "ERROR: ", which lets it through a quiet log in
// cli/generate_command.cc.
const Output kSystemEventsOutput{"4_SystemEvents.xml", "SystemEvents",
                                 "ERROR: Can't create SystemEvents", &kRules};

LineList SystemEvents_PlayerList(int PlayerCount) {
  LineList Insert;
  AppendPerPlayer(kPlayerLines, PlayerCount, &Insert);
  return Insert;
}

bool SystemEvents_Create(Context& ctx, const std::string& SrceFQFilename, const std::string& DestFQFilename,
                         int PlayerCount) {
  return ExpandOutput(ctx, kSystemEventsOutput, SrceFQFilename, DestFQFilename, PlayerCount);
}

bool SystemEvents_Create(Context& ctx, const std::string& Folder, int PlayerCount) {
  return ExpandOutputInFolder(ctx, kSystemEventsOutput, Folder, PlayerCount);
}

}  // namespace mirelund
