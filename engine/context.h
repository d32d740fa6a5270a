#ifndef MIRELUND_ENGINE_CONTEXT_H_
#define MIRELUND_ENGINE_CONTEXT_H_

#include <string>

#include "engine/code_page.h"
#include "engine/platform/file_system.h"

namespace mirelund {

// Where a run writes its log: one line of UTF-8 text at a time.
class LogSink {
 public:
  virtual ~LogSink() = default;
  // Removes every line.
  virtual void Clear() = 0;
  // Appends one line.
  virtual void Log(const std::string& Msg) = 0;
};

// What every output operation works with: the files, the ANSI code page and the log.
struct Context {
  FileSystem& fs;
  const CodePage& ansi;
  LogSink& log;
};

}  // namespace mirelund

#endif  // MIRELUND_ENGINE_CONTEXT_H_
