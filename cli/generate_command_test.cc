/*
 * Tests the generator's command line from its arguments to the files it leaves on disk. Most tests
 * go through Generate, which calls RunGenerateCommand in this process on the real file system and
 * hands back the status and both streams for comparison. The helpers below fill a temporary folder
 * with small templates and build the expected text, and the Contract table combines them: each row
 * prepares a fresh folder, runs the command once and checks status, output and file bytes. The
 * last test starts the built executable through RunProgram instead, so that real standard output
 * and a real exit status are covered too.
 */
#include "cli/generate_command.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>

#include <cerrno>
#endif

#include "blocks/outputs.h"
#include "engine/paths.h"
#include "engine/testing/os_faults.h"
#include "engine/testing/test_support.h"

namespace mirelund {
namespace {

using testing::ReadBytes;
using testing::SystemReason;
using testing::TempDir;
using testing::Utf8Path;
using testing::WriteBytes;

// What one run leaves for a test to compare. The two streams are kept apart because part of the
// contract is which of them a message goes to.
struct Result {
  int status;
  std::string out;
  std::string err;
};

// Passes Windows-1252 as the system's code page, so the expected bytes do not depend on the
// machine the tests run on. A case that needs another code page has to call RunGenerateCommand
// itself, as Contract does.
Result Generate(std::vector<std::string> args) {
  std::ostringstream out, err;
  const int status = RunGenerateCommand(args, out, err, RealFileSystem(), Windows1252());
  return {status, out.str(), err.str()};
}

// The delimiter as a string of length one, so that it can be joined with string literals by +, as
// in "{dir}" + kDelimiter + "gone".
const std::string kDelimiter(1, kPathDelimiter);

// The folder names in these cases need not exist, because the command line is rejected before any
// folder is looked at. The messages repeat a short option as typed but spell out an abbreviated
// long one: -p stays -p, while --pl=x is reported as --players.
TEST(GenerateCommandTest, UsageErrorsExitWithTwoAndPointToTheHelp) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    // Only the middle of the expected text; the loop adds the program name in front and the
    // pointer to --help behind.
    std::string message;
  } cases[] = {
      {"no folder", {}, "FOLDER is missing"},
      {"two folders", {"a", "b"}, "only one FOLDER may be given"},
      {"a lone dash is a folder, and then another one", {"-", "a"}, "only one FOLDER may be given"},
      {"players zero", {"--players", "0", "a"}, "--players takes a whole number from 1 to 100, not \"0\""},
      {"players zeros only", {"--players", "000", "a"}, "--players takes a whole number from 1 to 100, not \"000\""},
      {"players above 100", {"--players", "101", "a"}, "--players takes a whole number from 1 to 100, not \"101\""},
      {"players above 100 after zeros", {"-p", "0101", "a"}, "-p takes a whole number from 1 to 100, not \"0101\""},
      {"players far above 100", {"-p", "99999999999", "a"}, "-p takes a whole number from 1 to 100, not \"99999999999\""},
      {"players negative", {"--players", "-5", "a"}, "--players takes a whole number from 1 to 100, not \"-5\""},
      {"players not a number", {"--players", "abc", "a"}, "--players takes a whole number from 1 to 100, not \"abc\""},
      {"players fraction", {"--players=2.5", "a"}, "--players takes a whole number from 1 to 100, not \"2.5\""},
      {"players empty", {"--players=", "a"}, "--players takes a whole number from 1 to 100, not \"\""},
      {"players with blank", {"--players", " 4", "a"}, "--players takes a whole number from 1 to 100, not \" 4\""},
      {"players prefix names the whole option", {"--pl=x", "a"}, "--players takes a whole number from 1 to 100, not \"x\""},
      {"players value missing", {"a", "--players"}, "--players needs a number from 1 to 100"},
      {"short players value missing", {"a", "-p"}, "-p needs a number from 1 to 100"},
      {"unknown option", {"--verbose", "a"}, "unknown option \"--verbose\""},
      {"longer than an option", {"--checks", "a"}, "unknown option \"--checks\""},
      {"unknown short option", {"-qx", "a"}, "unknown option \"-x\""},
      {"flag with a value", {"--check=yes", "a"}, "--check takes no value"},
      {"flag prefix with a value", {"--wi=1", "a"}, "--windows-1252 takes no value"},
      {"option after folder still an option", {"a", "--bogus"}, "unknown option \"--bogus\""},
      {"the first problem is told", {"--bogus", "-x", "a", "b"}, "unknown option \"--bogus\""},
      {"--help after -p is its value", {"a", "-p", "--help"}, "-p takes a whole number from 1 to 100, not \"--help\""},
  };
  for (const Case& c : cases) {
    const Result r = Generate(c.args);
    EXPECT_EQ(r.status, kExitUsage) << c.name;
    EXPECT_TRUE(r.out.empty()) << c.name;
    // Compares the whole stream, so a second problem on the same command line must not add a
    // second message: "--bogus", "-x", "a", "b" reports --bogus alone.
    EXPECT_EQ(r.err, "mirelund-generate: " + c.message + "\nTry 'mirelund-generate --help' for more information.\n")
        << c.name;
  }
}

TEST(GenerateCommandTest, HelpAndVersionExitWithZeroWhereverTheyStand) {
  const Result help = Generate({"--help"});
  EXPECT_EQ(help.status, kExitWritten);
  // rfind with position 0 can match only at the very start, so a result of 0 means "starts with"
  // and anything else is a failure.
  EXPECT_EQ(help.out.rfind("Usage: mirelund-generate [OPTION]... [--] FOLDER\n", 0), 0u);
  // Each pattern is a line break, two blanks, the digit and two more blanks, which ties the digit
  // to the start of a row in the list of statuses rather than to a number somewhere in the text.
  for (const char* status : {"\n  0  ", "\n  1  ", "\n  2  ", "\n  3  ", "\n  4  "}) {
    EXPECT_NE(help.out.find(status), std::string::npos) << status;
  }
#ifdef _WIN32
  EXPECT_TRUE(help.out.ends_with("\nFull documentation: README.txt, beside mirelund-generate.exe.\n"
                                 "Report problems as its section \"Reporting problems\" says.\n"))
#else
  EXPECT_TRUE(help.out.ends_with("\nFull documentation: man mirelund-generate\n"
                                 "Report problems as the section \"Reporting problems\" of Mirelund's README says\n"
                                 "(installed as share/doc/mirelund/README.md).\n"))
#endif
      << help.out;
  // Walks the help line by line, with at on the first character of a line and end on its line
  // break, so end - at is the length without the break. A line may have at most 79 bytes, which
  // keeps it inside a terminal 80 columns wide.
  for (std::size_t at = 0, end; (end = help.out.find('\n', at)) != std::string::npos; at = end + 1) {
    EXPECT_LE(end - at, 79u) << help.out.substr(at, end - at);
  }
  const Result version = Generate({"--version"});
  EXPECT_EQ(version.status, kExitWritten);
  // MIRELUND_VERSION is a macro for a string literal, which the compiler joins with the literals
  // on both sides of it.
  EXPECT_EQ(version.out.rfind("mirelund-generate (Mirelund) " MIRELUND_VERSION "\nCopyright (C) ", 0), 0u);
  EXPECT_NE(version.out.find("\nLicense MIT "), std::string::npos) << version.out;

  struct Case {
    const char* name;
    std::vector<std::string> args;
    // Refers to help or version above rather than copying them, so both results have to outlive
    // the table.
    const Result& expected;
  } cases[] = {
      {"-h", {"-h"}, help},
      {"-h in a group", {"-qh"}, help},
      {"a prefix", {"--he"}, help},
      {"after a bad option", {"--bogus", "--help"}, help},
      {"after a bad count and a folder", {"-p", "0", "a", "--help"}, help},
      {"beside two folders", {"a", "--version", "b"}, version},
      {"the first of the two wins", {"--version", "--help"}, version},
      {"after an unknown short option in its group", {"-xh"}, help},
  };
  // Help and version win over errors on the same line, so besides the text each case demands
  // status 0 and an empty error stream: "--bogus", "--help" must not mention --bogus.
  for (const Case& c : cases) {
    const Result r = Generate(c.args);
    EXPECT_EQ(r.status, kExitWritten) << c.name;
    EXPECT_EQ(r.out, c.expected.out) << c.name;
    EXPECT_EQ(r.err, "") << c.name;
  }
  // Status 1 shows that "--help" was looked up as a folder and not found. This relies on the
  // working directory having no folder of that name.
  EXPECT_EQ(Generate({"--", "--help"}).status, kExitNotProduced) << "after --, a folder";
}

// The six templates of a small run: the QV device description is only the count placeholder,
// every other template one line without a marker.
void WriteSmallTemplates(const TempDir& dir) {
  // Outputs()[0] is the QV device description, recognised here by comparing pointers. Its template
  // has no line break at the end, yet the cases expect "9\r\n", so they also cover the line end
  // that the generator adds.
  for (const Output* output : Outputs()) {
    WriteBytes(dir / ("Template_" + std::string(output->file_name)), output == Outputs()[0] ? "%PLAYER_COUNT%" : "x\n");
  }
}

// Each output's check line, in run order; QV's is given.
std::string CheckLines(const std::string& qv, const std::string& others) {
  std::string lines;
  for (const Output* output : Outputs()) {
    lines += std::string(output->file_name) + ": " + (output == Outputs()[0] ? qv : others) + "\n";
  }
  return lines;
}

// Covers both ends of the accepted range, 1 and 100; the values just outside it, 0 and 101, are
// among the usage errors above.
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
    // Only the QV template is written. The run therefore ends with kExitNotProduced for the
    // others, but must still produce this one output, whose content is nothing but the count.
    WriteBytes(dir / "Template_0_DeviceDescription_QV.xml", "%PLAYER_COUNT%");
    std::vector<std::string> args = c.options;
    args.push_back(dir.path());
    const Result r = Generate(args);
    EXPECT_EQ(r.status, kExitNotProduced) << c.name << "\n" << r.err;
    // The line break at the start of the pattern makes the log line begin a line of its own, and
    // the one at the end keeps a count of 1 from matching 100.
    EXPECT_NE(r.out.find("\nAdded player count of " + c.count + " to DeviceDescription at 0\n"), std::string::npos)
        << c.name << "\n" << r.out;
    EXPECT_EQ(ReadBytes(dir / "0_DeviceDescription_QV.xml"), c.count + "\r\n") << c.name;
  }
}

// Replaces every occurrence of name in one pass from left to right. The search resumes behind the
// inserted value, so a value that contains name is not replaced again: turning "\n" into "\r\n"
// ends instead of finding the same line break forever. The name must not be empty, because an
// empty string is found at every position.
std::string Replaced(std::string text, const std::string& name, const std::string& value) {
  for (std::size_t at = 0; (at = text.find(name, at)) != std::string::npos; at += value.size()) {
    text.replace(at, name.size(), value);
  }
  return text;
}

// A trailing "*" in expected stands for any rest.
bool Matches(const std::string& expected, const std::string& got) {
  // Compares only as many characters as stand before the star. An expected text of "*" alone
  // leaves an empty prefix and so accepts any output.
  if (expected.ends_with('*')) return got.starts_with(expected.substr(0, expected.size() - 1));
  return got == expected;
}

#ifndef _WIN32
// Runs a shell command line; true when it exits with 0.
bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }
#endif

// One row for each promise the command makes to its callers. A row starts from the six small
// templates, may generate the outputs at the default count of 9, then changes the folder and runs
// the command under test once. Messages are compared in full unless the expected text ends in a
// star, so a change of wording shows up here.
TEST(GenerateCommandTest, Contract) {
  // The log of a run without --players, which takes 9 as its count. The placeholder is on the
  // first line of the small template, and the log counts lines from 0, unlike the warnings and
  // check lines, which count from 1.
  const std::string kLog9 = "Working in folder: {folder}\nAdded player count of 9 to DeviceDescription at 0\n";
#ifdef _WIN32
  // Opening a directory as if it were a file fails with a different error on each platform, so the
  // expected reason is taken from the system's own text for that error.
  const std::string kIsADirectory = SystemReason(ERROR_ACCESS_DENIED);
#else
  const std::string kIsADirectory = SystemReason(EISDIR);
#endif
  const std::string kNoMapping = "No mapping for the Unicode character exists in the target multi-byte code page.";
  // A device description whose count stands on two lines 9 apart, for a diff of two hunks.
  const std::string kTwoCounts = "a\n%PLAYER_COUNT%\nc\nd\ne\nf\ng\nh\ni\nj\n%PLAYER_COUNT%\nl\n";
  const std::string kTokyo = "\xEF\xBB\xBF%PLAYER_COUNT%\r\n\xE6\x9D\xB1\xE4\xBA\xAC Caf\xC3\xA9\r\nplain\r\na?\xE6\x9D\xB1?\n";
  const std::string kTokyoWritten = "9\r\n?? Caf\xE9\r\nplain\r\na???\r\n";
  const std::string kTokyoWarnings =
      "mirelund-generate: Template_0_DeviceDescription_QV.xml:2: warning: 2 characters written as \"?\"\n"
      "mirelund-generate: Template_0_DeviceDescription_QV.xml:4: warning: 1 character written as \"?\"\n";
  const std::string kTokyoFirst = "\xEF\xBB\xBF\xE6\x9D\xB1 %PLAYER_COUNT%\r\n";
  const std::string kOneLost = "mirelund-generate: Template_0_DeviceDescription_QV.xml:1: warning: 1 character written as \"?\"\n";
  const std::string kStrict = "mirelund-generate: warnings treated as errors (--strict)\n";
  std::string many_lines = "\xEF\xBB\xBF";
  for (int i = 0; i < 12000; ++i) many_lines += "<line>ab</line>\r\n";  // 204,000 bytes: past a piece of encoding
  many_lines += "\xE6\x9D\xB1\r\n";
  // Marks a file that must not exist after the run. The loop tells it from real content by
  // comparing strings, so no case may expect a file with exactly these bytes.
  const std::string kAbsent = "(absent)";
  using Setup = std::function<void(const TempDir&)>;
  // Returns a step that writes the file later, when the case runs. The inner lambda copies name
  // and bytes, because the parameters are gone by the time it is called.
  const auto put = [](std::string name, std::string bytes) -> Setup {
    return [=](const TempDir& dir) { WriteBytes(dir / name, bytes); };
  };
  // Returns a step that deletes a file. Removing a file that does not exist is not an error for
  // std::filesystem::remove, so a misspelt name here would go unnoticed.
  const auto drop = [](std::string name) -> Setup {
    return [=](const TempDir& dir) { std::filesystem::remove(dir / name); };
  };
  struct Case {
    const char* name;
    // Needed wherever outputs must already be there, as for --check finding them up to date;
    // without it the folder holds templates only and every output is reported as missing.
    bool generate_first;             // a plain run at 9 players before the one tested
    // Applied in the order listed, which matters when two steps touch one name: an output must be
    // dropped before a directory can be created in its place.
    std::vector<Setup> setup;        // then these changes to the folder
    std::vector<std::string> args;   // "{dir}" is the folder
    int status;
    std::string out, err;            // "{folder}" is the folder with its delimiter; a trailing "*" matches any rest
    // Only the files named here are looked at; an empty list checks none.
    std::vector<std::pair<std::string, std::string>> files;  // files and their bytes afterwards, or kAbsent
    bool apply_diff = false;         // out is a diff that `git apply` and `patch -p1` apply in the folder
    const CodePage* ansi = nullptr;  // the system's ANSI code page as the command is told it; Windows-1252 when null
  } cases[] = {
      {"every output written", false, {}, {"{dir}"}, kExitWritten, kLog9, "",
       {{"0_DeviceDescription_QV.xml", "9\r\n"}, {"4_SystemEvents.xml", "x\r\n"}}},
      {"-p with leading zeros", false, {}, {"-p", "0100", "{dir}"}, kExitWritten,
       "Working in folder: {folder}\nAdded player count of 100 to DeviceDescription at 0\n", "",
       {{"0_DeviceDescription_QV.xml", "100\r\n"}}},
      {"--players= with leading zeros", false, {}, {"--players=007", "{dir}"}, kExitWritten,
       "Working in folder: {folder}\nAdded player count of 7 to DeviceDescription at 0\n", "",
       {{"0_DeviceDescription_QV.xml", "7\r\n"}}},
      {"--quiet prints no log lines", false, {}, {"--quiet", "{dir}"}, kExitWritten, "", "",
       {{"0_DeviceDescription_QV.xml", "9\r\n"}}},
      {"-q grouped with -p and its number", false, {}, {"-qp4", "{dir}"}, kExitWritten, "", "",
       {{"0_DeviceDescription_QV.xml", "4\r\n"}}},
      {"a missing template exits with 1 and is named on stderr", false, {drop("Template_2_SystemFunctions.xml")},
       {"{dir}"}, kExitNotProduced,
       kLog9 + "ERROR: SystemFunctions source \"{folder}Template_2_SystemFunctions.xml\" not found.\n"
               "ERROR: Can't create SystemFunctions\n",
       "mirelund-generate: Template_2_SystemFunctions.xml: No such file or directory\n",
       {{"3_SystemVariables.xml", "x\r\n"}}},
      {"--quiet keeps the log's error lines", false,
       {drop("Template_2_SystemFunctions.xml"), drop("Template_4_SystemEvents.xml")}, {"-q", "{dir}"},
       kExitNotProduced,
       "ERROR: SystemFunctions source \"{folder}Template_2_SystemFunctions.xml\" not found.\n"
       "ERROR: Can't create SystemFunctions\n"
       "ERROR: SystemEvents source \"{folder}Template_4_SystemEvents.xml\" not found.\n"
       "ERROR: Can't create SystemEvents\n",
       "mirelund-generate: Template_2_SystemFunctions.xml: No such file or directory\n"
       "mirelund-generate: Template_4_SystemEvents.xml: No such file or directory\n",
       {}},
      {"a missing folder exits with 1", false, {}, {"{dir}" + kDelimiter + "gone"}, kExitNotProduced,
       "Working in folder: {folder}gone" + kDelimiter + "\nERROR: Folder not found\n",
       "mirelund-generate: {folder}gone: No such file or directory\n", {}},
      {"--quiet names a missing folder on stderr as it was given", false, {}, {"-q", " {dir}" + kDelimiter + "gone "},
       kExitNotProduced, "ERROR: Folder not found\n", "mirelund-generate: {folder}gone: No such file or directory\n",
       {}},
      {"an empty FOLDER is a usage error", false, {}, {""}, kExitUsage, "",
       "mirelund-generate: FOLDER is empty\nTry 'mirelund-generate --help' for more information.\n", {}},
      {"a FOLDER of blanks is a usage error", false, {}, {"--", " \t "}, kExitUsage, "",
       "mirelund-generate: FOLDER is empty\nTry 'mirelund-generate --help' for more information.\n", {}},
      {"a usage error is one line and a pointer to --help", false, {}, {"--players=0", "{dir}"}, kExitUsage, "",
       "mirelund-generate: --players takes a whole number from 1 to 100, not \"0\"\n"
       "Try 'mirelund-generate --help' for more information.\n",
       {{"0_DeviceDescription_QV.xml", kAbsent}}},
      {"unambiguous prefixes of long options are taken", true, {}, {"--che", "--play=3", "--qu", "{dir}"},
       kExitStale, CheckLines("out of date at line 1", "up to date"), "", {}},
      {"--help wins over problems wherever it stands", false, {}, {"--bogus", "{dir}", "two", "--help"},
       kExitWritten, "Usage: mirelund-generate *", "", {{"0_DeviceDescription_QV.xml", kAbsent}}},
      {"an error that ends the run exits with 3",
       false,
       {[](const TempDir& dir) { std::filesystem::create_directory(dir / "0_DeviceDescription_RTI.xml"); }},
       {"{dir}"},
       kExitError,
       kLog9,
       "mirelund-generate: Cannot create file \"{folder}0_DeviceDescription_RTI.xml\". " + kIsADirectory + ".\n",
       {{"0_DeviceDescription_QV.xml", "9\r\n"}}},
      {"a template beyond 2 GiB cannot be opened", false,
       {[](const TempDir& dir) {
         // Sets the length to 2,147,483,649 bytes, one more than 2 GiB, without the test having to
         // write them. QV comes earlier in the run, so its output is expected to be there despite
         // the error.
         std::filesystem::resize_file(dir / "Template_0_DeviceDescription_RTI.xml", (std::uintmax_t{1} << 31) + 1);
       }},
       {"{dir}"}, kExitError, kLog9,
       "mirelund-generate: Cannot open file \"{folder}Template_0_DeviceDescription_RTI.xml\". File too large.\n",
       {{"0_DeviceDescription_QV.xml", "9\r\n"}}},
      {"--check of a folder where an output goes exits with 3", true,
       {drop("0_DeviceDescription_RTI.xml"),
        [](const TempDir& dir) { std::filesystem::create_directory(dir / "0_DeviceDescription_RTI.xml"); }},
       {"--check", "{dir}"}, kExitError, kLog9,
       "mirelund-generate: Cannot open file \"{folder}0_DeviceDescription_RTI.xml\". " + kIsADirectory + ".\n", {}},
      {"a UTF-8 decode error names the template and its line (LF CR is two breaks)", false,
       {put("Template_1_ConfigSettings.xml", "\xEF\xBB\xBF" "a\r\nb\n\n\r\xFF\n")}, {"{dir}"}, kExitError, kLog9,
       "mirelund-generate: Template_1_ConfigSettings.xml:5: " + kNoMapping + "\n",
       {{"0_DeviceDescription_RTI.xml", "x\r\n"}}},
      {"a lone byte after a UTF-16 mark is line 1", false, {put("Template_4_SystemEvents.xml", "\xFF\xFE\x41")},
       {"-q", "{dir}"}, kExitError, "", "mirelund-generate: Template_4_SystemEvents.xml:1: " + kNoMapping + "\n", {}},
      {"characters without a Windows-1252 form are warned about", false,
       {put("Template_0_DeviceDescription_QV.xml", kTokyo)}, {"{dir}"}, kExitWritten, kLog9, kTokyoWarnings,
       {{"0_DeviceDescription_QV.xml", kTokyoWritten}}},
      {"--strict exits with 3 once the outputs are written", false,
       {put("Template_0_DeviceDescription_QV.xml", kTokyo)}, {"--strict", "-q", "{dir}"}, kExitError, "",
       kTokyoWarnings + "mirelund-generate: warnings treated as errors (--strict)\n",
       {{"0_DeviceDescription_QV.xml", kTokyoWritten}, {"4_SystemEvents.xml", "x\r\n"}}},
      {"--strict without lost characters exits with 0", false, {}, {"--strict", "-q", "{dir}"}, kExitWritten, "",
       "", {}},
      {"a lost character on line 1 of a device description is warned at line 1", false,
       {put("Template_0_DeviceDescription_QV.xml", kTokyoFirst)}, {"{dir}"}, kExitWritten, kLog9, kOneLost,
       {{"0_DeviceDescription_QV.xml", "? 9\r\n"}}},
      {"a lost character on line 1 before the placeholder is warned at line 1", false,
       {put("Template_0_DeviceDescription_QV.xml", "\xEF\xBB\xBF\xE6\x9D\xB1\r\n%PLAYER_COUNT%\r\n")}, {"{dir}"},
       kExitWritten, "Working in folder: {folder}\nAdded player count of 9 to DeviceDescription at 1\n", kOneLost,
       {{"0_DeviceDescription_QV.xml", "?\r\n9\r\n"}}},
      {"--strict with exactly one lost character exits with 3", false,
       {put("Template_0_DeviceDescription_QV.xml", kTokyoFirst)}, {"--strict", "-q", "{dir}"}, kExitError, "",
       kOneLost + kStrict, {{"0_DeviceDescription_QV.xml", "? 9\r\n"}}},
      {"--strict, a lost character and a missing template: 3 wins over 1", false,
       {put("Template_0_DeviceDescription_QV.xml", kTokyoFirst), drop("Template_2_SystemFunctions.xml")},
       {"--strict", "-q", "{dir}"}, kExitError,
       "ERROR: SystemFunctions source \"{folder}Template_2_SystemFunctions.xml\" not found.\n"
       "ERROR: Can't create SystemFunctions\n",
       kOneLost + "mirelund-generate: Template_2_SystemFunctions.xml: No such file or directory\n" + kStrict,
       {{"0_DeviceDescription_QV.xml", "? 9\r\n"}, {"4_SystemEvents.xml", "x\r\n"}}},
      {"a lost character after 12,000 lines of a UTF-8 template is warned at line 12,001", false,
       {put("Template_4_SystemEvents.xml", many_lines)}, {"-q", "{dir}"}, kExitWritten, "",
       "mirelund-generate: Template_4_SystemEvents.xml:12001: warning: 1 character written as \"?\"\n", {}},
      {"a lone dash is a folder named -", false, {}, {"-"}, kExitNotProduced,
       "Working in folder: -" + kDelimiter + "\nERROR: Folder not found\n",
       "mirelund-generate: -: No such file or directory\n", {}},
      {"--windows-1252 pins the code page over the system's", false,
       {put("Template_0_DeviceDescription_QV.xml", "%PLAYER_COUNT% Caf\xE9\n")}, {"--windows-1252", "-q", "{dir}"},
       kExitWritten, "", "", {{"0_DeviceDescription_QV.xml", "9 Caf\xE9\r\n"}, {"4_SystemEvents.xml", "x\r\n"}},
       false, &Utf8CodePage()},
      {"--windows-1252 on this system's own code page", false, {put("Template_0_DeviceDescription_QV.xml", kTokyo)},
       {"--windows-1252", "-q", "{dir}"}, kExitWritten, "", kTokyoWarnings,
       {{"0_DeviceDescription_QV.xml", kTokyoWritten}}, false, &SystemAnsiCodePage()},
      {"a marker line's characters go with it", false,
       {put("Template_1_ConfigSettings.xml", "\xEF\xBB\xBF\xE6\x9D\xB1 <insert_player_list/>\n")}, {"{dir}"},
       kExitWritten, kLog9 + "Added 18 player list (sel) lines to ConfigSettings at 0\n", "", {}},
      {"--check of up-to-date outputs exits with 0", true, {}, {"--check", "{dir}"}, kExitWritten,
       kLog9 + CheckLines("up to date", "up to date"), "", {}},
      {"--check of a stale output exits with 4", true, {}, {"--check", "-q", "-p", "3", "{dir}"}, kExitStale,
       CheckLines("out of date at line 1", "up to date"), "", {{"0_DeviceDescription_QV.xml", "9\r\n"}}},
      {"--check of missing outputs exits with 4", false, {}, {"--check", "-q", "{dir}"}, kExitStale,
       CheckLines("missing", "missing"), "", {}},
      {"--check with a missing template exits with 1", true, {drop("Template_4_SystemEvents.xml")},
       {"--check", "-q", "-p", "3", "{dir}"}, kExitNotProduced,
       "ERROR: SystemEvents source \"{folder}Template_4_SystemEvents.xml\" not found.\n"
       "ERROR: Can't create SystemEvents\n" +
           Replaced(CheckLines("out of date at line 1", "up to date"), "4_SystemEvents.xml: up to date\n", ""),
       "mirelund-generate: Template_4_SystemEvents.xml: No such file or directory\n", {}},
      {"--diff prints the diff alone, the log and check lines on stderr", true, {}, {"--diff", "-p", "3", "{dir}"},
       kExitStale, "--- a/0_DeviceDescription_QV.xml\n+++ b/0_DeviceDescription_QV.xml\n@@ -1 +1 @@\n-9\r\n+3\r\n",
       "Working in folder: {folder}\nAdded player count of 3 to DeviceDescription at 0\n" +
           CheckLines("out of date at line 1", "up to date"),
       {{"0_DeviceDescription_QV.xml", "9\r\n"}}},
      {"--diff applied in the folder gives the generated files", true,
       {put("Template_0_DeviceDescription_QV.xml", kTwoCounts), [&](const TempDir& dir) {
          WriteBytes(dir / "0_DeviceDescription_QV.xml", Replaced(Replaced(kTwoCounts, "%PLAYER_COUNT%", "9"), "\n", "\r\n"));
        },
        drop("0_DeviceDescription_RTI.xml"), put("1_ConfigSettings.xml", "x"), put("2_SystemFunctions.xml", "x\n"),
        put("4_SystemEvents.xml", "x\r\nextra\r\n")},
       {"--diff", "-q", "-p", "3", "{dir}"}, kExitStale, "*", "*", {}, true},
  };
  // The order inside the loop is fixed: templates first, then the optional run at 9 players, which
  // needs all of them, and only then the changes that may remove or replace files.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteSmallTemplates(dir);
    if (c.generate_first) {
      // A failure here ends the whole test, not just this case, since the comparisons after it
      // would have no meaningful starting point.
      ASSERT_EQ(Generate({dir.path()}).status, kExitWritten);
    }
    for (const Setup& setup : c.setup) setup(dir);
    std::vector<std::string> args;
    for (const std::string& arg : c.args) args.push_back(Replaced(arg, "{dir}", dir.path()));
    std::ostringstream out, err;
    // Called directly rather than through Generate, because a case may name the code page the
    // command is told is the system's.
    const int status = RunGenerateCommand(args, out, err, RealFileSystem(), c.ansi ? *c.ansi : Windows1252());
    const Result r{status, out.str(), err.str()};
    // The folder as the command prints it, with one delimiter at the end, so "{folder}gone" in an
    // expected text gives the full path of a folder inside it. "{dir}" in the arguments stands for
    // the path without that delimiter.
    const std::string folder = dir.path() + kDelimiter;
    EXPECT_EQ(r.status, c.status);
    EXPECT_TRUE(Matches(Replaced(c.out, "{folder}", folder), r.out)) << r.out;
    EXPECT_TRUE(Matches(Replaced(c.err, "{folder}", folder), r.err)) << r.err;
    for (const auto& [name, bytes] : c.files) {
      if (bytes == kAbsent) {
        EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
      } else {
        EXPECT_EQ(ReadBytes(dir / name), bytes) << name;
      }
    }
    // Everything below is for the diff case alone, so a check meant for every case has to go above
    // this line.
    if (!c.apply_diff) continue;
#ifdef _WIN32
    // git and patch are not in the Wine prefix; scripts/test-windows compares the Windows
    // program's diff with the Linux one's byte for byte.
#else
    TempDir patches, generated, patched;
    // Written byte for byte, as the carriage returns inside the hunks are part of the content, and
    // into a folder of its own so that it does not mix with the files to be patched.
    WriteBytes(patches / "stale.diff", r.out);
    // Takes both copies before git apply changes the folder. The folder patched gets everything,
    // stale outputs included, as a second starting point for patch; generated gets only the
    // templates, so its outputs can come from nowhere but the fresh run below.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      std::filesystem::copy(entry.path(), patched / entry.path().filename().string());
      if (entry.path().filename().string().starts_with("Template_")) {
        std::filesystem::copy(entry.path(), generated / entry.path().filename().string());
      }
    }
    // Makes the reference at the same count of 3 that the diff was made for.
    ASSERT_EQ(Generate({"-p", "3", generated.path()}).status, kExitWritten);
    // The added lines end in CR LF, and git by default reports a CR at the end of a line as
    // trailing whitespace; nowarn turns that off. The paths stand in single quotes for the shell
    // and must not contain one themselves.
    ASSERT_TRUE(Shell("cd '" + dir.path() + "' && git apply --whitespace=nowarn '" + (patches / "stale.diff") + "'"));
    // -p1 strips the leading "a/" and "b/" from the file names in the diff; git apply does the
    // same by default.
    ASSERT_TRUE(Shell("patch --quiet -p1 -d '" + patched.path() + "' < '" + (patches / "stale.diff") + "'"));
    // Goes through all outputs, so files that were already right must be left alone, while the
    // missing one must be created and the ones with a missing line break, a bare LF or an extra
    // line repaired.
    for (const Output* output : Outputs()) {
      const std::string name(output->file_name);
      EXPECT_EQ(ReadBytes(dir / name), ReadBytes(generated / name)) << "git apply, " << name;
      EXPECT_EQ(ReadBytes(patched / name), ReadBytes(generated / name)) << "patch -p1, " << name;
    }
    EXPECT_NE(r.out.find("\n@@ -1,5 +1,5 @@\n a\r\n-9\r\n+3\r\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n@@ -8,5 +8,5 @@\n"), std::string::npos) << r.out;
    // The stale settings file was the single byte "x" without a line break. The marker line after
    // the removed line is what lets both tools match such a file.
    EXPECT_NE(r.out.find("\n-x\n\\ No newline at end of file\n+x\r\n"), std::string::npos) << r.out;
#endif
  }
}

TEST(GenerateCommandTest, FolderTextsAfterTheEndOfOptionsAreTakenAsTheWindowTakesThem) {
  TempDir dir;
  std::filesystem::create_directory(dir / "-drv");
  const std::string folder = dir / "-drv";
  // The same folder given plainly, with blanks around it and with a delimiter at its end. All
  // three must come out the same: the blanks are trimmed and the delimiter is not doubled.
  for (const std::string& text : {folder, "  " + folder + " ", folder + kDelimiter}) {
    const Result r = Generate({"--players=3", "--", text});
    // Looks at the first log line only. The folder holds no templates, so what follows it is about
    // missing files and is not the subject here.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "Working in folder: " + folder + kDelimiter) << text;
  }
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
  // Each case puts its own version of the QV output in place first, so the cases do not depend on
  // their order. The other outputs stay as the run at 2 players left them.
  for (const Case& c : cases) {
    if (c.qv_on_disk.empty()) {
      std::filesystem::remove(dir / "0_DeviceDescription_QV.xml");
    } else {
      WriteBytes(dir / "0_DeviceDescription_QV.xml", c.qv_on_disk);
    }
    const Result r = Generate({"--check", "--players", std::to_string(c.players), dir.path()});
    // Expects the QV line directly before the RTI line, which must stay up to date whatever
    // happens to QV. The break at the start is there because the log lines, not silenced here,
    // come first.
    EXPECT_NE(r.out.find("\n" + c.line + "\n0_DeviceDescription_RTI.xml: up to date\n"), std::string::npos)
        << c.name << "\n" << r.out;
    EXPECT_EQ(r.status, c.line.ends_with("up to date") ? kExitWritten : kExitStale) << c.name;
    // Where the case had put a file on disk, it must still have exactly those bytes, out of date
    // or not.
    EXPECT_EQ(c.qv_on_disk.empty() ? "" : ReadBytes(dir / "0_DeviceDescription_QV.xml"), c.qv_on_disk) << c.name;
  }
}

// Runs mirelund-generate with args, its standard output in *out and its standard error dropped.
// Returns the exit status, or -1 when the program could not be started.
int RunProgram(const std::vector<std::string>& args, std::string* out) {
#ifdef _WIN32
  // Built as wide text so that a folder name beyond ASCII reaches the program unchanged. The
  // arguments are put in double quotes but not escaped, so a caller must not pass one that
  // contains a double quote or ends in a backslash.
  std::wstring command = L"\"" + Utf8Path(MIRELUND_GENERATE_EXE).wstring() + L"\"";
  for (const std::string& arg : args) command += L" \"" + Utf8Path(arg).wstring() + L"\"";
  // The TRUE makes handles created with this structure inheritable, which the child needs in order
  // to write to the pipe and to NUL.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return -1;
  // The child is to have the write end only, so inheritance is switched off again for the end this
  // process reads from.
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  HANDLE nul = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // Without this flag the three handles set below would be ignored and the output would not reach
  // the pipe.
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nul;
  startup.hStdOutput = write_end;
  startup.hStdError = nul;
  PROCESS_INFORMATION process{};
  // CreateProcessW may modify the command line, hence the writable buffer from data(). The TRUE
  // lets the child inherit the handles.
  const BOOL started =
      CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
  // Has to be closed before reading starts: as long as this process holds a write end, the pipe
  // never reports its end and the loop below would wait forever.
  CloseHandle(write_end);
  CloseHandle(nul);
  // Stays in place when the process could not be started, and becomes the -1 that is returned.
  DWORD status = static_cast<DWORD>(-1);
  if (started) {
    char buffer[4096];
    // Reads to the end before waiting for the process. The other way round, a child with more
    // output than the pipe holds would block on writing while this side waits for it to exit.
    for (DWORD got; ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0;) out->append(buffer, got);
    WaitForSingleObject(process.hProcess, INFINITE);
    // Asked for only after the wait, because a process that is still running has no final exit
    // code yet.
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
  CloseHandle(read_end);
  return static_cast<int>(status);
#else
  std::string command = MIRELUND_GENERATE_EXE;
  // Single quotes keep the shell from splitting or expanding an argument, and also carry the UTF-8
  // bytes of a folder name through. An argument must not contain a single quote itself.
  for (const std::string& arg : args) command += " '" + arg + "'";
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[4096];
  // Empties the pipe before pclose, which waits for the command to end. The buffer is appended by
  // length, so the output may contain any bytes.
  for (std::size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out->append(buffer, got);
  const int status = pclose(pipe);
  // pclose returns a wait status, not the exit status itself, so the latter has to be extracted. A
  // command ended by a signal has none and gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

// Covers what the calls in this process cannot: how arguments arrive from the system, what the
// platform does to line ends on standard output, and that the status becomes the exit code of the
// process.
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
    // The name is UTF-8. On Windows a path made from a plain narrow string would be read in the
    // system's code page, so names go through Utf8Path here and below.
    ASSERT_TRUE(std::filesystem::create_directory(Utf8Path(folder)));
    // The stream is a temporary that is destroyed at the end of this statement, which flushes and
    // closes the file before the program is started.
    std::ofstream(Utf8Path(folder + kDelimiter + "Template_0_DeviceDescription_QV.xml"), std::ios::binary)
        << "%PLAYER_COUNT%";
    std::string out;
    // The folder has the QV template only, so the program must report 1 for the outputs it could
    // not produce while still writing the one it could.
    EXPECT_EQ(RunProgram({"--players", "2", "--", folder}, &out), 1);
    EXPECT_EQ(out.rfind("Working in folder: " + folder + kDelimiter + newline +
                            "Added player count of 2 to DeviceDescription at 0" + newline,
                        0),
              0u)
        << out;
    std::ifstream written(Utf8Path(folder + kDelimiter + "0_DeviceDescription_QV.xml"), std::ios::binary);
    // CR LF on every platform, unlike the log, whose line ends depend on the system's standard
    // output.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "2\r\n");
  }
}

}  // namespace
}  // namespace mirelund
