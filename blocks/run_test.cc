#include "engine/generation/run.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#elif defined(__linux__)
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <string>
#include <vector>

#include "engine/errors.h"
#include "engine/expansion.h"
#include "engine/testing/test_support.h"

namespace mirelund {
namespace {

using testing::ReadBytes;
using testing::RecordingLog;
using testing::TempDir;
using testing::WriteBytes;

const std::string kTestData = MIRELUND_BLOCKS_TESTDATA;

const char* const kOutputs[] = {
    "0_DeviceDescription_QV.xml", "0_DeviceDescription_RTI.xml", "1_ConfigSettings.xml",
    "2_SystemFunctions.xml",      "3_SystemVariables.xml",       "4_SystemEvents.xml",
};

std::vector<std::string> ExpectedLog(const std::string& folder) {
  const std::string bytes = ReadBytes(kTestData + "/run_9/log.txt");
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = bytes.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(FillIn(bytes.substr(start, end - start), "folder", folder));
  }
  return lines;
}

void CopyTemplates(const TempDir& dir) {
  for (const char* output : kOutputs) {
    const std::string name = std::string("Template_") + output;
    WriteBytes(dir / name, ReadBytes(kTestData + "/run/" + name));
  }
}

TEST(FullRunTest, NinePlayersWriteTheSixGoldenOutputs) {
  TempDir dir;
  CopyTemplates(dir);
  RecordingLog log;
  Context ctx{RealFileSystem(), Windows1252(), log};
  const std::string folder = dir.path() + std::string(1, kPathDelimiter);
  for (int repetition = 1; repetition <= 2; ++repetition) {
    SCOPED_TRACE("run " + std::to_string(repetition));
    RunGeneration(ctx, dir.path(), [] { return 9; });
    EXPECT_EQ(log.lines, ExpectedLog(folder));
    for (const char* output : kOutputs) {
      EXPECT_EQ(ReadBytes(dir / output), ReadBytes(kTestData + "/run_9/" + output)) << output;
    }
    EXPECT_EQ(dir.Entries().size(), 12u);
  }
}

TEST(FullRunTest, AMissingTemplateIsReportedAndTheRunGoesOn) {
  TempDir dir;
  CopyTemplates(dir);
  std::filesystem::remove(dir / "Template_2_SystemFunctions.xml");
  RecordingLog log;
  Context ctx{RealFileSystem(), Windows1252(), log};
  RunGeneration(ctx, dir.path(), [] { return 9; });

  const std::string folder = dir.path() + std::string(1, kPathDelimiter);
  const std::vector<std::string> full = ExpectedLog(folder);
  ASSERT_EQ(full.size(), 14u);
  ASSERT_EQ(full[5].find("Added 10 player list (sel) lines to SystemFunctions"), 0u);
  std::vector<std::string> expected(full.begin(), full.begin() + 5);
  expected.push_back("ERROR: SystemFunctions source \"" + folder + "Template_2_SystemFunctions.xml\" not found.");
  expected.push_back("ERROR: Can't create SystemFunctions");
  expected.insert(expected.end(), full.begin() + 9, full.end());
  EXPECT_EQ(log.lines, expected);

  for (const char* output : kOutputs) {
    if (std::string(output) == "2_SystemFunctions.xml") {
      EXPECT_FALSE(std::filesystem::exists(dir / output));
    } else {
      EXPECT_EQ(ReadBytes(dir / output), ReadBytes(kTestData + "/run_9/" + output)) << output;
    }
  }
}

// A run whose system variables cannot be written: it ends there, with the error, after the
// earlier outputs were written and the variables' insertion lines were logged.
void ExpectRunToEndAtTheSystemVariables(const TempDir& dir) {
  RecordingLog log;
  Context ctx{RealFileSystem(), Windows1252(), log};
  try {
    RunGeneration(ctx, dir.path(), [] { return 9; });
    ADD_FAILURE() << "no error";
  } catch (const GenerationError& e) {
    const std::string start = "Cannot create file \"" + (dir / "3_SystemVariables.xml") + "\". ";
    EXPECT_EQ(std::string(e.what()).rfind(start, 0), 0u) << e.what();
  }

  const std::vector<std::string> full = ExpectedLog(dir.path() + std::string(1, kPathDelimiter));
  ASSERT_EQ(full.size(), 14u);
  EXPECT_EQ(log.lines, std::vector<std::string>(full.begin(), full.begin() + 13));
  EXPECT_FALSE(std::filesystem::exists(dir / "4_SystemEvents.xml"));
  for (const char* output : {"0_DeviceDescription_QV.xml", "0_DeviceDescription_RTI.xml", "1_ConfigSettings.xml",
                             "2_SystemFunctions.xml"}) {
    EXPECT_EQ(ReadBytes(dir / output), ReadBytes(kTestData + "/run_9/" + output)) << output;
  }
}

TEST(FullRunTest, AnOutputInThePlaceOfAFolderEndsTheRun) {
  TempDir dir;
  CopyTemplates(dir);
  std::filesystem::create_directory(dir / "3_SystemVariables.xml");
  ExpectRunToEndAtTheSystemVariables(dir);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "3_SystemVariables.xml"));
}

#if defined(_WIN32) || defined(__linux__)
// Makes a file unwritable for its lifetime, also for an administrator or root: the read-only
// attribute on Windows, the immutable flag on Linux.
class Unwritable {
 public:
  explicit Unwritable(const std::string& path) : path_(path) { ok_ = Set(true); }
  ~Unwritable() {
    if (ok_) Set(false);
  }
  Unwritable(const Unwritable&) = delete;
  Unwritable& operator=(const Unwritable&) = delete;
  bool ok() const { return ok_; }

 private:
#ifdef _WIN32
  bool Set(bool on) {
    return SetFileAttributesA(path_.c_str(), on ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL) != 0;
  }
#else
  bool Set(bool on) {
    const int fd = open(path_.c_str(), O_RDONLY);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    close(fd);
    return done;
  }
#endif

  std::string path_;
  bool ok_ = false;
};

TEST(FullRunTest, AnOutputThatCannotBeReplacedEndsTheRunAndKeepsItsContent) {
  TempDir dir;
  CopyTemplates(dir);
  WriteBytes(dir / "3_SystemVariables.xml", "earlier");
  Unwritable locked(dir / "3_SystemVariables.xml");
  if (!locked.ok()) GTEST_SKIP() << "this file system cannot make a file unwritable";
  ExpectRunToEndAtTheSystemVariables(dir);
  EXPECT_EQ(ReadBytes(dir / "3_SystemVariables.xml"), "earlier");
}
#endif

}  // namespace
}  // namespace mirelund
