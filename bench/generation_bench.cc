// A whole run over the example templates, and the same bytes only read and written.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "blocks/outputs.h"
#include "engine/platform/file_system.h"

namespace mirelund::bench {
namespace {

// A folder of run templates and what a run at one player count reads and writes there.
struct RunFolder {
  std::string folder;
  struct File {
    std::string template_path;
    std::string output_path;
    std::string output_bytes;
  };
  std::vector<File> files;
  std::int64_t bytes_moved = 0;  // Template bytes read plus output bytes written by one run.
};

const RunFolder& RunFolderFor(int players) {
  static std::map<int, std::unique_ptr<RunFolder>> folders;
  auto& slot = folders[players];
  if (slot) return *slot;
  slot = std::make_unique<RunFolder>();
  RunFolder& run = *slot;
  run.folder = NewScratchFolder("run-" + std::to_string(players));
  WriteRunTemplates(run.folder);

  CountingLog log;
  Context ctx{RealFileSystem(), SystemAnsiCodePage(), log};
  {
    DiskFlushScope no_flush(false);
    GenerateOutputs(ctx, run.folder, [players] { return players; });
  }
  for (const Output* output : Outputs()) {
    RunFolder::File file;
    file.template_path = run.folder + "/Template_" + std::string(output->file_name);
    file.output_path = run.folder + "/" + std::string(output->file_name);
    file.output_bytes = ReadAll(file.output_path);
    run.bytes_moved += static_cast<std::int64_t>(ReadAll(file.template_path).size() + file.output_bytes.size());
    run.files.push_back(std::move(file));
  }
  return run;
}

void Run(benchmark::State& state) {
  const int players = static_cast<int>(state.range(0));
  const RunFolder& run = RunFolderFor(players);
  DiskFlushScope flush(state.range(1) != 0);
  CountingLog log;
  Context ctx{RealFileSystem(), SystemAnsiCodePage(), log};
  for (auto _ : state) {
    GenerateOutputs(ctx, run.folder, [players] { return players; });
  }
  state.SetBytesProcessed(state.iterations() * run.bytes_moved);
  state.counters["outputs"] = static_cast<double>(run.files.size());
  state.counters["log_lines"] = static_cast<double>(log.lines);
}

// The I/O floor: each template read and each output's bytes written and committed through the
// same file services, with no decoding, scanning, expansion or encoding in between.
void IoFloor(benchmark::State& state) {
  const RunFolder& run = RunFolderFor(static_cast<int>(state.range(0)));
  DiskFlushScope flush(state.range(1) != 0);
  FileSystem& fs = RealFileSystem();
  std::string bytes, reason;
  for (auto _ : state) {
    if (!fs.DirectoryExists(run.folder)) std::abort();
    for (const RunFolder::File& file : run.files) {
      if (!fs.FileExists(file.template_path) || !fs.ReadFile(file.template_path, &bytes, &reason)) std::abort();
      benchmark::DoNotOptimize(bytes.data());
      std::unique_ptr<OutputFile> output = fs.CreateOutput(file.output_path, &reason);
      if (!output || !output->Write(file.output_bytes, &reason) || !output->Commit(&reason)) std::abort();
    }
  }
  state.SetBytesProcessed(state.iterations() * run.bytes_moved);
}

// What committing one output costs: create, write and replace a file of range(0) bytes.
void Commit(benchmark::State& state) {
  const std::string folder = NewScratchFolder("commit");
  const std::string path = folder + "/output.xml";
  const std::string payload(static_cast<std::size_t>(state.range(0)), 'x');
  DiskFlushScope flush(state.range(1) != 0);
  FileSystem& fs = RealFileSystem();
  std::string reason;
  for (auto _ : state) {
    std::unique_ptr<OutputFile> output = fs.CreateOutput(path, &reason);
    if (!output || !output->Write(payload, &reason) || !output->Commit(&reason)) std::abort();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The rename that puts a written output in place of the earlier one, timed alone.
void ReplaceByRename(benchmark::State& state) {
  const std::string folder = NewScratchFolder("rename");
  const std::string destination = folder + "/output.xml";
  const std::string temporary = folder + "/.output.xml.tmp";
  WriteAll(destination, "earlier\r\n");
  for (auto _ : state) {
    state.PauseTiming();
    WriteAll(temporary, "later\r\n");
    state.ResumeTiming();
    if (std::rename(temporary.c_str(), destination.c_str()) != 0) std::abort();
  }
}

BENCHMARK(Run)->ArgNames({"players", "flush"})->ArgsProduct({{1, 9, 100}, {0, 1}})->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(IoFloor)->ArgNames({"players", "flush"})->ArgsProduct({{1, 9, 100}, {0, 1}})->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(ReplaceByRename)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(Commit)->ArgNames({"bytes", "flush"})->ArgsProduct({{1 << 10, 1 << 20}, {0, 1}})->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace mirelund::bench
