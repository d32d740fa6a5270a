/*
 * Checks the generators of player lines and the operations that put those lines into templates.
 * The PlayerBlockTest cases compare generated blocks with fixture files and with the same
 * generator's output at other player counts, so that fixtures are needed only for two players and
 * for the last of a hundred. The BlockOutputTest cases build their expected files from the
 * generators, and so test where blocks go, which marker wins and what is logged, not the wording
 * of the blocks. Each of their cases works in a MemoryFolder of its own, so no files or log lines
 * pass from one to the next.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "blocks/config_settings.h"
#include "blocks/sync_selection_lists.h"
#include "blocks/system_events.h"
#include "blocks/system_functions.h"
#include "blocks/system_variables.h"
#include "engine/paths.h"
#include "engine/testing/memory_file_system.h"
#include "engine/testing/test_support.h"

namespace mirelund {
namespace {

using testing::CrLf;
using testing::MemoryFolder;
using testing::ReadBytes;
using testing::RecordingLog;

// The lines of a fixture file, each ended by LF.
LineList Fixture(const std::string& name) {
  // The folder comes from a macro that the build has to define.
  const std::string bytes = ReadBytes(std::string(MIRELUND_BLOCKS_TESTDATA) + "/" + name);
  LineList lines;
  std::size_t start = 0;
  // start moves to just after each LF found. For "a\nb\n" the lines are "a" and "b" and start ends
  // at 4, the size of the file; text after the last LF is not returned and fails the check below.
  for (std::size_t end; (end = bytes.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(bytes.substr(start, end - start));
  }
  EXPECT_EQ(start, bytes.size()) << name << " does not end with a line break";
  return lines;
}

// Puts the parts one after another, so an expected output can be written as literal lines around
// generated blocks.
LineList Join(std::initializer_list<LineList> parts) {
  LineList all;
  for (const LineList& part : parts) {
    for (std::string_view line : part) all.push_back(line);
  }
  return all;
}

// The caller must make sure that first + count does not pass the end of lines; there is no check
// here.
LineList Slice(const LineList& lines, std::size_t first, std::size_t count) {
  LineList slice;
  for (std::size_t i = first; i < first + count; ++i) slice.push_back(lines[i]);
  return slice;
}

LineList FunctionsWithoutSelected(int count) { return SystemFunctions_PlayerList(count, false); }
LineList FunctionsWithSelected(int count) { return SystemFunctions_PlayerList(count, true); }

// Describes a block's shape: for n players it has lead + n * group lines. The keys of
// number_places count from 0 within a group, and a line that is not listed must not show the
// player number.
struct BlockCase {
  const char* name;  // Also the fixture's file name.
  BlockGenerator generate;
  std::size_t lead;   // Lines before the first player's group.
  std::size_t group;  // Lines per player.
  // Line of a player's group -> how many times it shows the player number.
  std::map<std::size_t, int> number_places;
};

// In the first row, a player has two lines, with the number three times in the first and twice in
// the second. An empty map says that the block shows the player's index but not the number.
const BlockCase kBlockCases[] = {
    {"config_settings", ConfigSettings_PlayerList, 0, 2, {{0, 3}, {1, 2}}},
    {"system_functions", FunctionsWithoutSelected, 0, 1, {{0, 1}}},
    {"system_functions_with_selected", FunctionsWithSelected, 1, 1, {{0, 1}}},
    {"sync_player_list", SystemVariables_SyncPlayerList, 0, 2, {}},
    {"selected_player_list", SystemVariables_SelPlayerList, 0, 1, {}},
    {"individual_player", SystemVariables_IndividualPlayer, 0, 53, {{0, 1}, {1, 1}, {2, 2}}},
    {"system_events", SystemEvents_PlayerList, 0, 24, {{0, 1}}},
};

TEST(PlayerBlockTest, TwoPlayersGiveTheGoldenLines) {
  for (const BlockCase& c : kBlockCases) {
    EXPECT_EQ(c.generate(2), Fixture("players_2/" + std::string(c.name) + ".txt")) << c.name;
  }
}

// Ties the counts together: one player's block must begin the block of two, and that must begin
// the block of a hundred. With the size and the last group checked as well, an error that appears
// only at three digits is caught without a full fixture.
TEST(PlayerBlockTest, OneGroupPerPlayerFromOneToAHundred) {
  for (const BlockCase& c : kBlockCases) {
    SCOPED_TRACE(c.name);
    const LineList two = c.generate(2);
    const LineList one = c.generate(1);
    EXPECT_EQ(one, Slice(two, 0, c.lead + c.group));

    const LineList hundred = c.generate(100);
    // With the selected choice this is 1 + 100 * 1 = 101 lines. The check is fatal because the
    // slices below rely on the size.
    ASSERT_EQ(hundred.size(), c.lead + 100 * c.group);
    EXPECT_EQ(Slice(hundred, 0, c.lead + 2 * c.group), two);
    // Counts back from the end, so the slice is the hundredth player's group whatever the lead is.
    EXPECT_EQ(Slice(hundred, hundred.size() - c.group, c.group),
              Fixture("last_of_100/" + std::string(c.name) + ".txt"));
    if (c.number_places.empty()) {
      // The highest index is 99, so "100" in such a block could only be a player number that
      // should not be there.
      for (std::string_view line : hundred) EXPECT_EQ(line.find("100"), std::string::npos) << line;
    }
  }
}

// Zero and negative counts give only the lead: one line for the choices with the selected one, and
// an empty block for the others.
TEST(PlayerBlockTest, NoPlayersGiveNoGroups) {
  for (const BlockCase& c : kBlockCases) {
    for (int count : {0, -1}) {
      const LineList block = c.generate(count);
      EXPECT_EQ(block, Slice(c.generate(1), 0, c.lead)) << c.name << " at " << count;
    }
  }
}

TEST(PlayerBlockTest, TheSelectedChoiceLeadsTheChoicesWithoutIt) {
  // The angle brackets stay escaped, as they must inside an XML attribute. The line names Player0
  // whatever the count is, and it is there even with no players.
  const std::string selected = R"(        <choice name="&lt;selected&gt;" value="-1" condition="len $Player0_MAC"/>)";
  for (int count : {0, 1, 3, 100}) {
    EXPECT_EQ(SystemFunctions_PlayerList(count, true), Join({{selected}, SystemFunctions_PlayerList(count, false)}))
        << count;
  }
}

// A line cut into its runs of digits and the text between them.
struct Digits {
  std::vector<std::string> runs;
  std::string rest;  // The line with every run of digits replaced by "#".
};

// Splits "Player10_x2" into the runs "10" and "2" and the rest "Player#_x#", so two lines can be
// compared apart from their numbers.
Digits SplitDigits(std::string_view line) {
  Digits d;
  for (std::size_t i = 0; i < line.size();) {
    // isdigit is undefined for negative values, which a plain char can hold for bytes above 127;
    // the cast avoids them.
    if (std::isdigit(static_cast<unsigned char>(line[i]))) {
      std::size_t j = i;
      while (j < line.size() && std::isdigit(static_cast<unsigned char>(line[j]))) ++j;
      d.runs.emplace_back(line.substr(i, j - i));
      d.rest += '#';
      i = j;
    } else {
      d.rest += line[i++];
    }
  }
  return d;
}

// Player 9 differs from player 0 only where the index (0 -> 9) or the number (1 -> 10) stands.
TEST(PlayerBlockTest, IndexNineAndNumberTenStandAtTheirOwnPlaces) {
  for (const BlockCase& c : kBlockCases) {
    // Ten is the smallest count at which the number has two digits while the index still has one,
    // so the two can be told apart.
    const LineList ten = c.generate(10);
    ASSERT_EQ(ten.size(), c.lead + 10 * c.group) << c.name;
    int index_places = 0;
    for (std::size_t k = 0; k < c.group; ++k) {
      SCOPED_TRACE(std::string(c.name) + ", line " + std::to_string(k + 1) + " of the group");
      const Digits first = SplitDigits(ten[c.lead + k]);
      const Digits tenth = SplitDigits(ten[c.lead + 9 * c.group + k]);
      // Both checks are fatal: the text around the digits must be equal, and the loop below
      // indexes both lists of runs with the same r.
      ASSERT_EQ(first.rest, tenth.rest);
      ASSERT_EQ(first.runs.size(), tenth.runs.size());
      int number_places = 0;
      for (std::size_t r = 0; r < first.runs.size(); ++r) {
        // Runs that do not change are fixed digits of the line, such as the 1 in a value of "-1".
        if (first.runs[r] == tenth.runs[r]) continue;
        // A whole run has to change. If the number stood directly beside another digit, the run
        // would be longer and would end in the failure below.
        if (first.runs[r] == "1" && tenth.runs[r] == "10") {
          ++number_places;
        } else if (first.runs[r] == "0" && tenth.runs[r] == "9") {
          ++index_places;
        } else {
          ADD_FAILURE() << first.runs[r] << " became " << tenth.runs[r];
        }
      }
      const auto expected = c.number_places.find(k);
      // A line missing from the table must show no player number at all.
      EXPECT_EQ(number_places, expected == c.number_places.end() ? 0 : expected->second);
    }
    // Catches a generator that repeats the same group for each player, which the comparisons above
    // would let pass when no number places are listed.
    EXPECT_GT(index_places, 0) << c.name;
  }
}

// Checks the layout of the event lines for indices of one and two digits, since a longer index
// must not push the tag out of its column.
TEST(PlayerBlockTest, EventTagsBeginInTheirColumn) {
  const LineList block = SystemEvents_PlayerList(100);
  for (std::size_t x : {0u, 9u, 99u}) {
    // k counts from 0 within the group, so 1 to 21 leaves out the first line and the last two of
    // the 24.
    for (std::size_t k = 1; k <= 21; ++k) {
      const std::string_view line = block[24 * x + k];
      // The first ten of these lines have the tag at column 35, the other eleven at column 50.
      const std::size_t column = k <= 10 ? 35 : 50;
      // find gives the 0-based place of the space before the tag, so adding 2 gives the 1-based
      // column of the "t": a space at 33 means column 35. When there is no tag, the sum wraps
      // around to 1 and the check fails.
      EXPECT_EQ(line.find(" tag=\"") + 2, column) << "index " << x << ", line " << k + 1 << ": " << line;
      // The first and the last match are the same place, so the line has exactly one tag
      // attribute.
      EXPECT_EQ(line.find(" tag=\""), line.rfind(" tag=\"")) << line;
    }
  }
}

TEST(PlayerBlockTest, GroupsEndWithAnEmptyLine) {
  struct Case {
    const char* name;
    BlockGenerator generate;
    std::size_t group;
  } cases[] = {
      {"system variables", SystemVariables_IndividualPlayer, 53},
      {"system events", SystemEvents_PlayerList, 24},
  };
  for (const Case& c : cases) {
    const LineList block = c.generate(3);
    for (std::size_t i = 0; i < block.size(); ++i) {
      // With 24 lines per group this holds at i = 23, 47 and 71. The line before it, i - 1, then
      // always exists and must close the category.
      const bool last_of_group = (i + 1) % c.group == 0;
      if (last_of_group) {
        EXPECT_EQ(block[i], "") << c.name << ", line " << i;
        EXPECT_EQ(block[i - 1], "  </category>") << c.name << ", line " << i - 1;
      }
    }
  }
}

using FileOperation = bool (*)(Context&, const std::string&, const std::string&, int);
using FolderOperation = bool (*)(Context&, const std::string&, int);

// One template and what must come of it; log lists the exact lines in order, so an empty list
// means that nothing may be logged.
struct ScanCase {
  const char* name;
  FileOperation create;
  int players;
  LineList template_lines;
  LineList output;
  std::vector<std::string> log;
};

// The rules these cases fix: a marker is matched in any letter case and replaces its whole line,
// text around it included. A line gets one block even when it holds two markers, and the winner
// does not depend on their order in the line: the sync marker stands first in one case and the
// player marker still wins. The index in a log line is the marker line's 0-based place in the
// template, not in the output.
std::vector<ScanCase> ScanCases() {
  // Nine players at two lines each give the 18 that the first case expects in its log.
  const LineList settings9 = ConfigSettings_PlayerList(9);
  const LineList settings1 = ConfigSettings_PlayerList(1);
  const LineList choices3 = SystemFunctions_PlayerList(3, false);
  // One line more than choices3, for the selected choice, so the logged counts are 4 and 3.
  const LineList choices_sel3 = SystemFunctions_PlayerList(3, true);
  const LineList players1 = SystemVariables_IndividualPlayer(1);
  // 2 * 53 = 106 lines, the count in the log of the case with all three markers.
  const LineList players2 = SystemVariables_IndividualPlayer(2);
  const LineList sync2 = SystemVariables_SyncPlayerList(2);
  const LineList sel2 = SystemVariables_SelPlayerList(2);
  // 2 * 24 = 48 lines; the empty line that ends each group is counted too. When the marker stands
  // twice, the second is logged at 2 although 49 output lines come before it.
  const LineList events2 = SystemEvents_PlayerList(2);
  return {
      {"settings marker on the fifth line", ConfigSettings_Create, 9,
       {"a", "b", "c", "d", "<INSERT_PLAYER_LIST/>", "f", "g"},
       Join({{"a", "b", "c", "d"}, settings9, {"f", "g"}}),
       {"Added 18 player list (sel) lines to ConfigSettings at 4"}},
      {"settings marker in mixed case with text around", ConfigSettings_Create, 1,
       {"<settings>", "  <!-- here --> <Insert_Player_List/> tail", "</settings>"},
       Join({{"<settings>"}, settings1, {"</settings>"}}),
       {"Added 2 player list (sel) lines to ConfigSettings at 1"}},
      {"settings marker twice", ConfigSettings_Create, 1,
       {"<INSERT_PLAYER_LIST/>", "middle", "<insert_player_list/>"},
       Join({settings1, {"middle"}, settings1}),
       {"Added 2 player list (sel) lines to ConfigSettings at 0",
        "Added 2 player list (sel) lines to ConfigSettings at 2"}},
      {"settings keep the markers of other outputs", ConfigSettings_Create, 2,
       {"<INSERT_PLAYER_LIST_WITH_SELECTED/>", "<INSERT_PLAYER_CATEGORY/>", "<INSERT_PLAYER_LIST />"},
       {"<INSERT_PLAYER_LIST_WITH_SELECTED/>", "<INSERT_PLAYER_CATEGORY/>", "<INSERT_PLAYER_LIST />"},
       {}},
      {"functions with both markers on their own lines", SystemFunctions_Create, 3,
       {"<f>", "<INSERT_PLAYER_LIST/>", "<INSERT_PLAYER_LIST_WITH_SELECTED/>", "</f>"},
       Join({{"<f>"}, choices3, choices_sel3, {"</f>"}}),
       {"Added 3 player list lines to SystemFunctions at 1",
        "Added 4 player list (sel) lines to SystemFunctions at 2"}},
      {"functions line holding both markers", SystemFunctions_Create, 3,
       {"<INSERT_PLAYER_LIST/><INSERT_PLAYER_LIST_WITH_SELECTED/>", "x"},
       Join({choices_sel3, {"x"}}),
       {"Added 4 player list (sel) lines to SystemFunctions at 0"}},
      {"functions keep the markers of other outputs", SystemFunctions_Create, 3,
       {"<INSERT_PLAYER_VARIABLES/>", "<INSERT_PLAYER_CATEGORY/>"},
       {"<INSERT_PLAYER_VARIABLES/>", "<INSERT_PLAYER_CATEGORY/>"},
       {}},
      {"variables, all three markers at two players", SystemVariables_Create, 2,
       {"<v>", "<INSERT_PLAYER_VARIABLES/>", "<INSERT_SYNC_PLAYER_LIST/>", "<INSERT_SELECTED_PLAYER_LIST/>", "</v>"},
       Join({{"<v>"}, players2, sync2, sel2, {"</v>"}}),
       {"Added 106 player variable lines to SystemVariables at 1",
        "Added 4 player sync lines to SystemVariables at 2",
        "Added 2 player select lines to SystemVariables at 3"}},
      {"variables line holding the player and sync markers", SystemVariables_Create, 1,
       {"<INSERT_SYNC_PLAYER_LIST/> <INSERT_PLAYER_VARIABLES/>"},
       players1,
       {"Added 53 player variable lines to SystemVariables at 0"}},
      {"variables line holding the sync and selection markers", SystemVariables_Create, 2,
       {"<INSERT_SELECTED_PLAYER_LIST/><INSERT_SYNC_PLAYER_LIST/>"},
       sync2,
       {"Added 4 player sync lines to SystemVariables at 0"}},
      {"variables with only the sync marker", SystemVariables_Create, 2,
       {"a", "<insert_sync_player_list/>", "b"},
       Join({{"a"}, sync2, {"b"}}),
       {"Added 4 player sync lines to SystemVariables at 1"}},
      {"variables keep the markers of other outputs", SystemVariables_Create, 2,
       {"<INSERT_PLAYER_LIST/>", "<INSERT_PLAYER_CATEGORY/>", "<INSERT_PLAYER_LIST_WITH_SELECTED/>"},
       {"<INSERT_PLAYER_LIST/>", "<INSERT_PLAYER_CATEGORY/>", "<INSERT_PLAYER_LIST_WITH_SELECTED/>"},
       {}},
      {"events at two players count their empty lines", SystemEvents_Create, 2,
       {"<events>", "<INSERT_PLAYER_CATEGORY/>", "</events>"},
       Join({{"<events>"}, events2, {"</events>"}}),
       {"Added 48 player event lines to SystemEvents at 1"}},
      {"events marker twice, indices of the template", SystemEvents_Create, 2,
       {"<INSERT_PLAYER_CATEGORY/>", "", "<INSERT_PLAYER_CATEGORY/>"},
       Join({events2, {""}, events2}),
       {"Added 48 player event lines to SystemEvents at 0", "Added 48 player event lines to SystemEvents at 2"}},
      {"events keep the markers of other outputs", SystemEvents_Create, 2,
       {"<INSERT_PLAYER_VARIABLES/>", "<INSERT_PLAYER_LIST/>"},
       {"<INSERT_PLAYER_VARIABLES/>", "<INSERT_PLAYER_LIST/>"},
       {}},
  };
}

TEST(BlockOutputTest, MarkerLinesAreReplacedByTheirBlocks) {
  for (const ScanCase& c : ScanCases()) {
    SCOPED_TRACE(c.name);
    MemoryFolder f;
    // The file operations take both paths from the caller, so these names need not match a real
    // output; the log still names the kind, such as ConfigSettings.
    const std::string srce = f.folder + "Template_X.xml";
    const std::string dest = f.folder + "X.xml";
    f.fs.Put(srce, CrLf(c.template_lines));
    ASSERT_TRUE(c.create(f.ctx, srce, dest, c.players));
    // The output must match byte for byte, with CR LF after each line.
    EXPECT_EQ(f.fs[dest], CrLf(c.output));
    EXPECT_EQ(f.log.lines, c.log);
  }
}

// Each folder operation with the table entry whose file name and kind word it must use.
struct FolderCase {
  const char* name;
  FolderOperation create;
  const Output& output;
  // Worked out from output, so a table row gives only the first three members. Members are
  // initialized in the order of their declaration, so output has to stay above these two.
  std::string file_name = std::string(output.file_name);
  std::string kind = std::string(output.kind);
};

// The create functions are overloaded, for a pair of paths and for a folder. The type of the
// create member picks the folder form here, as FileOperation picks the other in ScanCases.
const FolderCase kFolderCases[] = {
    {"configuration settings", ConfigSettings_Create, kConfigSettingsOutput},
    {"system functions", SystemFunctions_Create, kSystemFunctionsOutput},
    {"system variables", SystemVariables_Create, kSystemVariablesOutput},
    {"system events", SystemEvents_Create, kSystemEventsOutput},
};

TEST(BlockOutputTest, FolderOperationsUseTheirOwnFileNames) {
  for (const FolderCase& c : kFolderCases) {
    SCOPED_TRACE(c.name);
    MemoryFolder f;
    // This template has no marker and no line break at its end. The output gains the final CR LF,
    // and nothing is logged because no block was added.
    f.fs.Put(f.folder + "Template_" + c.file_name, "first\r\nlast");
    // The folder is given without a delimiter at its end, and the operation must still find the
    // template under f.folder.
    EXPECT_TRUE(c.create(f.ctx, "drv", 3));
    EXPECT_EQ(f.fs[f.folder + c.file_name], "first\r\nlast\r\n");
    EXPECT_TRUE(f.log.lines.empty());
  }
}

TEST(BlockOutputTest, MissingTemplateIsReportedAndAnEarlierOutputStays) {
  for (const FolderCase& c : kFolderCases) {
    SCOPED_TRACE(c.name);
    MemoryFolder f;
    f.fs.Put(f.folder + c.file_name, "earlier");
    // The folder exists here, since it holds the earlier output, and only the template is missing.
    // That is what sets this case apart from the silent one in the last test.
    EXPECT_FALSE(c.create(f.ctx, f.folder, 3));
    // Exactly one line, with the output's kind and the full path of the template in quotes.
    EXPECT_EQ(f.log.lines, std::vector<std::string>{"ERROR: " + c.kind + " source \"" + f.folder + "Template_" +
                                                    c.file_name + "\" not found."});
    // The list of files is compared as a whole, so a temporary file left behind would fail here as
    // well as a new output.
    EXPECT_EQ(f.fs.Files(), std::vector<std::string>{f.folder + c.file_name});
    EXPECT_EQ(f.fs[f.folder + c.file_name], "earlier");
  }
}

// A missing folder is told only by the return value, so a caller that wants a message for it has
// to write one.
TEST(BlockOutputTest, MissingFolderGivesFalseWithoutALogLine) {
  for (const FolderCase& c : kFolderCases) {
    MemoryFolder f;
    // The folder "gone" is never created in f, so the operation has no folder to look in.
    EXPECT_FALSE(c.create(f.ctx, WithDelimiter("gone"), 3)) << c.name;
    EXPECT_TRUE(f.log.lines.empty()) << c.name;
  }
}

}  // namespace
}  // namespace mirelund
