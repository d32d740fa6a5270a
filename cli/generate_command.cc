#include "cli/generate_command.h"

#include <exception>
#include <optional>
#include <string_view>

#include "cli/check_file_system.h"
#include "engine/errors.h"
#include "blocks/outputs.h"
#include "engine/generation/run.h"

namespace mirelund {
namespace {

constexpr std::string_view kUsage =
    "Usage: mirelund-generate [--players N] [--check] [--] FOLDER\n"
    "\n"
    "Expands the six templates in FOLDER into their outputs next to them, printing the log.\n"
    "\n"
    "  --players N  number of players, a whole number from 1 to 100 (default 9)\n"
    "  --check      write nothing; report for each output whether the file on disk is up to date\n"
    "  --help       show this help\n"
    "  --version    show the version\n"
    "  --           end of options: what follows is the folder, even if it begins with \"-\"\n"
    "\n"
    "Exit status: 0 every output written (or up to date), 1 folder missing, an output not\n"
    "produced or not up to date, 2 usage error, 3 an error ended the run.\n";

struct Options {
  int players = kDefaultPlayerCount;
  bool check = false;
  bool help = false;
  bool version = false;
  std::optional<std::string> folder;
};

std::optional<int> ParsePlayers(std::string_view text) {
  if (text.empty() || text.size() > 3) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < kMinPlayerCount || value > kMaxPlayerCount) return std::nullopt;
  return value;
}

// Parses args into *options; returns an error message, empty when they were understood.
std::string Parse(std::span<const std::string> args, Options* options) {
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!options_ended && arg.size() > 1 && arg[0] == '-') {
      if (arg == "--") {
        options_ended = true;
      } else if (arg == "--help" || arg == "-h") {
        options->help = true;
      } else if (arg == "--version") {
        options->version = true;
      } else if (arg == "--check") {
        options->check = true;
      } else if (arg == "--players" || arg.starts_with("--players=")) {
        std::string value;
        if (arg == "--players") {
          if (i + 1 == args.size()) return "--players needs a number from 1 to 100";
          value = args[++i];
        } else {
          value = arg.substr(std::string_view("--players=").size());
        }
        const std::optional<int> players = ParsePlayers(value);
        if (!players) return "--players takes a whole number from 1 to 100, not \"" + value + "\"";
        options->players = *players;
      } else {
        return "unknown option \"" + arg + "\"";
      }
    } else if (options->folder) {
      return "only one FOLDER may be given";
    } else {
      options->folder = arg;
    }
  }
  if (!options->folder && !options->help && !options->version) return "FOLDER is missing";
  return "";
}

// Prints every line as it is logged.
class StreamLog final : public LogSink {
 public:
  explicit StreamLog(std::ostream& out) : out_(out) {}
  void Clear() override {}
  void Log(const std::string& Msg) override { out_ << Msg << '\n'; }

 private:
  std::ostream& out_;
};

std::string_view FileName(std::string_view path) {
  const std::size_t slash = path.find_last_of(std::string_view("/\\", 2));
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

int RunGenerateCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err, FileSystem& fs,
                       const CodePage& ansi) {
  Options options;
  if (const std::string problem = Parse(args, &options); !problem.empty()) {
    err << "mirelund-generate: " << problem << "\n\n" << kUsage;
    return kExitUsage;
  }
  if (options.help) {
    out << kUsage;
    return kExitWritten;
  }
  if (options.version) {
    out << "mirelund-generate " MIRELUND_VERSION "\n";
    return kExitWritten;
  }

  CheckFileSystem check(fs);
  StreamLog log(out);
  Context ctx{options.check ? static_cast<FileSystem&>(check) : fs, ansi, log};
  RunResult run;
  try {
    run = RunGeneration(ctx, Outputs(), *options.folder, [&] { return options.players; });
  } catch (const std::exception& error) {
    out.flush();
    err << DisplayText(error.what()) << '\n';
    return kExitError;
  }

  bool differs = false;
  for (const CheckFileSystem::Result& result : check.results()) {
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
  out.flush();
  const bool all_written = run.folder_found && run.not_produced.empty();
  return (!all_written || differs) ? kExitNotProduced : kExitWritten;
}

}  // namespace mirelund
