#include "cli/generate_command.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "engine/testing/test_support.h"

namespace mirelund {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

struct Result {
  int status;
  std::string out;
  std::string err;
};

Result Generate(std::vector<std::string> args) {
  std::ostringstream out, err;
  const int status = RunGenerateCommand(args, out, err, RealFileSystem(), Windows1252());
  return {status, out.str(), err.str()};
}

const std::string kDelimiter(1, kPathDelimiter);

TEST(GenerateCommandTest, UsageErrorsExitWithTwoAndPrintUsage) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
  } cases[] = {
      {"no folder", {}},
      {"two folders", {"a", "b"}},
      {"players zero", {"--players", "0", "a"}},
      {"players above 100", {"--players", "101", "a"}},
      {"players negative", {"--players", "-5", "a"}},
      {"players not a number", {"--players", "abc", "a"}},
      {"players fraction", {"--players=2.5", "a"}},
      {"players empty", {"--players=", "a"}},
      {"players with blank", {"--players", " 4", "a"}},
      {"players value missing", {"a", "--players"}},
      {"unknown option", {"--verbose", "a"}},
      {"option after folder still an option", {"a", "--bogus"}},
  };
  for (const Case& c : cases) {
    const Result r = Generate(c.args);
    EXPECT_EQ(r.status, kExitUsage) << c.name;
    EXPECT_TRUE(r.out.empty()) << c.name;
    EXPECT_NE(r.err.find("Usage: mirelund-generate"), std::string::npos) << c.name;
  }
}

TEST(GenerateCommandTest, HelpAndVersionExitWithZero) {
  const Result help = Generate({"--help"});
  EXPECT_EQ(help.status, kExitWritten);
  EXPECT_EQ(help.out.rfind("Usage: mirelund-generate [--players N] [--check] [--] FOLDER", 0), 0u);
  const Result version = Generate({"--version"});
  EXPECT_EQ(version.status, kExitWritten);
  EXPECT_EQ(version.out.rfind("mirelund-generate ", 0), 0u);
}

TEST(GenerateCommandTest, PrintsTheLogAndExitsWithOneWhenAnOutputIsNotProduced) {
  TempDir dir;
  WriteBytes(dir / "Template_0_DeviceDescription_QV.xml", "%PLAYER_COUNT%");
  const Result r = Generate({"--players", "4", dir.path()});
  EXPECT_EQ(r.status, kExitNotProduced);
  EXPECT_EQ(r.out.rfind("Working in folder: " + dir.path() + kDelimiter + "\nAdded player count of 4 to DeviceDescription at 0\n"
                        "ERROR: DeviceDescription source \"",
                        0),
            0u)
      << r.out;
  EXPECT_TRUE(r.err.empty());
  EXPECT_EQ(ReadBytes(dir / "0_DeviceDescription_QV.xml"), "4\r\n");
}

TEST(GenerateCommandTest, DefaultsToNinePlayers) {
  TempDir dir;
  WriteBytes(dir / "Template_0_DeviceDescription_QV.xml", "%PLAYER_COUNT%");
  Generate({dir.path()});
  EXPECT_EQ(ReadBytes(dir / "0_DeviceDescription_QV.xml"), "9\r\n");
}

TEST(GenerateCommandTest, MissingFolderExitsWithOne) {
  TempDir dir;
  const Result r = Generate({"--", dir / "gone"});
  EXPECT_EQ(r.status, kExitNotProduced);
  EXPECT_EQ(r.out, "Working in folder: " + (dir / "gone") + kDelimiter + "\nERROR: Folder not found\n");
}

TEST(GenerateCommandTest, FolderTextsAfterTheEndOfOptionsAreTakenAsTheWindowTakesThem) {
  TempDir dir;
  std::filesystem::create_directory(dir / "-drv");
  const std::string folder = dir / "-drv";
  for (const std::string& text : {folder, "  " + folder + " ", folder + kDelimiter}) {
    const Result r = Generate({"--players=3", "--", text});
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "Working in folder: " + folder + kDelimiter) << text;
  }
}

TEST(GenerateCommandTest, AnErrorThatEndsTheRunExitsWithThree) {
  TempDir dir;
  WriteBytes(dir / "Template_0_DeviceDescription_QV.xml", "%PLAYER_COUNT%");
  std::filesystem::create_directory(dir / "0_DeviceDescription_QV.xml");
  const Result r = Generate({dir.path()});
  EXPECT_EQ(r.status, kExitError);
  EXPECT_EQ(r.out, "Working in folder: " + dir.path() + kDelimiter + "\nAdded player count of 9 to DeviceDescription at 0\n");
  const std::string prefix = "Cannot create file \"" + (dir / "0_DeviceDescription_QV.xml") + "\". ";
  EXPECT_EQ(r.err.rfind(prefix, 0), 0u) << r.err;
  EXPECT_EQ(r.err.substr(r.err.size() - 2), ".\n") << r.err;
}

TEST(GenerateCommandTest, CheckComparesWithoutWriting) {
  TempDir dir;
  WriteBytes(dir / "Template_0_DeviceDescription_QV.xml", "a\n%PLAYER_COUNT%\nc\n");
  for (const char* name : {"0_DeviceDescription_RTI.xml", "1_ConfigSettings.xml", "2_SystemFunctions.xml",
                           "3_SystemVariables.xml", "4_SystemEvents.xml"}) {
    WriteBytes(dir / ("Template_" + std::string(name)), "x\n");
  }
  ASSERT_EQ(Generate({"--players", "2", dir.path()}).status, kExitWritten);
  const std::string written = ReadBytes(dir / "0_DeviceDescription_QV.xml");

  struct Case {
    const char* name;
    std::string qv_on_disk;  // "" removes the file
    int players;
    std::string line;
  } cases[] = {
      {"up to date", written, 2, "0_DeviceDescription_QV.xml: up to date"},
      {"other count", written, 3, "0_DeviceDescription_QV.xml: out of date at line 2"},
      {"longer on disk", written + "extra\r\n", 2, "0_DeviceDescription_QV.xml: out of date at line 4"},
      {"shorter on disk", "a\r\n2\r\n", 2, "0_DeviceDescription_QV.xml: out of date at line 3"},
      {"LF line ends", "a\n2\nc\n", 2, "0_DeviceDescription_QV.xml: out of date at line 1"},
      {"missing", "", 2, "0_DeviceDescription_QV.xml: missing"},
  };
  for (const Case& c : cases) {
    if (c.qv_on_disk.empty()) {
      std::filesystem::remove(dir / "0_DeviceDescription_QV.xml");
    } else {
      WriteBytes(dir / "0_DeviceDescription_QV.xml", c.qv_on_disk);
    }
    const Result r = Generate({"--check", "--players", std::to_string(c.players), dir.path()});
    EXPECT_NE(r.out.find("\n" + c.line + "\n0_DeviceDescription_RTI.xml: up to date\n"), std::string::npos)
        << c.name << "\n" << r.out;
    EXPECT_EQ(r.status, c.line.ends_with("up to date") ? kExitWritten : kExitNotProduced) << c.name;
    EXPECT_EQ(c.qv_on_disk.empty() ? "" : ReadBytes(dir / "0_DeviceDescription_QV.xml"), c.qv_on_disk) << c.name;
  }
}

#ifndef _WIN32
TEST(GenerateCommandTest, TheProgramPrintsTheLogAndReturnsTheStatus) {
  TempDir dir;
  WriteBytes(dir / "Template_0_DeviceDescription_QV.xml", "%PLAYER_COUNT%");
  const std::string command = std::string(MIRELUND_GENERATE_EXE) + " --players 2 -- '" + dir.path() + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[4096];
  for (std::size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
  const int status = pclose(pipe);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(out.rfind("Working in folder: " + dir.path() + "/\nAdded player count of 2 to DeviceDescription at 0\n", 0),
            0u)
      << out;
}
#endif

}  // namespace
}  // namespace mirelund
