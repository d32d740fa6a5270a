#include "engine/device_description.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/testing/test_support.h"

namespace mirelund {
namespace {

using testing::CrLf;
using testing::ReadBytes;
using testing::RecordingLog;
using testing::TempDir;
using testing::WriteBytes;
using Lines = std::vector<std::string>;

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
  };
  for (const Case& c : cases) {
    TempDir dir;
    RecordingLog log;
    Context ctx{RealFileSystem(), Windows1252(), log};
    WriteBytes(dir / "Template_0_DeviceDescription_QV.xml", c.template_text);
    EXPECT_TRUE(DeviceDescription_Create_QV(ctx, dir.path(), c.players)) << c.name;
    EXPECT_EQ(ReadBytes(dir / "0_DeviceDescription_QV.xml"), CrLf(c.output)) << c.name;
    EXPECT_EQ(log.lines, c.log) << c.name;
  }
}

TEST(DeviceDescriptionTest, VariantsUseTheirOwnTemplates) {
  TempDir dir;
  RecordingLog log;
  Context ctx{RealFileSystem(), Windows1252(), log};
  WriteBytes(dir / "Template_0_DeviceDescription_RTI.xml", "rti %PLAYER_COUNT%");
  EXPECT_FALSE(DeviceDescription_Create_QV(ctx, dir.path(), 3));
  EXPECT_TRUE(DeviceDescription_Create_RTI(ctx, dir.path(), 3));
  EXPECT_EQ(log.lines, (Lines{"ERROR: DeviceDescription source \"" + (dir / "Template_0_DeviceDescription_QV.xml") +
                                  "\" not found.",
                              "Added player count of 3 to DeviceDescription at 0"}));
  EXPECT_EQ(ReadBytes(dir / "0_DeviceDescription_RTI.xml"), "rti 3\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "0_DeviceDescription_QV.xml"));
}

}  // namespace
}  // namespace mirelund
