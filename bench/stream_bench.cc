// A large system-variables template of ordinary lines with a few markers through read, scan and
// write, at 100 players.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "blocks/system_variables.h"
#include "engine/expansion.h"
#include "engine/output_writer.h"
#include "engine/paths.h"
#include "engine/platform/file_system.h"
#include "engine/template_text.h"

namespace mirelund::bench {
namespace {

constexpr int kPlayers = 100;
constexpr int kMarkers = 8;
// Markers() needs this output's rule to hold a BlockRules pointer, so another output can be put
// here only if its rule does too.
const Output& kOutput = kSystemVariablesOutput;

// What the cases of one encoding share: the two paths, and the file sizes from which the
// throughput and the counters are worked out.
struct StreamFolder {
  std::string template_path;
  std::string output_path;
  std::int64_t template_bytes = 0;
  std::int64_t output_bytes = 0;
};

// Builds the large template once for each encoding and runs the operation on it once to learn the
// output's size. The library may call a benchmark function several times while it settles the
// iteration count, so the static map saves repeating this work. Callers ask for the folder before
// their timed loop, and the reference stays valid because each entry is owned through a pointer in
// that map.
const StreamFolder& StreamFolderFor(LargeEncoding encoding) {
  static std::map<LargeEncoding, std::unique_ptr<StreamFolder>> folders;
  auto& slot = folders[encoding];
  if (slot) return *slot;
  slot = std::make_unique<StreamFolder>();
  StreamFolder& stream = *slot;
  const std::string folder = NewScratchFolder("stream");
  stream.template_path = TemplatePath(folder, kOutput.file_name);
  stream.output_path = OutputPath(folder, kOutput.file_name);
  {
    // The inner scope frees these bytes, 100 MiB or more by default, before the operation below
    // needs memory of its own.
    const std::string bytes = EncodeTemplate(LargeTemplateText(LargeTemplateBytes(), kMarkers), encoding);
    stream.template_bytes = static_cast<std::int64_t>(bytes.size());
    WriteAll(stream.template_path, bytes);
  }
  CountingLog log;
  Context ctx{RealFileSystem(), SystemAnsiCodePage(), log};
  // The setup run needs no disk flush; the earlier setting returns when this function ends.
  DiskFlushScope no_flush(false);
  SystemVariables_Create(ctx, stream.template_path, stream.output_path, kPlayers);
  // ReadAll aborts when there is no output to read, so a setup run that produced none stops the
  // program here.
  stream.output_bytes = static_cast<std::int64_t>(ReadAll(stream.output_path).size());
  return stream;
}

// The first argument of the cases in this group is the numeric value of a LargeEncoding.
LargeEncoding EncodingOf(const benchmark::State& state) { return static_cast<LargeEncoding>(state.range(0)); }

// Times the whole file operation. StreamFolderFor has already made an output, so even the first
// iteration finds an earlier one at the path.
void Stream(benchmark::State& state) {
  const StreamFolder& stream = StreamFolderFor(EncodingOf(state));
  DiskFlushScope flush(state.range(1) != 0);
  CountingLog log;
  Context ctx{RealFileSystem(), SystemAnsiCodePage(), log};
  for (auto _ : state) {
    if (!SystemVariables_Create(ctx, stream.template_path, stream.output_path, kPlayers)) std::abort();
  }
  // Throughput is counted in template bytes in each case here, so that the stages can be compared
  // with the whole; the output's size is shown only as a counter.
  state.SetBytesProcessed(state.iterations() * stream.template_bytes);
  // Divides by a million and not by 1024 * 1024, so 100 MiB appears as about 104.9.
  state.counters["template_MB"] = static_cast<double>(stream.template_bytes) / 1e6;
  state.counters["output_MB"] = static_cast<double>(stream.output_bytes) / 1e6;
}

// The same template read and an output of the same size written, untouched in between.
void StreamFloor(benchmark::State& state) {
  const StreamFolder& stream = StreamFolderFor(EncodingOf(state));
  DiskFlushScope flush(state.range(1) != 0);
  FileSystem& fs = RealFileSystem();
  // Made before the loop, so filling this string is not timed. Its length is the size recorded in
  // the setup run, and its content does not matter to the write.
  const std::string output(static_cast<std::size_t>(stream.output_bytes), 'x');
  std::string bytes, reason;
  for (auto _ : state) {
    if (!fs.ReadFile(stream.template_path, &bytes, &reason)) std::abort();
    benchmark::DoNotOptimize(bytes.data());
    std::unique_ptr<OutputFile> file = fs.CreateOutput(stream.output_path, &reason);
    if (!file || !file->Write(output, &reason) || !file->Commit(&reason)) std::abort();
  }
  state.SetBytesProcessed(state.iterations() * stream.template_bytes);
}

// The stages one at a time, on the same template: read, decode, scan and encode. Each read fills
// new memory, as a file operation's read does.
void StreamRead(benchmark::State& state) {
  const StreamFolder& stream = StreamFolderFor(EncodingOf(state));
  for (auto _ : state) {
    std::string bytes, reason;
    if (!RealFileSystem().ReadFile(stream.template_path, &bytes, &reason)) std::abort();
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(state.iterations() * stream.template_bytes);
}

// Times decoding alone, on bytes read once before the loop.
void StreamDecode(benchmark::State& state) {
  const StreamFolder& stream = StreamFolderFor(EncodingOf(state));
  const std::string bytes = ReadAll(stream.template_path);
  for (auto _ : state) {
    state.PauseTiming();
    // Decode takes its input by move, so each iteration needs a fresh copy, made while the timer
    // is paused.
    std::string copy = bytes;
    state.ResumeTiming();
    const TemplateText text = TemplateText::Decode(std::move(copy), SystemAnsiCodePage());
    benchmark::DoNotOptimize(&text);
  }
  state.SetBytesProcessed(state.iterations() * stream.template_bytes);
}

std::vector<std::string_view> Markers() {
  std::vector<std::string_view> markers;
  // std::get throws when the rule holds another alternative. The markers keep the order of the
  // rules.
  for (const MarkerRule& rule : std::get<const BlockRules*>(kOutput.rule)->rules) markers.push_back(rule.marker);
  return markers;
}

// The stretches between the marker lines of text, as the file operation's scan finds them.
std::vector<Stretch> ScanForMarkers(const TemplateText& text, const std::vector<std::string_view>& markers,
                                    std::size_t* hits) {
  // Returning true marks the line as a marker line, which ends the stretch before it. The first
  // match returns, so a line that holds two markers adds only one hit.
  return text.ScanLines(markers, [&](std::size_t, std::string_view line) {
    for (std::string_view marker : markers) {
      if (ContainsMarker(line, marker)) {
        ++*hits;
        return true;
      }
    }
    return false;
  });
}

// The template is decoded before the loop, so only the search and the building of the stretch list
// are timed.
void StreamScan(benchmark::State& state) {
  const StreamFolder& stream = StreamFolderFor(EncodingOf(state));
  const TemplateText text = TemplateText::Decode(ReadAll(stream.template_path), SystemAnsiCodePage());
  const std::vector<std::string_view> markers = Markers();
  for (auto _ : state) {
    // Starts at zero in each iteration, because ScanForMarkers adds to the count it is given.
    std::size_t hits = 0;
    const std::vector<Stretch> stretches = ScanForMarkers(text, markers, &hits);
    benchmark::DoNotOptimize(stretches.data());
    benchmark::DoNotOptimize(hits);
  }
  state.SetBytesProcessed(state.iterations() * stream.template_bytes);
}

// The machine's files, except that outputs' bytes go nowhere, so that the encoding (or copying)
// of the lines is timed alone.
class DiscardingFileSystem final : public ForwardingFileSystem {
 public:
  DiscardingFileSystem() : ForwardingFileSystem(RealFileSystem()) {}
  // No stream is handed out, so the output that the setup run left at the path is not read through
  // this object.
  std::unique_ptr<InputStream> OpenEarlierOutput(const std::string&) override { return nullptr; }
  std::unique_ptr<OutputFile> CreateOutput(const std::string&, std::string*) override {
    return std::make_unique<Discarded>();
  }

 private:
  class Discarded final : public OutputFile {
   public:
    bool Write(std::string_view bytes, std::string*) override {
      // Keeps the compiler from dropping the work that produced these bytes, which nothing else
      // uses.
      benchmark::DoNotOptimize(bytes.data());
      return true;
    }
    bool Commit(std::string*) override { return true; }
  };
};

// Decodes and scans once, then times writing the stretches. Marker lines lie outside the stretches
// and no blocks are written in their place, so the time covers the template's ordinary lines
// alone.
void StreamEncode(benchmark::State& state) {
  const StreamFolder& stream = StreamFolderFor(EncodingOf(state));
  const TemplateText text = TemplateText::Decode(ReadAll(stream.template_path), SystemAnsiCodePage());
  std::size_t hits = 0;
  const std::vector<Stretch> stretches = ScanForMarkers(text, Markers(), &hits);
  DiscardingFileSystem nowhere;
  for (auto _ : state) {
    // A new writer for each iteration, since Commit finishes the output; making it and destroying
    // it are part of the time.
    OutputWriter writer(nowhere, stream.output_path, SystemAnsiCodePage());
    for (const Stretch& stretch : stretches) writer.WriteStretch(text, stretch, [](std::size_t, std::size_t) {});
    writer.Commit();
  }
  state.SetBytesProcessed(state.iterations() * stream.template_bytes);
}

// The library's arguments are integers, so the enum values are converted here. They appear in the
// case names as "encoding:0" to "encoding:2", by which SummaryReporter in main.cc finds the times.
constexpr int kAnsi = static_cast<int>(LargeEncoding::kAnsi);
constexpr int kUtf8 = static_cast<int>(LargeEncoding::kUtf8Bom);
constexpr int kUtf16 = static_cast<int>(LargeEncoding::kUtf16LeBom);

// Three encodings with the flush off and on give six cases. They are measured in real time because
// CPU time leaves out the waiting for the disk.
BENCHMARK(Stream)->ArgNames({"encoding", "flush"})->ArgsProduct({{kAnsi, kUtf8, kUtf16}, {0, 1}})
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(StreamFloor)->ArgNames({"encoding", "flush"})->ArgsProduct({{kAnsi, kUtf8, kUtf16}, {0, 1}})
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(StreamRead)->ArgNames({"encoding"})->Arg(kAnsi)->Arg(kUtf16)->Unit(benchmark::kMillisecond);
BENCHMARK(StreamDecode)->ArgNames({"encoding"})->Arg(kAnsi)->Arg(kUtf8)->Arg(kUtf16)->Unit(benchmark::kMillisecond);
BENCHMARK(StreamScan)->ArgNames({"encoding"})->Arg(kAnsi)->Arg(kUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(StreamEncode)->ArgNames({"encoding"})->Arg(kAnsi)->Arg(kUtf8)->Arg(kUtf16)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace mirelund::bench
