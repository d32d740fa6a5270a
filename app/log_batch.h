#ifndef MIRELUND_APP_LOG_BATCH_H_
#define MIRELUND_APP_LOG_BATCH_H_

#include <functional>
#include <string>
#include <string_view>

namespace mirelund {

// Lines for a log view, joined: the view appends them as its new last lines. first: no line has
// been shown since the view was cleared, so an empty view takes the text as it is; otherwise the
// text goes after a line break.
struct LogText {
  std::string text;
  bool first;
};

// The lines a run logs on their way to a window's log view (UTF-8). While a run lasts they are kept
// and reach the view in one edit when it ends, also when an error ends it; between runs a line goes
// to the view at once.
class LogBatch {
 public:
  // line_break joins the lines: the view's own.
  explicit LogBatch(std::string_view line_break) : line_break_(line_break) {}

  // The view was emptied: what it has shown and what was kept are gone.
  void Clear();

  // Keeps line; true when it is to be shown now (no run is in progress): then Take it.
  bool Add(std::string_view line);

  // The kept lines, joined; the batch is then empty.
  LogText Take();

  // True while lines are kept.
  bool holds_lines() const { return kept_lines_ > 0; }

  // Keeps the lines logged while it lives; when it ends, show gets them, unless there are none.
  class Run {
   public:
    Run(LogBatch& batch, std::function<void(const LogText&)> show);
    ~Run();
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

   private:
    LogBatch& batch_;
    std::function<void(const LogText&)> show_;
  };

 private:
  std::string line_break_;
  std::string kept_;
  int kept_lines_ = 0;
  int shown_lines_ = 0;
  bool in_run_ = false;
};

}  // namespace mirelund

#endif  // MIRELUND_APP_LOG_BATCH_H_
