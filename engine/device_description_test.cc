/*
 * Runs the two folder operations on files held in memory and compares the written bytes, the log
 * lines and the results with what is expected. The first test feeds a table of small templates to
 * the QV operation. The second shows that the QV and RTI operations read and write files of their
 * own.
 */
#include "engine/device_description.h"

#include <gtest/gtest.h>

#include "engine/testing/test_support.h"

namespace mirelund {
namespace {

using testing::CrLf;
using testing::MemoryFolder;
using Lines = std::vector<std::string>;

// Log indices count template lines from 0, so a placeholder on the third line is logged at 2. A
// line is logged once however many placeholders it holds.
TEST(DeviceDescriptionTest, FillsThePlayerCountCaseSensitively) {
  struct Case {
    const char* name;
    int players;
    std::string template_text;
    Lines output;
    Lines log;
  } cases[] = {
      {"one placeholder", 9, "a\n<n>%PLAYER_COUNT%</n>\n", {"a", "<n>9</n>"},
       {"Added player count of 9 to DeviceDescription at 1"}},
      {"three digits", 100, "%PLAYER_COUNT%", {"100"}, {"Added player count of 100 to DeviceDescription at 0"}},
      {"twice on a line: both, one log line", 2, "x\ny\n%PLAYER_COUNT%-%PLAYER_COUNT%", {"x", "y", "2-2"},
       {"Added player count of 2 to DeviceDescription at 2"}},
      {"overlapping: left one only", 9, "%PLAYER_COUNT%PLAYER_COUNT%", {"9PLAYER_COUNT%"},
       {"Added player count of 9 to DeviceDescription at 0"}},
      {"lower case untouched", 9, "%player_count%", {"%player_count%"}, {}},
      {"one letter in lower case untouched", 9, "%PLAYER_COUNt%", {"%PLAYER_COUNt%"}, {}},
      {"no placeholder", 9, "<a/>", {"<a/>"}, {}},
      {"index after a line with the placeholder in lower case", 9, "%player_count%\r\n%PLAYER_COUNT%\r\n",
       {"%player_count%", "9"}, {"Added player count of 9 to DeviceDescription at 1"}},
  };
  // A new folder for every case keeps the log lines and outputs of earlier cases out of the
  // comparisons.
  for (const Case& c : cases) {
    MemoryFolder f;
    f.fs.Put(f.folder + "Template_0_DeviceDescription_QV.xml", c.template_text);
    EXPECT_TRUE(DeviceDescription_Create_QV(f.ctx, f.folder, c.players)) << c.name;
    EXPECT_EQ(f.fs[f.folder + "0_DeviceDescription_QV.xml"], CrLf(c.output)) << c.name;
    EXPECT_EQ(f.log.lines, c.log) << c.name;
  }
}

// With just the RTI template present, the QV operation must fail and not fall back on it.
TEST(DeviceDescriptionTest, VariantsUseTheirOwnTemplates) {
  MemoryFolder f;
  f.fs.Put(f.folder + "Template_0_DeviceDescription_RTI.xml", "rti %PLAYER_COUNT%");
  EXPECT_FALSE(DeviceDescription_Create_QV(f.ctx, f.folder, 3));
  EXPECT_TRUE(DeviceDescription_Create_RTI(f.ctx, f.folder, 3));
  // Both calls write to the same log, so the error of the first stands before the insertion line
  // of the second.
  EXPECT_EQ(f.log.lines, (Lines{"ERROR: DeviceDescription source \"" + f.folder +
                                    "Template_0_DeviceDescription_QV.xml\" not found.",
                                "Added player count of 3 to DeviceDescription at 0"}));
  // The template has no final line break, yet the output line ends in CR LF.
  EXPECT_EQ(f.fs[f.folder + "0_DeviceDescription_RTI.xml"], "rti 3\r\n");
  EXPECT_FALSE(f.fs.Has(f.folder + "0_DeviceDescription_QV.xml"));
}

}  // namespace
}  // namespace mirelund
