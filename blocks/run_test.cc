/*
 * Runs the generation in temporary folders and checks what it leaves behind: the log lines, the
 * files and the lists in RunResult. The RunTest cases mostly write small templates of their own,
 * while the FullRunTest cases copy stored templates and compare with stored results for nine
 * players. Waiting is steered from outside the run: one helper holds the folder on a second thread
 * until a log releases it, another file system reports waits for files. Expected lists are cut
 * from Outputs() by position.
 */
#include "blocks/outputs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "blocks/system_functions.h"
#include "engine/errors.h"
#include "engine/expansion.h"
#include "engine/paths.h"
#include "engine/testing/os_faults.h"
#include "engine/testing/test_support.h"

namespace mirelund {
namespace {

using testing::ReadBytes;
using testing::RecordingLog;
using testing::TempDir;
using testing::Unwritable;
using testing::WriteBytes;

using Lines = std::vector<std::string>;
using OutputList = std::vector<const Output*>;

const std::string kTestData = MIRELUND_BLOCKS_TESTDATA;
const std::string kDelimiter(1, kPathDelimiter);

class RunTest : public ::testing::Test {
 protected:
  // The log starts with a stale line, so a test that compares the whole log also shows that the
  // run clears it first. The reader counts its calls in reads_, which adds up over several runs in
  // one test.
  RunResult Run(const std::string& folder_text, int players) {
    log_.lines = {"left over from before"};
    Context ctx{RealFileSystem(), Windows1252(), log_};
    return GenerateOutputs(ctx, folder_text, [&] {
      ++reads_;
      return players;
    });
  }
  std::string Folder() const { return dir_.path() + kDelimiter; }
  std::string Missing(const std::string& kind, const std::string& file) const {
    return "ERROR: " + kind + " source \"" + Folder() + "Template_" + file + "\" not found.";
  }

  TempDir dir_;
  RecordingLog log_;
  int reads_ = 0;
};

// The folder text has no delimiter at its end but the logged one does, so it is completed before
// the folder is looked for. The run stops before the first output, hence no read of the player
// count and two empty lists.
TEST_F(RunTest, MissingFolderGivesTwoLinesAndTouchesNothing) {
  const std::string gone = dir_ / "gone";
  const RunResult result = Run(gone, 9);
  EXPECT_EQ(log_.lines, (Lines{"Working in folder: " + gone + kDelimiter, "ERROR: Folder not found"}));
  EXPECT_FALSE(result.folder_found);
  EXPECT_EQ(result.written, OutputList{});
  EXPECT_EQ(result.not_produced, OutputList{});
  EXPECT_EQ(log_.clears, 1);
  EXPECT_EQ(reads_, 0);
  EXPECT_TRUE(dir_.Entries().empty());
}

// The one place where the table's names, kind words and failure lines are spelled out.
TEST_F(RunTest, FolderWithoutTemplatesReportsEveryOutputInOrder) {
  // The blanks around the folder text must not show in the log or in the template paths.
  const RunResult result = Run("  " + dir_.path() + "  ", 9);
  EXPECT_EQ(log_.lines, (Lines{"Working in folder: " + Folder(),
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
  EXPECT_TRUE(result.folder_found);
  EXPECT_EQ(result.written, OutputList{});
  EXPECT_EQ(result.not_produced, OutputList(Outputs().begin(), Outputs().end()));
  // The count is read once per output, even when the template turns out to be missing.
  EXPECT_EQ(reads_, 6);
  EXPECT_TRUE(dir_.Entries().empty());
}

TEST_F(RunTest, DeviceDescriptionsOfATypicalRun) {
  std::string device;
  for (int i = 0; i < 12; ++i) device += "<line" + std::to_string(i) + "/>\r\n";
  device += "<players>%PLAYER_COUNT%</players>\r\n</device>\r\n";
  WriteBytes(dir_ / "Template_0_DeviceDescription_QV.xml", device);
  WriteBytes(dir_ / "Template_0_DeviceDescription_RTI.xml", device);
  const RunResult result = Run(dir_.path(), 2);
  const Lines& log = log_.lines;
  // Guards the fixed positions used below, log[3] and the range of the first three lines.
  ASSERT_GE(log.size(), 5u);
  EXPECT_EQ(Lines(log.begin(), log.begin() + 3),
            (Lines{"Working in folder: " + Folder(), "Added player count of 2 to DeviceDescription at 12",
                   "Added player count of 2 to DeviceDescription at 12"}));
  EXPECT_EQ(log[3], Missing("ConfigSettings", "1_ConfigSettings.xml"));
  // replace changes device itself, which both templates were already written from; 14 is the
  // length of "%PLAYER_COUNT%".
  const std::string expected = device.replace(device.find("%PLAYER_COUNT%"), 14, "2");
  EXPECT_EQ(ReadBytes(dir_ / "0_DeviceDescription_QV.xml"), expected);
  EXPECT_EQ(ReadBytes(dir_ / "0_DeviceDescription_RTI.xml"), expected);
  EXPECT_EQ(result.written, OutputList(Outputs().begin(), Outputs().begin() + 2));
  EXPECT_EQ(result.not_produced, OutputList(Outputs().begin() + 2, Outputs().end()));
}

TEST_F(RunTest, RepeatedRunsGiveTheSameFilesAndLog) {
  WriteBytes(dir_ / "Template_0_DeviceDescription_RTI.xml", "n=%PLAYER_COUNT%\n");
  Run(dir_.path(), 7);
  // A copy, because the second run clears and refills the same log.
  const Lines first = log_.lines;
  const std::string written = ReadBytes(dir_ / "0_DeviceDescription_RTI.xml");
  Run(dir_.path(), 7);
  EXPECT_EQ(log_.lines, first);
  EXPECT_EQ(ReadBytes(dir_ / "0_DeviceDescription_RTI.xml"), written);
  // The template ends its line with "\n" alone, and the output still gets "\r\n".
  EXPECT_EQ(written, "n=7\r\n");
}

TEST_F(RunTest, AnEscapingErrorEndsTheRunAndKeepsWhatWasWritten) {
  WriteBytes(dir_ / "Template_0_DeviceDescription_QV.xml", "%PLAYER_COUNT%");
  // The first three bytes mark the text as UTF-8, in which the byte FF can never occur, so this
  // template ends the run with an exception instead of an error line.
  WriteBytes(dir_ / "Template_0_DeviceDescription_RTI.xml", "\xEF\xBB\xBF" "bad \xFF");
  WriteBytes(dir_ / "Template_1_ConfigSettings.xml", "<INSERT_PLAYER_LIST/>");
  std::string message = "no error";
  try {
    Run(dir_.path(), 3);
  } catch (const GenerationError& e) {
    message = e.what();
  }
  EXPECT_EQ(message, kNoMappingMessage);
  EXPECT_EQ(log_.lines, (Lines{"Working in folder: " + Folder(), "Added player count of 3 to DeviceDescription at 0"}));
  // The template has no line end, yet the written line gets one.
  EXPECT_EQ(ReadBytes(dir_ / "0_DeviceDescription_QV.xml"), "3\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "0_DeviceDescription_RTI.xml"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "1_ConfigSettings.xml"));
  // One read for the QV output and one for the RTI output that failed; the ConfigSettings output
  // was never reached.
  EXPECT_EQ(reads_, 2);
}

// The folder held by another run, on a thread of its own (a Windows run may take its own hold again).
class HeldByAnotherRun {
 public:
  // Returns only after the thread has tried to take the hold, so a run started afterwards finds
  // the folder held. The thread gets its own copy of folder, since it goes on after the
  // constructor has returned.
  explicit HeldByAnotherRun(const std::string& folder) {
    std::promise<void> held;
    holder_ = std::thread([this, folder, &held] {
      // The hold lives as long as this lambda, which waits for release_. A failed hold is only
      // recorded, so that held is still set and the constructor does not wait forever.
      std::unique_ptr<FolderHold> hold = RealFileSystem().TryHoldFolder(folder);
      EXPECT_TRUE(hold) << "nobody else holds it";
      held.set_value();
      release_.get_future().wait();
    });
    held.get_future().wait();
  }
  ~HeldByAnotherRun() { Release(); }
  // Called by the log and again by the destructor. After the first join the thread is no longer
  // joinable, which keeps set_value from being called twice, an error for a promise. The join also
  // means that the hold is gone when Release returns.
  void Release() {
    if (!holder_.joinable()) return;
    release_.set_value();
    holder_.join();
  }

 private:
  std::promise<void> release_;
  std::thread holder_;
};

// Answers each wait as told: gives up at give_up_at, frees the folder at release_at.
class WaitingLog final : public testing::RecordingLog {
 public:
  WaitingLog(int give_up_at, int release_at, HeldByAnotherRun& held)
      : give_up_at_(give_up_at), release_at_(release_at), held_(held) {}
  // Waits are counted from 1, so a 0 in either setting means that it never happens. With
  // give_up_at 3, the first two calls return true and the third false; with release_at 3, the
  // third call frees the folder and returns true, so the run tries again.
  bool Waiting(const std::string& folder) override {
    waited_in = folder;
    ++waits;
    if (waits == release_at_) held_.Release();
    return waits != give_up_at_;
  }

  std::string waited_in;
  int waits = 0;

 private:
  int give_up_at_;
  int release_at_;
  HeldByAnotherRun& held_;
};

TEST_F(RunTest, ARunWaitsForAnotherRunInItsFolderUntilItEndsOrTheWaitIsGivenUp) {
  // In each case exactly one of give_up_at and release_at is set, and that one is the number of
  // waits expected.
  struct Case {
    const char* name;
    int give_up_at;
    int release_at;
    bool written;
  } cases[] = {
      {"given up at once", 1, 0, false},
      {"given up after a while", 3, 0, false},
      {"the other run ends", 0, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteBytes(dir / "Template_0_DeviceDescription_QV.xml", "%PLAYER_COUNT%");
    // Declared after dir and before log: log keeps a reference to it, and on the way out the hold
    // ends before dir is destroyed. In the cases that give up, the destructor is what releases the
    // folder.
    HeldByAnotherRun held(dir.path());
    WaitingLog log(c.give_up_at, c.release_at, held);
    Context ctx{RealFileSystem(), Windows1252(), log};
    const RunResult result = RunGeneration(ctx, Outputs(), dir.path(), [] { return 4; });
    EXPECT_EQ(log.waited_in, dir.path() + kDelimiter);
    EXPECT_EQ(log.waits, c.written ? c.release_at : c.give_up_at);
    EXPECT_EQ(result.given_up, !c.written);
    EXPECT_TRUE(result.folder_found);
    EXPECT_EQ(std::filesystem::exists(dir / "0_DeviceDescription_QV.xml"), c.written);
    // Giving up is not a missing folder: folder_found stays true, but no output is tried, so both
    // lists are empty and the template is still the only entry.
    if (!c.written) {
      EXPECT_EQ(log.lines, Lines{"Working in folder: " + dir.path() + kDelimiter});
      EXPECT_EQ(result.written, OutputList{});
      EXPECT_EQ(result.not_produced, OutputList{});
      EXPECT_EQ(dir.Entries(), Lines{"Template_0_DeviceDescription_QV.xml"});
    } else {
      // Only the QV output has a template here, so the others are all reported as not produced.
      EXPECT_EQ(result.not_produced.size(), Outputs().size() - 1);
    }
  }
}

// Tells of a wait for every output it creates, as a file held by another program would.
class HeldOutputs final : public FileSystem {
 public:
  bool DirectoryExists(const std::string& path) override { return disk_.DirectoryExists(path); }
  bool FileExists(const std::string& path) override { return disk_.FileExists(path); }
  bool ReadFile(const std::string& path, std::string* contents, std::string* reason) override {
    return disk_.ReadFile(path, contents, reason);
  }
  std::unique_ptr<OutputFile> CreateOutput(const std::string& path, std::string* reason) override {
    // Told before the file is created, so the log sees a path even if creating it then fails.
    TellWaitingForFile(path);
    return disk_.CreateOutput(path, reason);
  }
  std::string AbsolutePath(const std::string& path) override { return disk_.AbsolutePath(path); }
  // Makes the same report outside a run, when it must no longer reach the run's log.
  void TellAfterTheRun() { TellWaitingForFile("after the run"); }

 private:
  FileSystem& disk_ = RealFileSystem();
};

class FileWaitLog final : public testing::RecordingLog {
 public:
  void WaitingForFile(const std::string& path) override { files.push_back(path); }
  Lines files;
};

TEST_F(RunTest, WaitsForFilesHeldByOtherProgramsReachTheLogSinkWhileTheRunLasts) {
  WriteBytes(dir_ / "Template_0_DeviceDescription_QV.xml", "%PLAYER_COUNT%");
  WriteBytes(dir_ / "Template_0_DeviceDescription_RTI.xml", "%PLAYER_COUNT%");
  // This template cannot be decoded, so the run leaves by an exception. The test thereby covers
  // that the reports stop reaching the log on that way out too.
  WriteBytes(dir_ / "Template_1_ConfigSettings.xml", "\xEF\xBB\xBF" "bad \xFF");
  HeldOutputs fs;
  FileWaitLog log;
  Context ctx{fs, Windows1252(), log};
  EXPECT_THROW(RunGeneration(ctx, Outputs(), dir_.path(), [] { return 2; }), GenerationError);
  fs.TellAfterTheRun();
  // Neither "after the run" nor the ConfigSettings path may appear: the bad template fails before
  // its output is created.
  EXPECT_EQ(log.files, (Lines{dir_ / "0_DeviceDescription_QV.xml", dir_ / "0_DeviceDescription_RTI.xml"}));
}

// Reads the stored log of the nine player run and puts the real folder where a line has
// "{folder}". Lines are cut at "\n", and text after the last one is dropped, so the stored file
// must end with a line end.
std::vector<std::string> ExpectedLog(const std::string& folder) {
  const std::string bytes = ReadBytes(kTestData + "/run_9/log.txt");
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = bytes.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(FillIn(bytes.substr(start, end - start), "folder", folder));
  }
  return lines;
}

// Goes by the table, so an output added there needs a stored template, and a stored result for the
// comparisons below.
void CopyTemplates(const TempDir& dir) {
  for (const Output* output : Outputs()) {
    const std::string name = "Template_" + std::string(output->file_name);
    WriteBytes(dir / name, ReadBytes(kTestData + "/run/" + name));
  }
}

TEST(FullRunTest, NinePlayersWriteTheSixGoldenOutputs) {
  TempDir dir;
  CopyTemplates(dir);
  RecordingLog log;
  Context ctx{RealFileSystem(), Windows1252(), log};
  const std::string folder = dir.path() + std::string(1, kPathDelimiter);
  // The second run meets the outputs of the first and must replace them with the same bytes and
  // give the same log, not a longer one.
  for (int repetition = 1; repetition <= 2; ++repetition) {
    SCOPED_TRACE("run " + std::to_string(repetition));
    const RunResult result = GenerateOutputs(ctx, dir.path(), [] { return 9; });
    EXPECT_EQ(log.lines, ExpectedLog(folder));
    for (const Output* output : Outputs()) {
      const std::string name(output->file_name);
      EXPECT_EQ(ReadBytes(dir / name), ReadBytes(kTestData + "/run_9/" + name)) << name;
    }
    EXPECT_EQ(result.written, OutputList(Outputs().begin(), Outputs().end()));
    EXPECT_EQ(result.not_produced, OutputList{});
    // Six templates and six outputs: nothing else may be left in the folder.
    EXPECT_EQ(dir.Entries().size(), 12u);
  }
}

TEST(FullRunTest, AMissingTemplateIsReportedAndTheRunGoesOn) {
  TempDir dir;
  CopyTemplates(dir);
  std::filesystem::remove(dir / "Template_2_SystemFunctions.xml");
  RecordingLog log;
  Context ctx{RealFileSystem(), Windows1252(), log};
  const RunResult result = GenerateOutputs(ctx, dir.path(), [] { return 9; });
  EXPECT_EQ(result.not_produced, OutputList{&kSystemFunctionsOutput});
  EXPECT_EQ(result.written.size(), 5u);

  const std::string folder = dir.path() + std::string(1, kPathDelimiter);
  const std::vector<std::string> full = ExpectedLog(folder);
  // These two checks pin the layout of the stored log that the fixed positions below rely on, so a
  // changed log stops the test here.
  ASSERT_EQ(full.size(), 14u);
  ASSERT_EQ(full[5].find("Added 10 player list (sel) lines to SystemFunctions"), 0u);
  std::vector<std::string> expected(full.begin(), full.begin() + 5);
  expected.push_back("ERROR: SystemFunctions source \"" + folder + "Template_2_SystemFunctions.xml\" not found.");
  expected.push_back("ERROR: Can't create SystemFunctions");
  expected.insert(expected.end(), full.begin() + 9, full.end());
  EXPECT_EQ(log.lines, expected);

  for (const Output* output : Outputs()) {
    const std::string name(output->file_name);
    if (output == &kSystemFunctionsOutput) {
      EXPECT_FALSE(std::filesystem::exists(dir / name));
    } else {
      EXPECT_EQ(ReadBytes(dir / name), ReadBytes(kTestData + "/run_9/" + name)) << name;
    }
  }
}

// A run whose system variables cannot be written: it ends there, with the error, after the
// earlier outputs were written and the variables' insertion lines were logged.
void ExpectRunToEndAtTheSystemVariables(const TempDir& dir) {
  RecordingLog log;
  Context ctx{RealFileSystem(), Windows1252(), log};
  try {
    GenerateOutputs(ctx, dir.path(), [] { return 9; });
    // Reached only when the run ends without throwing; the checks below would not name that as the
    // cause.
    ADD_FAILURE() << "no error";
  } catch (const GenerationError& e) {
    const std::string start = "Cannot create file \"" + (dir / "3_SystemVariables.xml") + "\". ";
    // rfind from position 0 can match only at the start, so this compares the beginning of the
    // message and leaves its ending open.
    EXPECT_EQ(std::string(e.what()).rfind(start, 0), 0u) << e.what();
  }

  const std::vector<std::string> full = ExpectedLog(dir.path() + std::string(1, kPathDelimiter));
  ASSERT_EQ(full.size(), 14u);
  // All but the last of the 14 lines, since SystemEvents comes after the failure.
  EXPECT_EQ(log.lines, std::vector<std::string>(full.begin(), full.begin() + 13));
  EXPECT_FALSE(std::filesystem::exists(dir / "4_SystemEvents.xml"));
  // The four outputs ahead of SystemVariables in the table must be complete, as a later error does
  // not undo them.
  for (const Output* output : Outputs().first(4)) {
    const std::string name(output->file_name);
    EXPECT_EQ(ReadBytes(dir / name), ReadBytes(kTestData + "/run_9/" + name)) << name;
  }
}

TEST(FullRunTest, AnOutputInThePlaceOfAFolderEndsTheRun) {
  TempDir dir;
  CopyTemplates(dir);
  // A folder of that name keeps the file from being created, and the run must not remove it to
  // make room.
  std::filesystem::create_directory(dir / "3_SystemVariables.xml");
  ExpectRunToEndAtTheSystemVariables(dir);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "3_SystemVariables.xml"));
}

TEST(FullRunTest, AnOutputThatCannotBeReplacedEndsTheRunAndKeepsItsContent) {
  TempDir dir;
  CopyTemplates(dir);
  WriteBytes(dir / "3_SystemVariables.xml", "earlier");
  // Declared after dir, so it is destroyed while the folder object still exists. Where the file
  // stays writable the run would succeed, so the test is skipped instead of failing.
  Unwritable locked(dir / "3_SystemVariables.xml");
  if (!locked.ok()) GTEST_SKIP() << "this file system cannot make a file unwritable";
  ExpectRunToEndAtTheSystemVariables(dir);
  EXPECT_EQ(ReadBytes(dir / "3_SystemVariables.xml"), "earlier");
}

}  // namespace
}  // namespace mirelund
