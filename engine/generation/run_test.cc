/*
 * Runs whole generations in a real temporary directory and checks three things: the log lines, the
 * bytes left on disk and how often the player count was read. The fixture's Run goes through the
 * real file system with a recording log and returns the lines that log holds at the end. Expected
 * logs are mostly compared whole and in order, so an extra, missing or moved line fails the test.
 * A separate table test covers how the folder text is turned into a folder.
 */
#include "engine/generation/run.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/errors.h"
#include "engine/testing/test_support.h"

namespace mirelund {
namespace {

using testing::ReadBytes;
using testing::RecordingLog;
using testing::TempDir;
using testing::WriteBytes;
using Lines = std::vector<std::string>;

const std::string kDelimiter(1, kPathDelimiter);

// Trimming comes before the delimiter is added: "drv", the delimiter and a blank end in one
// delimiter, not two. Text with nothing left after trimming gives the delimiter alone.
TEST(FolderFromTextTest, TrimsControlsAndBlanksAndAppendsOneDelimiter) {
  struct Case {
    const char* name;
    std::string text;
    std::string folder;
  } cases[] = {
      {"plain", "drv", "drv" + kDelimiter},
      {"surrounding blanks", "  drv  ", "drv" + kDelimiter},
      {"tabs and line breaks", "\tdrv\r\n", "drv" + kDelimiter},
      {"already ends with the delimiter", "drv" + kDelimiter, "drv" + kDelimiter},
      {"blank after the delimiter", "drv" + kDelimiter + " ", "drv" + kDelimiter},
      {"empty", "", kDelimiter},
      {"all blank", " \t ", kDelimiter},
      {"no-break space stays", "\xC2\xA0" "drv\xC2\xA0", "\xC2\xA0" "drv\xC2\xA0" + kDelimiter},
      {"inner blanks stay", "my drv", "my drv" + kDelimiter},
#ifdef _WIN32
      {"slash is not the delimiter", "drv/", "drv/\\"},
#else
      {"backslash is not the delimiter", "drv\\", "drv\\/"},
#endif
  };
  for (const Case& c : cases) EXPECT_EQ(FolderFromText(c.text), c.folder) << c.name;
}

// GoogleTest builds a new fixture for each test, so the directory, the log and reads_ start fresh;
// only a test that calls Run twice carries them over.
class RunTest : public ::testing::Test {
 protected:
  Lines Run(const std::string& folder_text, int players) {
    // A run that did not clear the log would keep this line in front and fail the comparisons of
    // the log.
    log_.lines = {"left over from before"};
    Context ctx{RealFileSystem(), Windows1252(), log_};
    RunGeneration(ctx, folder_text, [&] {
      // Counts the calls, so a test can tell how many outputs were begun, whether or not they were
      // written.
      ++reads_;
      return players;
    });
    return log_.lines;
  }
  std::string Folder() const { return dir_.path() + kDelimiter; }
  std::string Missing(const std::string& kind, const std::string& file) const {
    return "ERROR: " + kind + " source \"" + Folder() + "Template_" + file + "\" not found.";
  }

  TempDir dir_;
  RecordingLog log_;
  int reads_ = 0;
};

TEST_F(RunTest, MissingFolderGivesTwoLinesAndTouchesNothing) {
  // Only named, not created, so the empty directory checked at the end also shows that the run did
  // not create it.
  const std::string gone = dir_ / "gone";
  EXPECT_EQ(Run(gone, 9), (Lines{"Working in folder: " + gone + kDelimiter, "ERROR: Folder not found"}));
  EXPECT_EQ(log_.clears, 1);
  // The folder check ends the run before the first output, so the count is not asked for.
  EXPECT_EQ(reads_, 0);
  EXPECT_TRUE(dir_.Entries().empty());
}

TEST_F(RunTest, FolderWithoutTemplatesReportsEveryOutputInOrder) {
  // The blanks around the path must be gone in the log as well: the expected lines use Folder(),
  // which has none.
  EXPECT_EQ(Run("  " + dir_.path() + "  ", 9),
            (Lines{"Working in folder: " + Folder(),
                   Missing("DeviceDescription", "0_DeviceDescription_QV.xml"),
                   "ERROR: Can't create DeviceDescription (QV)",
                   Missing("DeviceDescription", "0_DeviceDescription_RTI.xml"),
                   "ERROR: Can't create DeviceDescription (RTI)",
                   Missing("ConfigSettings", "1_ConfigSettings.xml"),
                   "ERROR: Can't create ConfigSettings",
                   Missing("SystemFunctions", "2_SystemFunctions.xml"),
                   "ERROR: Can't create SystemFunctions",
                   Missing("SystemVariables", "3_SystemVariables.xml"),
                   "ERROR: Can't create SystemVariables",
                   Missing("SystemEvents", "4_SystemEvents.xml"),
                   "ERROR: Can't create SystemEvents"}));
  // One read for each of the six outputs, although none of them has a template.
  EXPECT_EQ(reads_, 6);
  EXPECT_TRUE(dir_.Entries().empty());
}

TEST_F(RunTest, DeviceDescriptionsOfATypicalRun) {
  std::string device;
  // Twelve lines numbered 0 to 11 come first, so the marker stands on the line with index 12, the
  // number the log is expected to show.
  for (int i = 0; i < 12; ++i) device += "<line" + std::to_string(i) + "/>\r\n";
  device += "<players>%PLAYER_COUNT%</players>\r\n</device>\r\n";
  WriteBytes(dir_ / "Template_0_DeviceDescription_QV.xml", device);
  WriteBytes(dir_ / "Template_0_DeviceDescription_RTI.xml", device);
  const Lines log = Run(dir_.path(), 2);
  // Stops the test here if the log is too short for the iterators and the index used below.
  ASSERT_GE(log.size(), 5u);
  EXPECT_EQ(Lines(log.begin(), log.begin() + 3),
            (Lines{"Working in folder: " + Folder(), "Added player count of 2 to DeviceDescription at 12",
                   "Added player count of 2 to DeviceDescription at 12"}));
  EXPECT_EQ(log[3], Missing("ConfigSettings", "1_ConfigSettings.xml"));
  // 14 is the length of "%PLAYER_COUNT%". Changing device in place is fine here because both
  // templates are already on disk.
  const std::string expected = device.replace(device.find("%PLAYER_COUNT%"), 14, "2");
  EXPECT_EQ(ReadBytes(dir_ / "0_DeviceDescription_QV.xml"), expected);
  EXPECT_EQ(ReadBytes(dir_ / "0_DeviceDescription_RTI.xml"), expected);
}

TEST_F(RunTest, RepeatedRunsGiveTheSameFilesAndLog) {
  WriteBytes(dir_ / "Template_0_DeviceDescription_RTI.xml", "n=%PLAYER_COUNT%\n");
  const Lines first = Run(dir_.path(), 7);
  const std::string written = ReadBytes(dir_ / "0_DeviceDescription_RTI.xml");
  // The second run finds the first one's output already in the folder and must still log the same
  // lines.
  EXPECT_EQ(Run(dir_.path(), 7), first);
  EXPECT_EQ(ReadBytes(dir_ / "0_DeviceDescription_RTI.xml"), written);
  // The template's lone LF comes out as CR LF.
  EXPECT_EQ(written, "n=7\r\n");
}

TEST_F(RunTest, AnEscapingErrorEndsTheRunAndKeepsWhatWasWritten) {
  WriteBytes(dir_ / "Template_0_DeviceDescription_QV.xml", "%PLAYER_COUNT%");
  // The byte order mark marks the text as UTF-8, where the byte FF is never valid, so decoding
  // this template throws.
  WriteBytes(dir_ / "Template_0_DeviceDescription_RTI.xml", "\xEF\xBB\xBF" "bad \xFF");
  // The third output has a template too, so its absence afterwards comes from the run having
  // stopped, not from a missing source.
  WriteBytes(dir_ / "Template_1_ConfigSettings.xml", "<INSERT_PLAYER_LIST/>");
  try {
    Run(dir_.path(), 3);
    ADD_FAILURE() << "no error";
  } catch (const GenerationError& e) {
    EXPECT_STREQ(e.what(), kNoMappingMessage);
  }
  // Read from the fixture, since Run threw before it could return the lines.
  EXPECT_EQ(log_.lines, (Lines{"Working in folder: " + Folder(), "Added player count of 3 to DeviceDescription at 0"}));
  EXPECT_EQ(ReadBytes(dir_ / "0_DeviceDescription_QV.xml"), "3\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "0_DeviceDescription_RTI.xml"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "1_ConfigSettings.xml"));
  // The second read belongs to the output that failed; the third output was not begun.
  EXPECT_EQ(reads_, 2);
}

}  // namespace
}  // namespace mirelund
