// mirelund_bench [benchmark flags]: runs the cases and prints, after them, each run's time against
// the I/O floor of the same bytes and what the disk flush adds.
// mirelund_bench --write-large-template=DIR [--large-encoding=ansi|utf8|utf16]: fills DIR with the
// run templates, one of them replaced by the large template, for measuring mirelund-generate.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <string_view>

#include "bench/bench_support.h"
#include "blocks/system_variables.h"

namespace mirelund::bench {
namespace {

// Keeps one time in seconds for each case name while the console table is printed, then compares
// related cases in Finalize, when the times of all cases are known.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  explicit SummaryReporter(OutputOptions options) : ConsoleReporter(options) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      // Of the aggregates only the median is kept; the mean, the deviation and the like would
      // otherwise be stored as if they were times of the case.
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type != Run::RT_Iteration && !median) continue;
      std::string name = run.run_name.str();
      constexpr std::string_view kRealTime = "/real_time";
      // Cases registered with UseRealTime carry this suffix. Without it
      // "Run/players:9/flush:0/real_time" becomes "Run/players:9/flush:0", the form that Finalize
      // looks up.
      if (name.ends_with(kRealTime)) name.resize(name.size() - kRealTime.size());
      // The adjusted time is per iteration in the case's own unit, so dividing by the unit's
      // multiplier gives seconds: 250 us / 1e6 = 0.00025 s.
      const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      if (median) {
        medians_[name] = seconds;
      } else {
        // emplace leaves an existing entry alone, so a later repetition replaces it only when it
        // is faster.
        auto [it, added] = best_.emplace(name, seconds);
        if (!added && seconds < it->second) it->second = seconds;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::ostream& out = GetOutputStream();
    bool heading = false;
    // Prints the heading before the first summary line only, so a filtered run with nothing to
    // compare prints no empty summary.
    const auto line = [&](const std::string& text) {
      if (!heading) out << "\nSummary (median of the repetitions, or the single run):\n";
      heading = true;
      out << "  " << text << "\n";
    };
    char text[256];
    for (int players : {1, 9, 100}) {
      const std::string p = "players:" + std::to_string(players);
      // These names must match the registered benchmark names, argument names and values included.
      // Get gives 0 for a case that did not run, and the checks below then drop the line.
      const double run = Get("Run/" + p + "/flush:0"), floor = Get("IoFloor/" + p + "/flush:0");
      const double run_flushed = Get("Run/" + p + "/flush:1");
      if (run > 0 && floor > 0) {
        std::snprintf(text, sizeof text, "run/floor at %3d players: %.2fx (run %.1f us, floor %.1f us, no disk flush)",
                      players, run / floor, run * 1e6, floor * 1e6);
        line(text);
      }
      if (run > 0 && run_flushed > 0) {
        // The flush cost is the difference between two separately measured cases, so noise can
        // make it negative.
        std::snprintf(text, sizeof text, "disk flush at %3d players: %.1f us per run (%.1f us with it)", players,
                      (run_flushed - run) * 1e6, run_flushed * 1e6);
        line(text);
      }
    }
    if (const double rename = Get("ReplaceByRename"); rename > 0) {
      // One rename is measured and multiplied by 6, the number of files in a run.
      std::snprintf(text, sizeof text, "rename over an earlier output: %.1f us, %.1f us for the six of a run", rename * 1e6,
                    6 * rename * 1e6);
      line(text);
    }
    // Indexed by the encoding argument, so the order must follow LargeEncoding: 0 is ANSI, 1 is
    // UTF-8 and 2 is UTF-16.
    const char* const kEncodings[] = {"ANSI", "UTF-8 with BOM", "UTF-16 LE with BOM"};
    for (int encoding = 0; encoding < 3; ++encoding) {
      const std::string e = "encoding:" + std::to_string(encoding);
      const double stream = Get("Stream/" + e + "/flush:0"), floor = Get("StreamFloor/" + e + "/flush:0");
      const double flushed = Get("Stream/" + e + "/flush:1");
      if (stream > 0 && floor > 0) {
        std::snprintf(text, sizeof text, "large template, %s: %.0f ms, floor %.0f ms, ratio %.2fx", kEncodings[encoding],
                      stream * 1e3, floor * 1e3, stream / floor);
        line(text);
      }
      if (stream > 0 && flushed > 0) {
        std::snprintf(text, sizeof text, "large template, %s: disk flush adds %.0f ms", kEncodings[encoding],
                      (flushed - stream) * 1e3);
        line(text);
      }
    }
  }

 private:
  // Prefers the median and falls back to the fastest iteration run; 0 means that the case has no
  // time.
  double Get(const std::string& name) const {
    if (const auto it = medians_.find(name); it != medians_.end()) return it->second;
    const auto it = best_.find(name);
    return it == best_.end() ? 0 : it->second;
  }

  std::map<std::string, double> medians_;  // Median of the repetitions, where there were several.
  std::map<std::string, double> best_;     // Fastest repetition otherwise.
};

// Returns the process's exit status. The encoding name is checked before anything is written, so
// an unknown one leaves the folder untouched.
int WriteLargeTemplateFolder(const std::string& folder, std::string_view encoding_name) {
  LargeEncoding encoding = LargeEncoding::kAnsi;
  if (encoding_name == "utf8") {
    encoding = LargeEncoding::kUtf8Bom;
  } else if (encoding_name == "utf16") {
    encoding = LargeEncoding::kUtf16LeBom;
  } else if (encoding_name != "ansi") {
    std::cerr << "mirelund_bench: unknown encoding " << encoding_name << "\n";
    return 2;
  }
  // This must come before the large template is written, since it also writes the ordinary
  // template of the same name and would overwrite the large one.
  WriteRunTemplates(folder);
  const std::string large = "Template_" + std::string(kSystemVariablesOutput.file_name);
  const std::string bytes = EncodeTemplate(LargeTemplateText(LargeTemplateBytes(), 8), encoding);
  WriteAll(folder + "/" + large, bytes);
  // Standard output gets only the path and the size in bytes.
  std::cout << folder << "/" << large << " " << bytes.size() << "\n";
  return 0;
}

}  // namespace
}  // namespace mirelund::bench

int main(int argc, char** argv) {
  std::string large_folder, encoding = "ansi";
  // The reporter is made by hand below, so the color choice has to be worked out here: by default
  // color is used only on a terminal.
  bool color = isatty(STDOUT_FILENO) != 0;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--benchmark_color=")) {
      const std::string_view value = arg.substr(arg.find('=') + 1);
      // The flag is only read here. It matches neither of the tests that follow, so it also stays
      // in argv for the library.
      color = value == "true" || value == "yes" || value == "1" || (value == "auto" && isatty(STDOUT_FILENO) != 0);
    }
    if (arg.starts_with("--write-large-template=")) {
      large_folder = arg.substr(arg.find('=') + 1);
    } else if (arg.starts_with("--large-encoding=")) {
      encoding = arg.substr(arg.find('=') + 1);
    } else {
      // Moves the remaining arguments together, leaving out the program's own flags, which
      // ReportUnrecognizedArguments would reject. kept never passes i, so no argument is
      // overwritten before it is read.
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  // Writing the template replaces the benchmark run; an empty DIR counts as no request and the
  // cases run.
  if (!large_folder.empty()) return mirelund::bench::WriteLargeTemplateFolder(large_folder, encoding);

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  mirelund::bench::SummaryReporter reporter(color ? benchmark::ConsoleReporter::OO_Defaults
                                                 : benchmark::ConsoleReporter::OO_Tabular);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
