// A run whose log has 300,000 lines, through the Qt window and through a log like the command's.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/qt/Frm_MainVCL.h"
#include "blocks/outputs.h"

namespace {

constexpr int kLogLines = 300'000;

// A folder whose QV device description template has the placeholder on every line, so that a
// run logs one line for each.
QString LongLogFolder() {
  static QTemporaryDir dir;
  static bool written = false;
  if (!written) {
    QByteArray bytes;
    for (int i = 0; i < kLogLines; ++i) bytes += "<players>%PLAYER_COUNT%</players>\r\n";
    QFile file(dir.filePath("Template_0_DeviceDescription_QV.xml"));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) std::abort();
    written = true;
  }
  return dir.path();
}

// The command's log: every line written to standard output, here /dev/null.
class StreamLog : public mirelund::LogSink {
 public:
  StreamLog() : out_(std::fopen("/dev/null", "w")) {}
  ~StreamLog() override { std::fclose(out_); }
  void Clear() override {}
  void Log(const std::string& Msg) override {
    std::fwrite(Msg.data(), 1, Msg.size(), out_);
    std::fputc('\n', out_);
    ++lines;
  }
  long lines = 0;

 private:
  std::FILE* out_;
};

void CommandLog(benchmark::State& state) {
  const std::string folder = LongLogFolder().toStdString();
  StreamLog log;
  mirelund::Context ctx{mirelund::RealFileSystem(), mirelund::SystemAnsiCodePage(), log};
  for (auto _ : state) mirelund::GenerateOutputs(ctx, folder, [] { return 9; });
  state.counters["log_lines"] = static_cast<double>(log.lines) / static_cast<double>(state.iterations());
}
BENCHMARK(CommandLog)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same run started by Generate, until the window has shown its log.
void WindowLog(benchmark::State& state) {
  TfrmMain form;
  form.txtFolder->setText(LongLogFolder());
  form.show();
  QApplication::processEvents();
  for (auto _ : state) {
    form.btnGenerateClick();
    QApplication::processEvents();
  }
  state.counters["log_lines"] = form.memoLog->lineCount();
}
BENCHMARK(WindowLog)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
