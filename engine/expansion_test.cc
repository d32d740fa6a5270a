/*
 * Tests marker matching, placeholder filling and the file and folder operations on an in-memory
 * file system. A made-up output with two markers stands for the real ones; its generators count
 * their calls in a global that tests reset before they read it. Most tests put a template into a
 * Fixture, expand it, and compare the bytes written and the lines logged.
 */
#include "engine/expansion.h"

#include <gtest/gtest.h>

#include <array>

#include "engine/errors.h"
#include "engine/paths.h"
#include "engine/testing/memory_file_system.h"
#include "engine/testing/test_support.h"

namespace mirelund {
namespace {

using testing::CrLf;
using Lines = std::vector<std::string>;

// The marker must appear complete, closing "/>" included, so a longer marker that begins with the
// same words does not match. The dotless i is two bytes in UTF-8, neither of which equals "I".
TEST(MarkerTest, MatchesAsciiLettersInAnyCase) {
  struct Case {
    const char* name;
    std::string line;
    bool contains;
  } cases[] = {
      {"exact", "<INSERT_PLAYER_LIST/>", true},
      {"lower case", "<insert_player_list/>", true},
      {"mixed case", "<Insert_Player_List/>", true},
      {"text around", "  <!-- here --> <INSERT_PLAYER_LIST/> tail", true},
      {"blank inside", "<INSERT_PLAYER_LIST />", false},
      {"longer marker of another rule", "<INSERT_PLAYER_LIST_WITH_SELECTED/>", false},
      {"cut short", "<INSERT_PLAYER_LIST", false},
      {"dotless i is not I", "<\xC4\xB1NSERT_PLAYER_LIST/>", false},
      {"empty line", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ContainsMarker(c.line, "<INSERT_PLAYER_LIST/>"), c.contains) << c.name;
}

TEST(FillInTest, ReplacesEveryNamedPlaceholderPlainly) {
  EXPECT_EQ(FillIn("P{x}_{x}", "x", "12"), "P12_12");
  // Percent signs and names other than the given one come through as they are: nothing is treated
  // as a format string.
  EXPECT_EQ(FillIn("%%P{x}%% {n} %d %s", "x", "7"), "%%P7%% {n} %d %s");
  EXPECT_EQ(FillIn("{xx}{x", "x", "1"), "{xx}{x");
  EXPECT_EQ(FillIn("", "x", "1"), "");
}

// A test output with two markers whose blocks show the player count and include an empty line.
int generated = 0;
// The second, empty line counts too, which is why the log says that 2 lines were added.
LineList FirstBlock(int count) {
  ++generated;
  return {"first " + std::to_string(count), ""};
}
// Adding 10 keeps the two counts apart in one number: units for FirstBlock, tens for SecondBlock.
LineList SecondBlock(int count) {
  generated += 10;
  return {"second " + std::to_string(count)};
}
constexpr std::array<BlockGenerator, 2> kBlocks = {FirstBlock, SecondBlock};
// The order matters: a line with both markers gets the first block, even when "<SECOND/>" stands
// further left.
constexpr std::array<MarkerRule, 2> kMarkers = {
    MarkerRule{"<FIRST/>", 0, "Added {count} first lines to Test at {index}"},
    MarkerRule{"<SECOND/>", 1, "Added {count} second lines to Test at {index}"},
};
constexpr BlockRules kRules{kBlocks, kMarkers};
// Holds the address of kRules, which as a namespace-scope constant has the static storage that a
// constexpr pointer needs.
constexpr Output kTestOutput{"9_Test.xml", "Test", "ERROR: Can't create Test", &kRules};

// A folder in memory that holds the test output's template and output.
struct Fixture : testing::MemoryFolder {
  // The folder member of the base class is initialised before these two, so both paths can be
  // built from it.
  std::string srce = TemplatePath(folder, "9_Test.xml");
  std::string dest = OutputPath(folder, "9_Test.xml");
};

// count lines of ten letters each.
Lines Unchanged(std::size_t count) { return Lines(count, "abcdefghij"); }

Lines Joined(Lines lines, const Lines& more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

// In the case with a repeated marker the logged indices are 0, 2 and 3: they are template
// positions, although the first block alone puts two lines into the output.
TEST(ExpandOutputTest, ReplacesMarkerLinesByTheirBlocks) {
  struct Case {
    const char* name;
    std::string template_text;
    Lines output;
    Lines log;
  } cases[] = {
      {"no marker: lines copied with CR LF", "a\nb", {"a", "b"}, {}},
      {"marker line replaced whole, empty lines counted",
       "a\nx <first/> y\nb\n",
       {"a", "first 3", "", "b"},
       {"Added 2 first lines to Test at 1"}},
      {"two markers on one line: first rule only",
       "<SECOND/><FIRST/>\n",
       {"first 3", ""},
       {"Added 2 first lines to Test at 0"}},
      {"same marker twice, indices ignore inserted lines",
       "<FIRST/>\nmid\n<FIRST/>\n<second/>",
       {"first 3", "", "mid", "first 3", "", "second 3"},
       {"Added 2 first lines to Test at 0", "Added 2 first lines to Test at 2",
        "Added 1 second lines to Test at 3"}},
      {"marker of another output copied", "<INSERT_PLAYER_LIST/>\n", {"<INSERT_PLAYER_LIST/>"}, {}},
      {"empty template", "", {}, {}},
      {"marker on the first line, then more than a write buffer of unchanged lines: the block comes first",
       "<FIRST/>\r\n" + CrLf(Unchanged(100000)), Joined({"first 3", ""}, Unchanged(100000)),
       {"Added 2 first lines to Test at 0"}},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.fs.Put(f.srce, c.template_text);
    EXPECT_TRUE(ExpandOutput(f.ctx, kTestOutput, f.srce, f.dest, 3)) << c.name;
    // Comparing inside EXPECT_TRUE keeps a failure short; the last case alone has about 1.2
    // million bytes, 100000 lines of 12 with their line ends.
    EXPECT_TRUE(f.fs[f.dest] == CrLf(c.output)) << c.name;
    EXPECT_EQ(f.log.lines, c.log) << c.name;
  }
}

TEST(ExpandOutputTest, MissingTemplateIsReportedAndNothingIsGeneratedOrWritten) {
  Fixture f;
  f.fs.Put(f.dest, "earlier");
  // The counter is global and other tests raise it, so it must start from 0 here.
  generated = 0;
  EXPECT_FALSE(ExpandOutput(f.ctx, kTestOutput, f.srce, f.dest, 3));
  EXPECT_EQ(f.log.lines, Lines{"ERROR: Test source \"" + f.srce + "\" not found."});
  EXPECT_EQ(generated, 0);
  EXPECT_EQ(f.fs[f.dest], "earlier");
}

TEST(ExpandOutputTest, ADirectoryIsNoTemplate) {
  Fixture f;
  f.fs.AddFolder(f.srce);
  EXPECT_FALSE(ExpandOutput(f.ctx, kTestOutput, f.srce, f.dest, 3));
  EXPECT_EQ(f.log.lines.size(), 1u);
}

TEST(ExpandOutputTest, EveryBlockIsGeneratedOnceWhetherUsedOrNot) {
  Fixture f;
  f.fs.Put(f.srce, "<FIRST/>\n<FIRST/>\n");
  generated = 0;
  ASSERT_TRUE(ExpandOutput(f.ctx, kTestOutput, f.srce, f.dest, 2));
  // 1 + 10: FirstBlock ran once although its marker occurs twice, and SecondBlock ran once
  // although its marker does not occur.
  EXPECT_EQ(generated, 11);
}

TEST(ExpandOutputTest, UndecodableTemplateTouchesNoOutput) {
  Fixture f;
  // The bytes C0 AF are not valid UTF-8, and the byte-order mark rules out reading them as ANSI
  // text.
  f.fs.Put(f.srce, "\xEF\xBB\xBF<FIRST/>\n\xC0\xAF");
  f.fs.Put(f.dest, "earlier");
  EXPECT_THROW(ExpandOutput(f.ctx, kTestOutput, f.srce, f.dest, 2), GenerationError);
  EXPECT_EQ(f.fs[f.dest], "earlier");
  // The first line holds a marker, so an empty log shows that decoding failed before any insertion
  // was logged.
  EXPECT_TRUE(f.log.lines.empty());
}

TEST(ExpandOutputTest, InsertionLinesAreLoggedBeforeTheOutputFailsToBeCreated) {
  Fixture f;
  f.fs.Put(f.srce, "<FIRST/>\n");
  // A folder at the output's path makes creating the file fail, after the scan has already logged.
  f.fs.AddFolder(f.dest);
  try {
    ExpandOutput(f.ctx, kTestOutput, f.srce, f.dest, 2);
    ADD_FAILURE() << "no error";
  } catch (const GenerationError& e) {
    // rfind with position 0 tests for a prefix, which leaves the system's reason after it open.
    EXPECT_EQ(std::string(e.what()).rfind("Cannot create file \"" + f.dest + "\". ", 0), 0u) << e.what();
  }
  EXPECT_EQ(f.log.lines, Lines{"Added 2 first lines to Test at 0"});
}

TEST(ExpandOutputTest, UnicodeTemplatesAreWrittenInTheAnsiCodePage) {
  Fixture f;
  f.fs.Put(f.srce, "\xEF\xBB\xBF" "caf\xC3\xA9 \xE6\x97\xA5\r\n<FIRST/>");
  ASSERT_TRUE(ExpandOutput(f.ctx, kTestOutput, f.srce, f.dest, 1));
  // The accented e becomes the single byte E9, while the Japanese character has no place in the
  // code page and becomes "?".
  EXPECT_EQ(f.fs[f.dest], "caf\xE9 ?\r\nfirst 1\r\n\r\n");
}

TEST(ExpandOutputInFolderTest, MissingFolderGivesFalseWithoutALogLine) {
  Fixture f;
  EXPECT_FALSE(ExpandOutputInFolder(f.ctx, kTestOutput, WithDelimiter("gone"), 2));
  EXPECT_TRUE(f.log.lines.empty());
}

TEST(ExpandOutputInFolderTest, FormsBothPathsInTheFolder) {
  Fixture f;
  f.fs.Put(f.srce, "<SECOND/>");
  // The folder is passed without a trailing delimiter and must still lead to the fixture's paths.
  EXPECT_TRUE(ExpandOutputInFolder(f.ctx, kTestOutput, "drv", 4));
  EXPECT_EQ(f.fs[f.dest], "second 4\r\n");
}

}  // namespace
}  // namespace mirelund
