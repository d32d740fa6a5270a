/*
 * Runs the command line of the generator: reads the arguments, starts one run and turns its
 * outcome into an exit status. RunGenerateCommand is the outer guard that catches what escapes;
 * RunCommand does the work, from Parse through GenerateOutputs to the check lines and diffs.
 * During the run StreamLog and LossWarnings receive the events and print them, and they also
 * remember a failed standard output and the number of warnings, which affect the status
 * afterwards. With --check or --diff the run goes through a CheckFileSystem, whose results are
 * read only after the run has ended.
 */
#include "cli/generate_command.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <optional>
#include <string_view>

#include "blocks/outputs.h"
#include "cli/check_file_system.h"
#include "cli/long_option.h"
#include "cli/unified_diff.h"
#include "engine/errors.h"
#include "engine/generation/run.h"
#include "engine/paths.h"
#include "engine/player_count.h"

namespace mirelund {
namespace {

constexpr std::string_view kProgram = "mirelund-generate";

// The limits 1 to 100 and the default 9 are written out here, and the limits again in SetPlayers,
// so a change to the player count constants must be made in these texts too. The status list must
// likewise match the order of tests at the end of RunCommand.
constexpr std::string_view kUsage =
    "Usage: mirelund-generate [OPTION]... [--] FOLDER\n"
    "Expands the six templates in FOLDER into their outputs, printing the log.\n"
    "\n"
    "  -p, --players=N     number of players, a whole number from 1 to 100\n"
    "                      (default 9); leading zeros are allowed\n"
    "      --check         write nothing; after the log, report for each output\n"
    "                      whether the file on disk is up to date, out of date or\n"
    "                      missing\n"
    "      --diff          --check, then a unified diff for each output out of date\n"
    "                      or missing, alone on standard output (the log and the\n"
    "                      check lines go to standard error); `git apply` or\n"
    "                      `patch -p1` in FOLDER applies it\n"
    "      --strict        exit with status 3 when a character was written as \"?\"\n"
    "      --windows-1252  read templates without a byte-order mark, and write the\n"
    "                      outputs, in Windows-1252 instead of the ANSI code page\n"
    "                      of Windows (on Linux, they always are)\n"
    "  -q, --quiet         print no progress lines of the log; its ERROR: lines,\n"
    "                      check lines, diffs, warnings and errors are still printed\n"
    "  -h, --help          show this help and exit\n"
    "      --version       show the version and licence and exit\n"
    "      --              end of options: what follows is FOLDER, even if it\n"
    "                      begins with \"-\"\n"
    "Long options may be shortened to any prefix that names one option alone.\n"
    "\n"
    "Exit status:\n"
    "  0  every output was written (with --check: every output is up to date)\n"
    "  1  FOLDER or a template is missing: an output was not produced\n"
    "  2  the command line was not understood\n"
    "  3  an error ended the run; or --strict, and a character was written as \"?\"\n"
    "  4  --check found an output out of date or missing, and every output could be\n"
    "     generated\n"
    "\n"
#ifdef _WIN32
    "Full documentation: README.txt, beside mirelund-generate.exe.\n"
    "Report problems as its section \"Reporting problems\" says.\n";
#else
    "Full documentation: man mirelund-generate\n"
    "Report problems as the section \"Reporting problems\" of Mirelund's README says\n"
    "(installed as share/doc/mirelund/README.md).\n";
#endif

constexpr std::string_view kTryHelp = "Try 'mirelund-generate --help' for more information.\n";

constexpr std::string_view kVersion =
    "mirelund-generate (Mirelund) " MIRELUND_VERSION "\n"
    "Copyright (C) 2026 The Mirelund developers\n"
    "License MIT <https://opensource.org/license/mit>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// The long options, in the order of the usage; kLongNames holds their names.
enum class LongName { kPlayers, kCheck, kDiff, kStrict, kWindows1252, kQuiet, kHelp, kVersion };
// Parse casts a match's index in this array to LongName, so entry and enumerator must keep the
// same position: "diff" at 2 is kDiff.
constexpr std::string_view kLongNames[] = {"players", "check",  "diff", "strict",
                                           "windows-1252", "quiet", "help", "version"};

struct Options {
  int players = kDefaultPlayerCount;
  bool check = false;
  bool diff = false;
  bool strict = false;
  bool windows_1252 = false;
  bool quiet = false;
  enum class Info { kNone, kHelp, kVersion } info = Info::kNone;  // The first of --help and --version.
  std::optional<std::string> folder;
};

// Accepts digits alone, so "+5", "-1" and " 5" are refused. Leading zeros are dropped first: "007"
// becomes 7, while "000" becomes empty, gives 0 and falls to the range check.
std::optional<int> ParsePlayers(std::string_view text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  // For all zeros the search returns npos, so min cuts the removal to the text's length; removing
  // more than that is undefined.
  text.remove_prefix(std::min(text.find_first_not_of('0'), text.size()));
  // At most three digits go on, so value cannot pass 999 and the int cannot overflow.
  if (text.size() > 3) return std::nullopt;
  int value = 0;
  for (char c : text) value = value * 10 + (c - '0');
  if (value < kMinPlayerCount || value > kMaxPlayerCount) return std::nullopt;
  return value;
}

// Returns the problem as text, or "" once the count is stored; on a problem options->players keeps
// its value. No value at all and an empty one, as in "--players=", get different messages.
std::string SetPlayers(std::string_view option, const std::optional<std::string>& value, Options* options) {
  if (!value) return std::string(option) + " needs a number from 1 to 100";
  const std::optional<int> players = ParsePlayers(*value);
  if (!players) return std::string(option) + " takes a whole number from 1 to 100, not \"" + *value + "\"";
  options->players = *players;
  return "";
}

// Parses args into *options; returns the first problem, empty when they were understood. --help
// and --version are taken wherever they stand, also after a problem, and then no problem counts.
std::string Parse(std::span<const std::string> args, Options* options) {
  std::string problem;
  // Keeps only the first problem. Passing "" leaves an empty problem empty, so the result of
  // SetPlayers goes in untested.
  const auto note = [&](std::string text) {
    if (problem.empty()) problem = std::move(text);
  };
  const auto ask = [&](Options::Info info) {
    if (options->info == Options::Info::kNone) options->info = info;
  };
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Takes the next argument whatever it looks like and moves i past it, so "--players --check"
    // refuses "--check" as a number and does not read it as an option.
    const auto value_after = [&]() -> std::optional<std::string> {
      if (i + 1 == args.size()) return std::nullopt;
      return args[++i];
    };
    // An empty argument and a lone "-" count as FOLDER here, not as options.
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      if (options->folder) {
        note("only one FOLDER may be given");
      } else if (TrimFolderText(arg).empty()) {
        note("FOLDER is empty");
      } else {
        // Stored as written; the trimming above only tests for emptiness.
        options->folder = arg;
      }
    } else if (arg == "--") {
      options_ended = true;
    } else if (arg.starts_with("--")) {
      const std::size_t equals = arg.find('=');
      const std::string written = arg.substr(0, equals);
      const LongOptionMatch match = MatchLongOption(kLongNames, std::string_view(written).substr(2));
      if (!match.index) {
        note(UnmatchedLongOption(written, match));
        continue;
      }
      const std::string name = "--" + std::string(kLongNames[*match.index]);
      const auto long_name = static_cast<LongName>(*match.index);
      if (long_name == LongName::kPlayers) {
        const std::optional<std::string> value =
            equals == std::string::npos ? value_after() : std::optional(arg.substr(equals + 1));
        note(SetPlayers(name, value, options));
        continue;
      }
      if (equals != std::string::npos) {
        note(name + " takes no value");
        continue;
      }
      switch (long_name) {
        case LongName::kPlayers:
          break;
        case LongName::kCheck:
          options->check = true;
          break;
        case LongName::kDiff:
          options->diff = true;
          break;
        case LongName::kStrict:
          options->strict = true;
          break;
        case LongName::kWindows1252:
          options->windows_1252 = true;
          break;
        case LongName::kQuiet:
          options->quiet = true;
          break;
        case LongName::kHelp:
          ask(Options::Info::kHelp);
          break;
        case LongName::kVersion:
          ask(Options::Info::kVersion);
          break;
      }
    } else {
      // Letters may be joined: "-qp5" sets quiet and 5 players, and "-qp 5" does the same with the
      // next argument. An unknown letter does not end the loop, so "-xh" still shows the help.
      for (std::size_t k = 1; k < arg.size(); ++k) {
        if (arg[k] == 'h') {
          ask(Options::Info::kHelp);
        } else if (arg[k] == 'q') {
          options->quiet = true;
        } else if (arg[k] == 'p') {
          note(SetPlayers("-p", k + 1 < arg.size() ? std::optional(arg.substr(k + 1)) : value_after(), options));
          break;
        } else {
          note("unknown option \"-" + std::string(1, arg[k]) + "\"");
        }
      }
    }
  }
  if (options->info != Options::Info::kNone) return "";
  // A missing FOLDER is named only when nothing else went wrong, so the first problem in the
  // arguments is the one shown.
  if (problem.empty() && !options->folder) return "FOLDER is missing";
  return problem;
}

// Cuts at the last slash of either kind, so "a/b\c.xml" gives "c.xml"; a path without one comes
// back whole and one ending in a slash gives "". The result points into path and must not outlive
// its text.
std::string_view FileName(std::string_view path) {
  const std::size_t slash = path.find_last_of(std::string_view("/\\", 2));
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Standard output could not take what was written: the run ends, as for any error.
struct LogLost {
  std::string message;
};

// What the command says when standard output could not take what, which failed with error (or 0).
std::string LostMessage(std::string_view what, int error) {
  return std::string(kProgram) + ": cannot write " + std::string(what) + " to standard output" +
         (error != 0 ? ": " + TrimReason(std::strerror(error)) : std::string());
}

// out (standard output) flushed; throws LogLost naming what when its bytes could not all be written.
void FlushOrThrow(std::ostream& out, std::string_view what = "the log") {
  // Cleared first so that an older failure's number is not given as the reason; a value still 0
  // afterwards leaves the reason out.
  errno = 0;
  out.flush();
  if (out.good()) return;
  throw LogLost{LostMessage(what, errno)};
}

// Prints the log as it is written, each line flushed at once; when quiet, only its error lines.
// Each output not produced for want of its template is also named on err, with the system's
// reason, as are the waits for another run in the folder and for files other programs hold (once
// each), and backups left by a stopped run that a write removed. The log goes to out, or with the
// diff on standard output, to err. When out fails the rest of the log is dropped and the run goes on;
// lost() then says so.
class StreamLog final : public LogSink {
 public:
  StreamLog(std::ostream& out, std::ostream& err, bool log_to_err, bool quiet)
      : out_(out), err_(err), log_to_err_(log_to_err), quiet_(quiet) {}
  void Clear() override {}
  void Log(const std::string& Msg) override {
    if (!quiet_ || Msg.starts_with("ERROR: ")) {
      if (log_to_err_) {
        err_ << Msg << std::endl;
      } else if (lost_.empty()) {
        errno = 0;
        out_ << Msg << '\n';
        out_.flush();
        // Once lost_ is set the branch above is not taken again, so the first failure is the one
        // told.
        if (!out_.good()) lost_ = LostMessage("the log", errno);
      }
    }
    // Runs for quiet logs too, and prints to err the file name of the template whose output
    // failed. The message must equal failure_line in full, not just begin like it.
    for (const Output* output : Outputs()) {
      if (Msg == output->failure_line) Missing(FileName(TemplatePath("", output->file_name)));
    }
  }
  bool Waiting(const std::string& folder) override {
    if (!told_waiting_) err_ << kProgram << ": waiting for another run in " << folder << std::endl;
    told_waiting_ = true;
    return true;
  }
  void WaitingForFile(const std::string& path) override {
    err_ << kProgram << ": waiting for " << path << ", held by another program" << std::endl;
  }
  void StaleBackupRemoved(const std::string& output, const std::string& backup) override {
    err_ << kProgram << ": " << FileName(output) << ": removed \"" << backup
         << "\", the backup of its earlier bytes that a stopped run had left" << std::endl;
  }
  // The message for a log that standard output could not take, or "".
  const std::string& lost() const { return lost_; }
  // Names path on err as missing.
  void Missing(std::string_view path) { err_ << kProgram << ": " << path << ": " << std::strerror(ENOENT) << std::endl; }

 private:
  std::ostream& out_;
  std::ostream& err_;
  bool log_to_err_;
  bool quiet_;
  bool told_waiting_ = false;
  std::string lost_;
};

// Warns on err about every template line that lost characters, after what out holds so far.
class LossWarnings final : public LossReport {
 public:
  LossWarnings(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}
  void CharactersReplaced(const std::string& template_path, std::size_t index, std::size_t count) override {
    // Puts the log lines written so far ahead of the warning when both streams go to one place.
    out_.flush();
    err_ << kProgram << ": " << FileName(template_path) << ':' << index + 1 << ": warning: " << count
         << (count == 1 ? " character" : " characters") << " written as \"?\"\n";
    // Counts warned lines, not characters: one line with 3 replaced characters adds 1.
    ++warnings_;
  }
  std::size_t warnings() const { return warnings_; }

 private:
  std::ostream& out_;
  std::ostream& err_;
  std::size_t warnings_ = 0;
};

// Leads with as much of the place as the error has: file and line, file alone when the line is 0
// or less, or neither when it has no path or is another kind of exception.
void PrintError(const std::exception& error, std::ostream& err) {
  err << kProgram << ": ";
  if (const auto* placed = dynamic_cast<const GenerationError*>(&error); placed && !placed->path().empty()) {
    err << FileName(placed->path());
    if (placed->line() > 0) err << ':' << placed->line();
    err << ": ";
  }
  err << DisplayText(error.what()) << '\n';
}

// The whole file at path, read as --check reads: sharing it with everyone, locking nothing.
bool ReadToCompare(FileSystem& fs, const std::string& path, std::string* bytes, std::string* reason) {
  bool missing = false;
  const std::unique_ptr<InputStream> in = fs.OpenToCompare(path, &missing, reason);
  if (!in) return false;
  char chunk[1 << 16];
  // Read gives 0 at the end and a negative number on failure.
  for (long long got; (got = in->Read(chunk, sizeof chunk, reason)) != 0;) {
    if (got < 0) return false;
    // Tested before appending, so a file of exactly kMaxTemplateBytes passes and a larger one is
    // refused before it is held whole.
    if (bytes->size() + static_cast<std::size_t>(got) > kMaxTemplateBytes) {
      *reason = kFileTooLargeReason;
      return false;
    }
    bytes->append(chunk, static_cast<std::size_t>(got));
  }
  return true;
}

// The command itself; LogLost escapes when standard output fails.
int RunCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err, FileSystem& fs,
               const CodePage& ansi);

}  // namespace

// Parses the arguments into options of its own and prints nothing. Info needs its own test because
// Parse also returns "" for "--diff --help", where no diff is written.
bool WritesExactBytes(std::span<const std::string> args) {
  Options options;
  return Parse(args, &options).empty() && options.diff && options.info == Options::Info::kNone;
}

int RunGenerateCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err, FileSystem& fs,
                       const CodePage& ansi) {
  // LogLost has no std::exception base, so it needs a handler of its own. Whatever derives from
  // std::exception and was not dealt with in RunCommand ends here as kExitError instead of leaving
  // the function.
  try {
    return RunCommand(args, out, err, fs, ansi);
  } catch (const LogLost& lost) {
    err << lost.message << '\n';
    return kExitError;
  } catch (const std::exception& error) {
    if (IsMemoryFailure(error)) {
      err << kProgram << ": " << DisplayText(kNotEnoughMemoryReason) << '\n';
    } else {
      err << kProgram << ": the command ended on an unexpected failure\n";
    }
    return kExitError;
  }
}

namespace {

int RunCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err, FileSystem& fs,
               const CodePage& ansi) {
  Options options;
  const std::string problem = Parse(args, &options);
  if (options.info != Options::Info::kNone) {
    out << (options.info == Options::Info::kHelp ? kUsage : kVersion);
    FlushOrThrow(out, options.info == Options::Info::kHelp ? "the help" : "the version");
    return kExitWritten;
  }
  if (!problem.empty()) {
    err << kProgram << ": " << problem << '\n' << kTryHelp;
    return kExitUsage;
  }

  // With the diff, standard output holds it alone: the log and the check lines go to err.
  std::ostream& lines = options.diff ? err : out;
  const bool check = options.check || options.diff;
  // Built for a plain run too, where it is not used and its results stay empty, so the loops over
  // them below do nothing.
  CheckFileSystem compared(fs, options.diff);
  StreamLog log(out, err, options.diff, options.quiet);
  LossWarnings losses(out, err);
  Context ctx{check ? static_cast<FileSystem&>(compared) : fs, options.windows_1252 ? Windows1252() : ansi, log,
              &losses};
  // A lost log is told once, after everything else, and ends the command with status 3.
  const auto finish = [&](int status) -> int {
    if (log.lost().empty()) return status;
    err << log.lost() << '\n';
    return kExitError;
  };
  RunResult run;
  try {
    run = GenerateOutputs(ctx, *options.folder, [&] { return options.players; });
  } catch (const GenerationError& error) {
    // This handler stands before the general one because GenerationError is itself a
    // std::exception. Returning here also skips the check lines, so results gathered before the
    // error are not printed.
    out.flush();
    PrintError(error, err);
    return finish(kExitError);
  } catch (const std::exception& error) {
    out.flush();
    if (IsMemoryFailure(error)) {
      err << kProgram << ": " << DisplayText(kNotEnoughMemoryReason) << '\n';
    } else {
      err << kProgram << ": the run ended on an unexpected failure\n";
    }
    return finish(kExitError);
  }
  if (!run.folder_found) log.Missing(TrimFolderText(*options.folder));

  bool differs = false;
  for (const CheckFileSystem::Result& result : compared.results()) {
    lines << FileName(result.path) << ": ";
    switch (result.state) {
      case CheckFileSystem::Result::State::kUpToDate:
        lines << "up to date\n";
        break;
      case CheckFileSystem::Result::State::kOutOfDate:
        lines << "out of date at line " << result.line << '\n';
        differs = true;
        break;
      case CheckFileSystem::Result::State::kMissing:
        lines << "missing\n";
        differs = true;
        break;
    }
  }
  bool failed = false;
  if (options.diff) {
    for (const CheckFileSystem::Result& result : compared.results()) {
      if (result.state == CheckFileSystem::Result::State::kUpToDate) continue;
      std::string before, reason;
      try {
        // A missing file is not read: before stays empty and the diff is made against nothing. An
        // out of date one is read again, because a Result does not hold the file's old bytes.
        if (result.state != CheckFileSystem::Result::State::kOutOfDate ||
            ReadToCompare(fs, result.path, &before, &reason)) {
          out << UnifiedDiff(FileName(result.path), before, result.generated);
          continue;
        }
      } catch (const std::exception& error) {
        // Running out of memory costs this one diff and the loop goes on; other exceptions leave
        // for RunGenerateCommand.
        if (!IsMemoryFailure(error)) throw;
        reason = kNotEnoughMemoryReason;
      }
      // Swapping with an empty string releases the buffer at once, where clear() may keep it;
      // after a memory failure that room may be needed for the messages.
      std::string().swap(before);
      if (log.lost().empty()) FlushOrThrow(out, "the diff");
      err << kProgram << ": " << FileName(result.path) << ": " << DisplayText(reason) << '\n';
      failed = true;
    }
  }
  // With a lost log, throwing here would leave before the --strict test and the single message
  // from finish.
  if (log.lost().empty()) {
    FlushOrThrow(out, options.diff ? "the diff" : check ? "the check lines" : "the log");
  } else {
    out.flush();
  }
  if (options.strict && losses.warnings() > 0) {
    err << kProgram << ": warnings treated as errors (--strict)\n";
    failed = true;
  }
  // The order sets the priority: an error or a strict warning first, then an output not produced,
  // then a stale one. With --check, one missing template and one file out of date end in
  // kExitNotProduced.
  if (failed) return finish(kExitError);
  if (!run.folder_found || !run.not_produced.empty()) return finish(kExitNotProduced);
  return finish(differs ? kExitStale : kExitWritten);
}

}  // namespace
}  // namespace mirelund
