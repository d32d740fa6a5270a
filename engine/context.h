#ifndef MIRELUND_ENGINE_CONTEXT_H_
#define MIRELUND_ENGINE_CONTEXT_H_

#include <cstddef>
#include <string>

#include "engine/code_page.h"
#include "engine/platform/file_system.h"

namespace mirelund {

// Where a run writes its log: one line of UTF-8 text at a time. A sink may throw to end the run
// (say, when its lines cannot be shown): the exception leaves the run as an error that ends it
// does, the outputs written before it stay and no further output is attempted.
class LogSink {
 public:
  virtual ~LogSink() = default;
  // Removes every line.
  virtual void Clear() = 0;
  // Appends one line.
  virtual void Log(const std::string& Msg) = 0;
  // Told about every 100 ms while the run waits for another run in folder, first before it waits.
  // Returns false to give the run up: it then ends having written nothing. The default waits on.
  virtual bool Waiting(const std::string& /*folder*/) { return true; }
  // Told once per file when a step has waited about half a second for the file at path, which
  // another program holds; the step goes on trying for a while. The default tells no one.
  virtual void WaitingForFile(const std::string& /*path*/) {}
  // Told when writing the output at output removed backup, a copy of its earlier bytes that a run
  // stopped by force had left. The default tells no one.
  virtual void StaleBackupRemoved(const std::string& /*output*/, const std::string& /*backup*/) {}
};

// Where a run reports template lines that lost characters to the output's code page.
class LossReport {
 public:
  virtual ~LossReport() = default;
  // count characters of line index (from 0) of the template at template_path were written as "?".
  virtual void CharactersReplaced(const std::string& template_path, std::size_t index, std::size_t count) = 0;
};

// What every output operation works with: the files, the ANSI code page, the log, and where
// lost characters are reported (nowhere when null).
struct Context {
  FileSystem& fs;
  const CodePage& ansi;
  LogSink& log;
  LossReport* losses = nullptr;
};

}  // namespace mirelund

#endif  // MIRELUND_ENGINE_CONTEXT_H_
