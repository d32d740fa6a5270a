#include "engine/device_description.h"

#include <gtest/gtest.h>

#include "engine/paths.h"
#include "engine/testing/memory_file_system.h"
#include "engine/testing/test_support.h"

namespace mirelund {
namespace {

using testing::CrLf;
using testing::MemoryFileSystem;
using testing::RecordingLog;
using Lines = std::vector<std::string>;

const std::string kFolder = WithDelimiter("drv");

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
  for (const Case& c : cases) {
    MemoryFileSystem fs;
    fs.AddFolder(kFolder);
    RecordingLog log;
    Context ctx{fs, Windows1252(), log};
    fs.Put(kFolder + "Template_0_DeviceDescription_QV.xml", c.template_text);
    EXPECT_TRUE(DeviceDescription_Create_QV(ctx, kFolder, c.players)) << c.name;
    EXPECT_EQ(fs[kFolder + "0_DeviceDescription_QV.xml"], CrLf(c.output)) << c.name;
    EXPECT_EQ(log.lines, c.log) << c.name;
  }
}

TEST(DeviceDescriptionTest, VariantsUseTheirOwnTemplates) {
  MemoryFileSystem fs;
  fs.AddFolder(kFolder);
  RecordingLog log;
  Context ctx{fs, Windows1252(), log};
  fs.Put(kFolder + "Template_0_DeviceDescription_RTI.xml", "rti %PLAYER_COUNT%");
  EXPECT_FALSE(DeviceDescription_Create_QV(ctx, kFolder, 3));
  EXPECT_TRUE(DeviceDescription_Create_RTI(ctx, kFolder, 3));
  EXPECT_EQ(log.lines, (Lines{"ERROR: DeviceDescription source \"" + kFolder + "Template_0_DeviceDescription_QV.xml" +
                                  "\" not found.",
                              "Added player count of 3 to DeviceDescription at 0"}));
  EXPECT_EQ(fs[kFolder + "0_DeviceDescription_RTI.xml"], "rti 3\r\n");
  EXPECT_FALSE(fs.Has(kFolder + "0_DeviceDescription_QV.xml"));
}

}  // namespace
}  // namespace mirelund
