#include "cli/generate_command.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "blocks/outputs.h"
#include "cli/check_file_system.h"
#include "cli/unified_diff.h"
#include "engine/errors.h"
#include "engine/generation/run.h"

namespace mirelund {
namespace {

constexpr std::string_view kProgram = "mirelund-generate";

constexpr std::string_view kUsage =
    "Usage: mirelund-generate [OPTION]... [--] FOLDER\n"
    "Expands the six templates in FOLDER into their outputs, printing the log.\n"
    "\n"
    "  -p, --players=N  number of players, a whole number from 1 to 100 (default 9);\n"
    "                   leading zeros are allowed\n"
    "      --check      write nothing; after the log, report for each output whether\n"
    "                   the file on disk is up to date, out of date or missing\n"
    "      --diff       --check, then a unified diff for each output out of date or\n"
    "                   missing; `git apply` or `patch -p1` in FOLDER applies it\n"
    "      --strict     exit with status 3 when a character was written as \"?\"\n"
    "  -q, --quiet      print no progress lines of the log; its ERROR: lines, check\n"
    "                   lines, diffs, warnings and errors are still printed\n"
    "  -h, --help       show this help and exit\n"
    "      --version    show the version and licence and exit\n"
    "      --           end of options: what follows is FOLDER, even if it begins\n"
    "                   with \"-\"\n"
    "\n"
    "Exit status:\n"
    "  0  every output was written (with --check: every output is up to date)\n"
    "  1  FOLDER or a template is missing: an output was not produced\n"
    "  2  the command line was not understood\n"
    "  3  an error ended the run; or --strict, and a character was written as \"?\"\n"
    "  4  --check found an output out of date or missing, and every output could be\n"
    "     generated\n"
    "\n"
    "Full documentation: man mirelund-generate\n"
    "Report problems as the section \"Reporting problems\" of Mirelund's README says\n"
    "(installed as share/doc/mirelund/README.md).\n";

constexpr std::string_view kVersion =
    "mirelund-generate (Mirelund) " MIRELUND_VERSION "\n"
    "Copyright (C) 2026 The Mirelund developers\n"
    "License MIT <https://opensource.org/license/mit>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

struct Options {
  int players = kDefaultPlayerCount;
  bool check = false;
  bool diff = false;
  bool strict = false;
  bool quiet = false;
  bool help = false;
  bool version = false;
  std::optional<std::string> folder;
};

std::optional<int> ParsePlayers(std::string_view text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  text.remove_prefix(std::min(text.find_first_not_of('0'), text.size()));
  if (text.size() > 3) return std::nullopt;
  int value = 0;
  for (char c : text) value = value * 10 + (c - '0');
  if (value < kMinPlayerCount || value > kMaxPlayerCount) return std::nullopt;
  return value;
}

std::string SetPlayers(std::string_view option, std::string_view value, Options* options) {
  const std::optional<int> players = ParsePlayers(value);
  if (!players) return std::string(option) + " takes a whole number from 1 to 100, not \"" + std::string(value) + "\"";
  options->players = *players;
  return "";
}

bool IsBlank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

// Parses args into *options; returns an error message, empty when they were understood.
std::string Parse(std::span<const std::string> args, Options* options) {
  bool options_ended = false;
  const auto value_after = [&](std::size_t* i) -> std::optional<std::string> {
    if (*i + 1 == args.size()) return std::nullopt;
    return args[++*i];
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      if (options->folder) return "only one FOLDER may be given";
      if (IsBlank(arg)) return "FOLDER is empty";
      options->folder = arg;
    } else if (arg == "--") {
      options_ended = true;
    } else if (arg.starts_with("--")) {
      const std::size_t equals = arg.find('=');
      const std::string name = arg.substr(0, equals);
      bool* flag = name == "--help"      ? &options->help
                   : name == "--version" ? &options->version
                   : name == "--check"   ? &options->check
                   : name == "--diff"    ? &options->diff
                   : name == "--strict"  ? &options->strict
                   : name == "--quiet"   ? &options->quiet
                                         : nullptr;
      if (flag != nullptr) {
        if (equals != std::string::npos) return name + " takes no value";
        *flag = true;
      } else if (name == "--players") {
        std::optional<std::string> value =
            equals == std::string::npos ? value_after(&i) : std::optional(arg.substr(equals + 1));
        if (!value) return "--players needs a number from 1 to 100";
        if (std::string problem = SetPlayers(name, *value, options); !problem.empty()) return problem;
      } else {
        return "unknown option \"" + name + "\"";
      }
    } else {
      for (std::size_t k = 1; k < arg.size(); ++k) {
        if (arg[k] == 'h') {
          options->help = true;
        } else if (arg[k] == 'q') {
          options->quiet = true;
        } else if (arg[k] == 'p') {
          std::optional<std::string> value = k + 1 < arg.size() ? std::optional(arg.substr(k + 1)) : value_after(&i);
          if (!value) return "-p needs a number from 1 to 100";
          if (std::string problem = SetPlayers("-p", *value, options); !problem.empty()) return problem;
          break;
        } else {
          return "unknown option \"-" + std::string(1, arg[k]) + "\"";
        }
      }
    }
  }
  if (!options->folder && !options->help && !options->version) return "FOLDER is missing";
  return "";
}

std::string_view FileName(std::string_view path) {
  const std::size_t slash = path.find_last_of(std::string_view("/\\", 2));
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The log could not be written: the run ends, as for any error.
struct LogLost {
  std::string message;
};

// out flushed; throws LogLost when its bytes could not all be written.
void FlushOrThrow(std::ostream& out) {
  errno = 0;
  out.flush();
  if (out.good()) return;
  const int error = errno;
  throw LogLost{std::string(kProgram) + ": cannot write the log to standard output" +
                (error != 0 ? ": " + TrimReason(std::strerror(error)) : std::string())};
}

// Prints the log as it is written, each line flushed at once; when quiet, only its error lines.
// The waits for another run in the folder and for files other programs hold go to err, once each.
class StreamLog final : public LogSink {
 public:
  StreamLog(std::ostream& out, std::ostream& err, bool quiet) : out_(out), err_(err), quiet_(quiet) {}
  void Clear() override {}
  void Log(const std::string& Msg) override {
    if (quiet_ && !Msg.starts_with("ERROR: ")) return;
    out_ << Msg << '\n';
    FlushOrThrow(out_);
  }
  bool Waiting(const std::string& folder) override {
    if (!told_waiting_) err_ << kProgram << ": waiting for another run in " << folder << std::endl;
    told_waiting_ = true;
    return true;
  }
  void WaitingForFile(const std::string& path) override {
    err_ << kProgram << ": waiting for " << path << ", held by another program" << std::endl;
  }

 private:
  std::ostream& out_;
  std::ostream& err_;
  bool quiet_;
  bool told_waiting_ = false;
};

// Warns on err about every template line that lost characters, after what out holds so far.
class LossWarnings final : public LossReport {
 public:
  LossWarnings(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}
  void CharactersReplaced(const std::string& template_path, std::size_t index, std::size_t count) override {
    out_.flush();
    err_ << kProgram << ": " << FileName(template_path) << ':' << index + 1 << ": warning: " << count
         << (count == 1 ? " character" : " characters") << " written as \"?\"\n";
    ++warnings_;
  }
  std::size_t warnings() const { return warnings_; }

 private:
  std::ostream& out_;
  std::ostream& err_;
  std::size_t warnings_ = 0;
};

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
  for (long long got; (got = in->Read(chunk, sizeof chunk, reason)) != 0;) {
    if (got < 0) return false;
    bytes->append(chunk, static_cast<std::size_t>(got));
  }
  return true;
}

// The command itself; LogLost escapes when standard output fails.
int RunCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err, FileSystem& fs,
               const CodePage& ansi);

}  // namespace

bool WritesExactBytes(std::span<const std::string> args) {
  Options options;
  return Parse(args, &options).empty() && options.diff && !options.help && !options.version;
}

int RunGenerateCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err, FileSystem& fs,
                       const CodePage& ansi) {
  try {
    return RunCommand(args, out, err, fs, ansi);
  } catch (const LogLost& lost) {
    err << lost.message << '\n';
    return kExitError;
  }
}

namespace {

int RunCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err, FileSystem& fs,
               const CodePage& ansi) {
  Options options;
  if (const std::string problem = Parse(args, &options); !problem.empty()) {
    err << kProgram << ": " << problem << "\n\n" << kUsage;
    return kExitUsage;
  }
  if (options.help) {
    out << kUsage;
    FlushOrThrow(out);
    return kExitWritten;
  }
  if (options.version) {
    out << kVersion;
    FlushOrThrow(out);
    return kExitWritten;
  }

  const bool check = options.check || options.diff;
  CheckFileSystem compared(fs, options.diff);
  StreamLog log(out, err, options.quiet);
  LossWarnings losses(out, err);
  Context ctx{check ? static_cast<FileSystem&>(compared) : fs, ansi, log, &losses};
  RunResult run;
  try {
    run = RunGeneration(ctx, Outputs(), *options.folder, [&] { return options.players; });
  } catch (const GenerationError& error) {
    FlushOrThrow(out);
    PrintError(error, err);
    return kExitError;
  } catch (const std::bad_alloc&) {
    FlushOrThrow(out);
    err << kProgram << ": " << DisplayText(kNotEnoughMemoryReason) << '\n';
    return kExitError;
  } catch (const std::length_error&) {
    FlushOrThrow(out);
    err << kProgram << ": " << DisplayText(kNotEnoughMemoryReason) << '\n';
    return kExitError;
  } catch (const std::exception&) {
    FlushOrThrow(out);
    err << kProgram << ": the run ended on an unexpected failure\n";
    return kExitError;
  }

  bool differs = false;
  for (const CheckFileSystem::Result& result : compared.results()) {
    out << FileName(result.path) << ": ";
    switch (result.state) {
      case CheckFileSystem::Result::State::kUpToDate:
        out << "up to date\n";
        break;
      case CheckFileSystem::Result::State::kOutOfDate:
        out << "out of date at line " << result.line << '\n';
        differs = true;
        break;
      case CheckFileSystem::Result::State::kMissing:
        out << "missing\n";
        differs = true;
        break;
    }
  }
  bool failed = false;
  if (options.diff) {
    for (const CheckFileSystem::Result& result : compared.results()) {
      if (result.state == CheckFileSystem::Result::State::kUpToDate) continue;
      std::string before;
      if (result.state == CheckFileSystem::Result::State::kOutOfDate) {
        std::string reason;
        if (!ReadToCompare(fs, result.path, &before, &reason)) {
          FlushOrThrow(out);
          err << kProgram << ": " << FileName(result.path) << ": " << DisplayText(reason) << '\n';
          failed = true;
          continue;
        }
      }
      out << UnifiedDiff(FileName(result.path), before, result.generated);
    }
  }
  FlushOrThrow(out);
  if (options.strict && losses.warnings() > 0) {
    err << kProgram << ": warnings treated as errors (--strict)\n";
    failed = true;
  }
  if (failed) return kExitError;
  if (!run.folder_found || !run.not_produced.empty()) return kExitNotProduced;
  return differs ? kExitStale : kExitWritten;
}

}  // namespace
}  // namespace mirelund
