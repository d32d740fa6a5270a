#include "cli/generate_command.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>

#include <cerrno>
#endif

#include "blocks/outputs.h"
#include "engine/testing/os_faults.h"
#include "engine/testing/test_support.h"

namespace mirelund {
namespace {

using testing::ReadBytes;
using testing::SystemReason;
using testing::TempDir;
using testing::Utf8Path;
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

TEST(GenerateCommandTest, TakesEveryCountFromOneToOneHundred) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::string count;
  } cases[] = {
      {"lowest", {"--players", "1"}, "1"},
      {"highest", {"--players", "100"}, "100"},
      {"highest, joined to the option", {"--players=100"}, "100"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteBytes(dir / "Template_0_DeviceDescription_QV.xml", "%PLAYER_COUNT%");
    std::vector<std::string> args = c.options;
    args.push_back(dir.path());
    const Result r = Generate(args);
    EXPECT_EQ(r.status, kExitNotProduced) << c.name << "\n" << r.err;
    EXPECT_NE(r.out.find("\nAdded player count of " + c.count + " to DeviceDescription at 0\n"), std::string::npos)
        << c.name << "\n" << r.out;
    EXPECT_EQ(ReadBytes(dir / "0_DeviceDescription_QV.xml"), c.count + "\r\n") << c.name;
  }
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
#ifdef _WIN32
  const std::string reason = SystemReason(ERROR_ACCESS_DENIED);
#else
  const std::string reason = SystemReason(EISDIR);
#endif
  EXPECT_EQ(r.err, "Cannot create file \"" + (dir / "0_DeviceDescription_QV.xml") + "\". " + reason + ".\n");
}

TEST(GenerateCommandTest, CheckComparesWithoutWriting) {
  TempDir dir;
  WriteBytes(dir / "Template_0_DeviceDescription_QV.xml", "a\n%PLAYER_COUNT%\nc\n");
  for (const Output* output : Outputs().subspan(1)) {
    WriteBytes(dir / ("Template_" + std::string(output->file_name)), "x\n");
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

// Runs mirelund-generate with args, its standard output in *out and its standard error dropped.
// Returns the exit status, or -1 when the program could not be started.
int RunProgram(const std::vector<std::string>& args, std::string* out) {
#ifdef _WIN32
  std::wstring command = L"\"" + Utf8Path(MIRELUND_GENERATE_EXE).wstring() + L"\"";
  for (const std::string& arg : args) command += L" \"" + Utf8Path(arg).wstring() + L"\"";
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return -1;
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  HANDLE nul = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nul;
  startup.hStdOutput = write_end;
  startup.hStdError = nul;
  PROCESS_INFORMATION process{};
  const BOOL started =
      CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
  CloseHandle(write_end);
  CloseHandle(nul);
  DWORD status = static_cast<DWORD>(-1);
  if (started) {
    char buffer[4096];
    for (DWORD got; ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0;) out->append(buffer, got);
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
  CloseHandle(read_end);
  return static_cast<int>(status);
#else
  std::string command = MIRELUND_GENERATE_EXE;
  for (const std::string& arg : args) command += " '" + arg + "'";
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[4096];
  for (std::size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out->append(buffer, got);
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

TEST(GenerateCommandTest, TheProgramPrintsTheLogAndReturnsTheStatus) {
#ifdef _WIN32
  const std::string newline = "\r\n";  // standard output is a text stream
#else
  const std::string newline = "\n";
#endif
  struct Case {
    const char* name;
    std::string folder;  // inside the test folder
  } cases[] = {
      {"plain folder", "drv"},
      {"folder beyond ASCII", "Zo\xC3\xAB-\xE6\x9D\xB1\xE4\xBA\xAC"},  // Zoë-東京
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string folder = dir / c.folder;
    ASSERT_TRUE(std::filesystem::create_directory(Utf8Path(folder)));
    std::ofstream(Utf8Path(folder + kDelimiter + "Template_0_DeviceDescription_QV.xml"), std::ios::binary)
        << "%PLAYER_COUNT%";
    std::string out;
    EXPECT_EQ(RunProgram({"--players", "2", "--", folder}, &out), 1);
    EXPECT_EQ(out.rfind("Working in folder: " + folder + kDelimiter + newline +
                            "Added player count of 2 to DeviceDescription at 0" + newline,
                        0),
              0u)
        << out;
    std::ifstream written(Utf8Path(folder + kDelimiter + "0_DeviceDescription_QV.xml"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "2\r\n");
  }
}

}  // namespace
}  // namespace mirelund
