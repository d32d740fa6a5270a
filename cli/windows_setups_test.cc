// mirelund-generate.exe in setups that only Windows has: folders past the 260-character limit,
// files held by other programs, runs ended by TerminateProcess, --check beside runs.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <random>
#include <string>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "engine/platform/file_system.h"
#include "engine/testing/os_faults.h"
#include "engine/testing/test_support.h"

namespace mirelund {
namespace {

using testing::ReadBytes;
using testing::SystemReason;
using testing::TempDir;
using testing::Utf8Path;

// Each name is an output of a run and, with "Template_" before it, the template that has to be in
// the folder beforehand.
const char* const kOutputs[] = {"0_DeviceDescription_QV.xml", "0_DeviceDescription_RTI.xml", "1_ConfigSettings.xml",
                                "2_SystemFunctions.xml",      "3_SystemVariables.xml",       "4_SystemEvents.xml"};

std::wstring Wide(const std::string& utf8) { return Utf8Path(utf8).wstring(); }
std::string Narrow(const std::wstring& text) {
  const std::u8string bytes = std::filesystem::path(text).u8string();
  return std::string(bytes.begin(), bytes.end());
}
// The prefix lifts the length limit but also turns off path normalization, so path has to be
// absolute, with backslashes and no "." or ".." parts.
std::wstring Extended(const std::wstring& path) { return L"\\\\?\\" + path; }  // for paths from TempDir: C:\...

// Makes every folder of an absolute drive path, at any length.
bool MakeFolders(const std::wstring& path) {
  // The search starts behind "C:\", so the drive itself is never created. For C:\a\b the parts are
  // C:\a and then the whole path, where at is npos and the loop ends. A folder that exists already
  // counts as made.
  for (std::size_t at = path.find(L'\\', 3);; at = path.find(L'\\', at + 1)) {
    const std::wstring part = path.substr(0, at);
    if (!CreateDirectoryW(Extended(part).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
    if (at == std::wstring::npos) return true;
  }
}

bool PutFile(const std::wstring& path, const std::string& bytes) {
  const HANDLE file = CreateFileW(Extended(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok =
      WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size();
  // CloseHandle stands first so that the handle is closed after a failed write too.
  return CloseHandle(file) && ok;
}

// The file's bytes, or "<missing>".
std::string GetFile(const std::wstring& path) {
  const HANDLE file = CreateFileW(Extended(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  // Any failure to open ends here, so a file that another program holds without sharing also reads
  // as missing.
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  std::string bytes;
  char buffer[65536];
  for (DWORD got; ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0;) bytes.append(buffer, got);
  CloseHandle(file);
  return bytes;
}

// The names in folder, sorted, without "." and "..".
std::vector<std::string> Listing(const std::wstring& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(Extended(folder + L"\\*").c_str(), &found);
  // A folder that cannot be searched looks the same as an empty one.
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(Narrow(name));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  // The order in which Windows returns names depends on the file system; FolderAfterARun sorts in
  // the same way, so the two lists can be compared directly.
  std::sort(names.begin(), names.end());
  return names;
}

// Removes folder and all it holds, at any length.
void RemoveTree(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(Extended(folder + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      // Following these two entries would lead back into this folder and up into its parent.
      if (name == L"." || name == L"..") continue;
      const std::wstring path = folder + L"\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(path);
      } else {
        // DeleteFileW refuses a read-only file, so its attributes are reset first.
        SetFileAttributesW(Extended(path).c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(Extended(path).c_str());
      }
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  // Only an empty folder can be removed, so this comes after its contents, and after FindClose,
  // since an open search keeps a handle on the folder.
  RemoveDirectoryW(Extended(folder).c_str());
}

std::map<std::string, std::string> ExampleTemplates() {
  std::map<std::string, std::string> templates;
  for (const char* output : kOutputs) {
    const std::string name = std::string("Template_") + output;
    templates[name] = ReadBytes(std::string(MIRELUND_EXAMPLES_DIR) + "/" + name);
  }
  return templates;
}

void PutTemplates(const std::wstring& folder) {
  // The examples are read from disk once, at the first call, and then written to each folder from
  // memory.
  static const std::map<std::string, std::string> templates = ExampleTemplates();
  for (const auto& [name, bytes] : templates) ASSERT_TRUE(PutFile(folder + L"\\" + Wide(name), bytes)) << name;
}

// Quotes keep a path with spaces in one argument. Nothing is escaped, so arg must hold no quote
// and must not end in a backslash.
std::wstring Quoted(const std::wstring& arg) { return L"\"" + arg + L"\""; }

// A started program whose standard output and error are collected.
class Program {
 public:
  // Starts exe with args, in the current folder or in cwd when one is given.
  Program(const std::wstring& exe, const std::vector<std::wstring>& args, const std::wstring& cwd = {}) {
    std::wstring command = Quoted(exe);
    for (const std::wstring& arg : args) command += L" " + Quoted(arg);
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE out_write = nullptr, err_write = nullptr;
    CreatePipe(&out_read_, &out_write, &inherit, 0);
    CreatePipe(&err_read_, &err_write, &inherit, 0);
    // The pipes are created inheritable for the sake of their write ends; the read ends stay with
    // the test.
    SetHandleInformation(out_read_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(err_read_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = INVALID_HANDLE_VALUE;
    startup.hStdOutput = out_write;
    startup.hStdError = err_write;
    started_ = std::chrono::steady_clock::now();
    // CreateProcessW may write into its command line, hence the mutable buffer. The program
    // inherits the write ends, which is why handle inheritance is on.
    ok_ = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, cwd.empty() ? nullptr : cwd.c_str(),
                         &startup, &process_);
    // The test's own copies of the write ends have to go at once: a pipe reports its end only when
    // every write handle is closed, and the reads below would otherwise wait forever.
    CloseHandle(out_write);
    CloseHandle(err_write);
    // Standard error gets a thread of its own so that a program filling that pipe cannot block
    // while the test reads the other one, and so that ErrHolds can see text while the program
    // runs. If the program did not start, the pipe is already at its end and the thread finishes.
    err_reader_ = std::thread([this] {
      char buffer[4096];
      for (DWORD got; ReadFile(err_read_, buffer, sizeof buffer, &got, nullptr) && got > 0;) {
        const std::lock_guard<std::mutex> lock(err_mutex_);
        err_.append(buffer, got);
      }
    });
  }
  ~Program() {
    // A program nobody waited for is ended here, so a test that returns early leaves none running.
    // Wait clears ok_, which keeps this from touching handles already closed.
    if (ok_) {
      TerminateProcess(process_.hProcess, 1);
      Wait();
    }
    // Still joinable only when the program never started. The thread must be finished before the
    // handle it reads from is closed.
    if (err_reader_.joinable()) err_reader_.join();
    CloseHandle(out_read_);
    CloseHandle(err_read_);
  }

  // To be asked before Wait, which clears ok_.
  bool started() const { return ok_ != 0; }

  // Reads standard output up to and including the first line break.
  std::string ReadLine() {
    std::string line;
    char c;
    // Reading single bytes takes nothing beyond the line break, so the rest is left for Wait to
    // collect. The line itself will not appear in out(). If the program ends first, what came so
    // far is returned.
    for (DWORD got; line.find('\n') == std::string::npos && ReadFile(out_read_, &c, 1, &got, nullptr) && got == 1;) {
      line.push_back(c);
    }
    return line;
  }

  // Only requests the end; Wait afterwards makes sure that the process is gone.
  void Kill() { TerminateProcess(process_.hProcess, 9); }

  // Waits for the end; returns the exit status.
  int Wait() {
    if (!ok_) return -1;
    if (!waited_) {
      // Output is drained before the wait: a program blocked on a full pipe would never end, and
      // the wait has no time limit.
      Drain(out_read_, &out_);
      WaitForSingleObject(process_.hProcess, INFINITE);
      seconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
      // Once the reader has been joined, err_ is complete and no other thread touches it.
      if (err_reader_.joinable()) err_reader_.join();
      GetExitCodeProcess(process_.hProcess, &status_);
      CloseHandle(process_.hProcess);
      CloseHandle(process_.hThread);
      waited_ = true;
      ok_ = FALSE;
    }
    return static_cast<int>(status_);
  }

  const std::string& out() const { return out_; }
  // Takes no lock, so it is for use after Wait; while the program runs, ErrHolds is the way to
  // look.
  const std::string& err() const { return err_; }

  // While the program runs: true once its standard error holds text.
  bool ErrHolds(const std::string& text) {
    const std::lock_guard<std::mutex> lock(err_mutex_);
    return err_.find(text) != std::string::npos;
  }

  // True once the program has ended.
  bool Ended() const { return !ok_ || WaitForSingleObject(process_.hProcess, 0) == WAIT_OBJECT_0; }
  double seconds() const { return seconds_; }

 private:
  static void Drain(HANDLE pipe, std::string* into) {
    char buffer[4096];
    for (DWORD got; ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0;) into->append(buffer, got);
  }

  // The read ends of the two pipes, kept open until the destructor has joined the reader.
  HANDLE out_read_ = nullptr, err_read_ = nullptr;
  PROCESS_INFORMATION process_{};
  BOOL ok_ = FALSE;
  bool waited_ = false;
  DWORD status_ = static_cast<DWORD>(-1);
  std::string out_, err_;
  // Guards err_, which err_reader_ appends to while ErrHolds searches it.
  std::mutex err_mutex_;
  std::thread err_reader_;
  std::chrono::steady_clock::time_point started_;
  double seconds_ = 0;
};

struct Ran {
  int status;
  std::string out, err;
  double seconds;
};

// Runs the generator to its end and copies the results out before the Program is destroyed. A
// program that could not start fails the test and gives status -1.
Ran Generate(const std::vector<std::wstring>& args, const std::wstring& cwd = {}) {
  Program program(Wide(MIRELUND_GENERATE_EXE), args, cwd);
  EXPECT_TRUE(program.started());
  const int status = program.Wait();
  return {status, program.out(), program.err(), program.seconds()};
}

// What a complete run writes for each count, by name.
std::map<std::string, std::string> Expected(int players) {
  // The reference comes from the program itself, run in an ordinary temporary folder. Comparing
  // with it shows that an unusual setup changes nothing, not that the contents are right.
  TempDir dir;
  const std::wstring folder = Wide(dir.path());
  PutTemplates(folder);
  EXPECT_EQ(Generate({L"-q", L"-p", std::to_wstring(players), folder}).status, 0);
  std::map<std::string, std::string> outputs;
  for (const char* output : kOutputs) outputs[output] = GetFile(folder + L"\\" + Wide(output));
  return outputs;
}

// The six outputs and six templates and nothing else, so a temporary file left behind by a run
// shows up as a difference from Listing.
std::vector<std::string> FolderAfterARun() {
  std::vector<std::string> names;
  for (const char* output : kOutputs) {
    names.push_back(output);
    names.push_back(std::string("Template_") + output);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A folder path beneath base whose folder boundaries are at the given lengths, in folders of
// at most 200 characters, each boundary being where a delimiter follows a folder name.
std::wstring FolderWithBoundaries(const std::wstring& base, const std::vector<std::size_t>& boundaries) {
  std::wstring path = base;
  wchar_t letter = L'a';
  for (std::size_t boundary : boundaries) {
    while (path.size() + 1 < boundary) {
      const std::size_t room = boundary - path.size() - 1;
      // Taking 20 off leaves at least 19 characters for the next folder, so the path cannot stop
      // one short of the boundary. From length 30 to 252, room is 221: a folder of 200 brings the
      // path to 231, then one of 20 brings it to exactly 252.
      const std::size_t length = room > 200 ? std::min<std::size_t>(room - 20, 200) : room;
      path += L"\\" + std::wstring(length, letter);
      letter = letter == L'z' ? L'a' : static_cast<wchar_t>(letter + 1);
    }
  }
  return path;
}

TEST(WindowsSetupsTest, RunsInFoldersPastTheLengthLimit) {
  TempDir dir;
  const std::wstring base = Wide(dir.path());
  const auto expected = Expected(3);
  struct Case {
    std::string name;
    std::wstring folder;
  };
  std::vector<Case> cases;
  // The marks run from 252 to 268, so the limit is met with a folder name ending just before, on
  // and just after it.
  for (int offset = -8; offset <= 8; ++offset) {
    // A folder ends at the mark plus offset; a folder of 100 characters follows it.
    const std::size_t mark = 260 + offset;
    cases.push_back({"boundary at 260" + std::string(offset < 0 ? "" : "+") + std::to_string(offset),
                     FolderWithBoundaries(base + L"\\" + std::to_wstring(mark), {mark, mark + 101})});
  }
  cases.push_back({"boundary at 520", FolderWithBoundaries(base + L"\\520", {520, 621})});
  // The folder alone stays below the limit, but even the shortest output, "4_SystemEvents.xml",
  // brings the path to 250 + 1 + 18 = 269 characters.
  cases.push_back({"the outputs' own names cross 260", FolderWithBoundaries(base + L"\\names", {250})});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(MakeFolders(c.folder));
    PutTemplates(c.folder);
    // The first run creates the outputs and the second has to replace them, so both are tried at
    // each length; the comparison below is with three players.
    for (const wchar_t* players : {L"2", L"3"}) {
      const Ran ran = Generate({L"-q", L"-p", players, c.folder});
      EXPECT_EQ(ran.status, 0) << ran.err;
    }
    for (const char* output : kOutputs) {
      EXPECT_EQ(GetFile(c.folder + L"\\" + Wide(output)), expected.at(output)) << output;
    }
    EXPECT_EQ(Listing(c.folder), FolderAfterARun());
  }
  RemoveTree(base);
}

// The helper that holds a file as another program would.
class Holder {
 public:
  Holder(const std::wstring& path, const wchar_t* mode, int milliseconds)
      : program_(Wide(MIRELUND_FILE_HOLDER_EXE), {path, mode, std::to_wstring(milliseconds)}) {
    // Waiting for this line makes sure that the file is open before the test goes on. If the
    // helper cannot open it, it exits, the line comes back empty and held() is false.
    held_ = program_.ReadLine().starts_with("held");
  }
  bool held() const { return held_; }

 private:
  // Destroying the Holder destroys this too, which ends the helper and frees the file at once, so
  // a hold of 8000 milliseconds need not be sat out.
  Program program_;
  bool held_ = false;
};

// Each case makes the outputs for two players, holds or locks one file, and runs again for four.
// The second run either replaces all six outputs or fails and leaves the held one as it was.
TEST(WindowsSetupsTest, FilesHeldByAnotherProgram) {
  const auto expected = Expected(4);
  struct Case {
    const char* name;
    const char* held;     // the file another program holds, or the output made read-only
    const wchar_t* mode;  // "readonly" for a read-only output
    int milliseconds;
    int status;
    std::string message;  // after "mirelund-generate: Cannot create file "PATH". ", or ""
    bool told_waiting;
  } cases[] = {
      {"an output held a moment, sharing nothing", "1_ConfigSettings.xml", L"none", 400, 0, "", false},
      {"an output held for long, sharing nothing", "1_ConfigSettings.xml", L"none", 8000, 3,
       SystemReason(ERROR_SHARING_VIOLATION), true},
      {"a template held a moment, sharing nothing", "Template_1_ConfigSettings.xml", L"none", 400, 0, "", false},
      {"an output held a moment by a reader sharing reading", "1_ConfigSettings.xml", L"R", 400, 0, "", false},
      {"an output kept open by a reader sharing only reading, which nobody can write past", "1_ConfigSettings.xml",
       L"R", 8000, 3, SystemReason(ERROR_ACCESS_DENIED), true},
      {"an output kept open by a reader sharing reading and writing", "1_ConfigSettings.xml", L"RW", 8000, 0, "", true},
      {"an output kept open by a reader sharing everything", "1_ConfigSettings.xml", L"RWD", 8000, 0, "", true},
      {"a read-only output", "1_ConfigSettings.xml", L"readonly", 0, 3, SystemReason(ERROR_ACCESS_DENIED), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::wstring folder = Wide(dir.path());
    PutTemplates(folder);
    ASSERT_EQ(Generate({L"-q", L"-p", L"2", folder}).status, 0);
    const std::wstring held = folder + L"\\" + Wide(c.held);
    // Read before the hold begins, since a hold that shares nothing would shut out this read as
    // well.
    const std::string before = GetFile(held);
    std::unique_ptr<Holder> holder;
    if (std::wstring(c.mode) == L"readonly") {
      ASSERT_TRUE(SetFileAttributesW(held.c_str(), FILE_ATTRIBUTE_READONLY));
    } else {
      holder = std::make_unique<Holder>(held, c.mode, c.milliseconds);
      ASSERT_TRUE(holder->held());
    }
    const Ran ran = Generate({L"-q", L"-p", L"4", folder});
    // The hold has to end before the files are read below, or GetFile would report the held one as
    // missing.
    holder.reset();
    SetFileAttributesW(held.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(ran.status, c.status) << ran.err;
    // Standard error is in text mode on Windows, so the line ends in CR LF.
    const std::string waiting = "mirelund-generate: waiting for " + Narrow(held) + ", held by another program\r\n";
    if (c.told_waiting) {
      EXPECT_NE(ran.err.find(waiting), std::string::npos) << ran.err;
    }
    // The first and last finds agree when the message came once, and also when it is absent, as
    // both are then npos.
    EXPECT_EQ(ran.err.find(waiting), ran.err.rfind(waiting)) << "told more than once: " << ran.err;
    if (c.status == 0) {
      for (const char* output : kOutputs) {
        EXPECT_EQ(GetFile(folder + L"\\" + Wide(output)), expected.at(output)) << output;
      }
      // Far less than the 8000 milliseconds of the long holds, so in those cases the run succeeded
      // while the file was still held.
      EXPECT_LT(ran.seconds, 4.0);
    } else {
      EXPECT_NE(ran.err.find("mirelund-generate: Cannot create file \"" + Narrow(held) + "\". " + c.message),
                std::string::npos)
          << ran.err;
      EXPECT_EQ(GetFile(held), before);
      // A hold that lasts is given up after about two seconds; a read-only output fails at once.
      EXPECT_LT(ran.seconds, c.told_waiting ? 3.5 : 1.0);
      if (c.told_waiting) {
        EXPECT_GT(ran.seconds, 1.5);
      }
    }
    EXPECT_EQ(Listing(folder), FolderAfterARun());
  }
}

TEST(WindowsSetupsTest, RunsEndedByTerminateProcessLeaveEveryOutputWholeAndNothingBehind) {
  // An output passes if it equals its version for 2 or for 100 players as a whole. Each is judged
  // alone, so a killed run may leave some outputs old and others new.
  const auto few = Expected(2), many = Expected(100);
  TempDir dir;
  const std::wstring folder = Wide(dir.path());
  PutTemplates(folder);
  ASSERT_EQ(Generate({L"-q", L"-p", L"2", folder}).status, 0);
  // The length of a full run sets the range of the random delays, so that the kills fall anywhere
  // from its start to its end.
  const double whole_run = Generate({L"-q", L"-p", L"100", folder}).seconds;
  // The fixed seed makes each execution of the test draw the same fractions.
  std::mt19937 random(23);
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Program run(Wide(MIRELUND_GENERATE_EXE), {L"-q", L"-p", round % 2 ? L"2" : L"100", folder});
    ASSERT_TRUE(run.started());
    std::uniform_real_distribution<double> when(0.0, whole_run);
    Sleep(static_cast<DWORD>(when(random) * 1000));
    run.Kill();
    // The files are read only after the process is gone and can no longer change them. A run that
    // finished before the kill is checked just the same.
    run.Wait();
    for (const char* output : kOutputs) {
      const std::string bytes = GetFile(folder + L"\\" + Wide(output));
      // A lost output fails too, since "<missing>" equals neither version.
      EXPECT_TRUE(bytes == few.at(output) || bytes == many.at(output)) << output << " is torn or gone";
    }
  }
  // Leftovers of killed runs are allowed until the next complete run; the folder is listed only
  // after that one.
  ASSERT_EQ(Generate({L"-q", L"-p", L"2", folder}).status, 0);
  EXPECT_EQ(Listing(folder), FolderAfterARun());
}

TEST(WindowsSetupsTest, ASecondRunWaitsHoweverItNamesTheFolder) {
  TempDir dir;
  const auto expected = Expected(4);
  struct Case {
    std::string name;
    std::wstring real;       // the folder
    std::wstring spelling;   // how the second run names it
    std::wstring cwd;        // where the second run starts, or "" for here
  };
  const std::wstring base = Wide(dir.path()), folder = base + L"\\Configuration of the players";
  ASSERT_TRUE(MakeFolders(folder));
  // Asked without a buffer, the function returns the size including the terminating null; the
  // second call returns the length without it, and resize cuts the string to that.
  std::wstring short_name(GetShortPathNameW(folder.c_str(), nullptr, 0), L'\0');
  short_name.resize(GetShortPathNameW(folder.c_str(), short_name.data(), static_cast<DWORD>(short_name.size())));
  std::vector<Case> cases = {
      {"the same spelling", folder, folder, L""},
      {"relative to where it starts", folder, L"Configuration of the players", base},
      {"in other letter case", folder, base + L"\\CONFIGURATION OF THE PLAYERS", L""},
      {"in the extended form", folder, L"\\\\?\\" + folder, L""},
      {"by its short name", folder, short_name, L""},
  };
  // A second drive letter and a link, which the test script makes.
  if (const char* drive = std::getenv("MIRELUND_SECOND_DRIVE_FOLDER")) {
    // Both spellings have to lead to one folder. The variable ending in _REAL is read without a
    // check, so it must be set whenever the other one is.
    const std::wstring real = Wide(std::getenv("MIRELUND_SECOND_DRIVE_FOLDER_REAL")) + L"\\run-test";
    cases.push_back({"on another drive letter", real, Wide(drive) + L"\\run-test", L""});
  }
  if (const char* link = std::getenv("MIRELUND_LINKED_FOLDER")) {
    cases.push_back({"through a link", Wide(std::getenv("MIRELUND_LINKED_FOLDER_REAL")) + L"\\run-test",
                     Wide(link) + L"\\run-test", L""});
  }
  const std::string waiting = "mirelund-generate: waiting for another run in ";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(MakeFolders(c.real));
    PutTemplates(c.real);
    // The folder is held as a run holds it, until the second run says that it waits.
    std::unique_ptr<FolderHold> hold = RealFileSystem().TryHoldFolder(Narrow(c.real));
    ASSERT_TRUE(hold);
    Program second(Wide(MIRELUND_GENERATE_EXE), {L"-q", L"-p", L"4", c.spelling}, c.cwd);
    // Polls for at most about 30 seconds, and stops early when the run ends without having waited.
    for (int i = 0; i < 3000 && !second.ErrHolds(waiting) && !second.Ended(); ++i) Sleep(10);
    // Taken while the hold still lasts: the message alone would not show that the run really
    // stayed blocked.
    const bool waited = second.ErrHolds(waiting) && !second.Ended();
    // Wait has no time limit, so the hold must be released before it.
    hold.reset();
    EXPECT_EQ(second.Wait(), 0) << second.err();
    EXPECT_TRUE(waited) << second.err();
    for (const char* output : kOutputs) {
      EXPECT_EQ(GetFile(c.real + L"\\" + Wide(output)), expected.at(output)) << output;
    }
    // The first cases share one folder; outputs left from one would hide a later run that wrote
    // nothing.
    RemoveTree(c.real);
  }
}

// The file's number and last write time: both change when an output is replaced.
std::pair<unsigned long long, unsigned long long> Identity(const std::wstring& path) {
  const HANDLE file =
      CreateFileW(Extended(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  // Stays zero when the file cannot be opened, which gives the pair {0, 0}.
  BY_HANDLE_FILE_INFORMATION info{};
  if (file != INVALID_HANDLE_VALUE) {
    GetFileInformationByHandle(file, &info);
    CloseHandle(file);
  }
  return {(static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
          (static_cast<unsigned long long>(info.ftLastWriteTime.dwHighDateTime) << 32) |
              info.ftLastWriteTime.dwLowDateTime};
}

TEST(WindowsSetupsTest, AnUnchangedRerunLeavesEveryOutputUntouched) {
  TempDir dir;
  const std::wstring folder = Wide(dir.path());
  PutTemplates(folder);
  ASSERT_EQ(Generate({L"-q", L"-p", L"3", folder}).status, 0);
  std::map<std::string, std::pair<unsigned long long, unsigned long long>> before;
  for (const char* output : kOutputs) before[output] = Identity(folder + L"\\" + Wide(output));
  // Lets the clock move on, so that a rewrite would show in the last write time.
  Sleep(50);
  // Run without -q, as the next check needs the report: an unchanged run still has to print it.
  const Ran rerun = Generate({L"-p", L"3", folder});
  EXPECT_EQ(rerun.status, 0) << rerun.err;
  EXPECT_NE(rerun.out.find("Added player count of 3 to DeviceDescription"), std::string::npos) << rerun.out;
  for (const char* output : kOutputs) EXPECT_EQ(Identity(folder + L"\\" + Wide(output)), before[output]) << output;
  ASSERT_EQ(Generate({L"-q", L"-p", L"4", folder}).status, 0);
  // The counterpart: with another player count every identity must differ, which shows that
  // Identity does notice a replaced output.
  for (const char* output : kOutputs) EXPECT_NE(Identity(folder + L"\\" + Wide(output)), before[output]) << output;
  EXPECT_EQ(Listing(folder), FolderAfterARun());
}

TEST(WindowsSetupsTest, CheckBesideRunsInTheSameFolderNeverFails) {
  TempDir dir;
  const std::wstring folder = Wide(dir.path());
  PutTemplates(folder);
  ASSERT_EQ(Generate({L"-q", L"-p", L"2", folder}).status, 0);
  std::atomic<bool> done{false};
  std::thread runs([&] {
    // Alternates between 90 and 2 players, so the folder keeps changing under the checks.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(Generate({L"-q", L"-p", i % 2 ? L"2" : L"90", folder}).status, 0);
    done = true;
  });
  int checks = 0;
  while (!done && checks < 60) {
    const Ran check = Generate({L"--check", L"-q", L"-p", L"2", folder});
    // Which of the two statuses comes depends on the moment the check meets; any other fails the
    // test.
    EXPECT_TRUE(check.status == 0 || check.status == 4) << check.status << "\n" << check.out << check.err;
    ++checks;
  }
  runs.join();
  // Guards against passing without a single check, should the runs finish before the loop begins.
  EXPECT_GT(checks, 0);
  EXPECT_EQ(Listing(folder), FolderAfterARun());
}

}  // namespace
}  // namespace mirelund
