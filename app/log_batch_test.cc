/*
 * Drives a batch as a window does, taking the text at once when Add returns true, and records each
 * edit a view would get. One test runs a table of step sequences; the other two cover a run ended
 * by an exception and lines taken while a run is still going. A recorded "+" stands for the line
 * break the view puts before a text that is not the first.
 */
#include "app/log_batch.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace mirelund {
namespace {

// One step on a batch: "run" starts a run, "end" ends it, "clear" empties the view, any other
// text is a logged line.
TEST(LogBatchTest, LinesInTextOut) {
  // Two empty lines in one run give "\n": the break goes between lines, and none follows the last.
  struct Case {
    const char* name;
    std::vector<std::string> steps;
    std::vector<std::string> shown;  // each edit's text, "+" in front when it goes after a line break
  } cases[] = {
      {"between runs each line at once", {"a", "b"}, {"a", "+b"}},
      {"a run in one edit", {"run", "a", "b", "c", "end"}, {"a\nb\nc"}},
      {"a run without lines shows nothing", {"run", "end"}, {}},
      {"a run after a run", {"run", "a", "end", "run", "b", "c", "end"}, {"a", "+b\nc"}},
      {"a run after clearing starts afresh", {"run", "a", "end", "clear", "run", "b", "end"}, {"a", "b"}},
      {"clearing drops what a run kept", {"run", "a", "clear", "b", "end"}, {"b"}},
      {"an empty first line is a line", {"run", "", "end", "run", "x", "end"}, {"", "+x"}},
      {"empty lines inside", {"run", "", "", "end"}, {"\n"}},
      {"a line between runs after a run", {"run", "a", "end", "b"}, {"a", "+b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogBatch batch("\n");
    std::vector<std::string> shown;
    const auto show = [&](const LogText& t) { shown.push_back((t.first ? "" : "+") + t.text); };
    // Declared after batch, which it refers to, so that it is destroyed first.
    std::unique_ptr<LogBatch::Run> run;
    for (const std::string& step : c.steps) {
      if (step == "run") {
        // Each case ends its run before it starts the next: the old Run would be destroyed after
        // the new one began and would clear in_run_.
        run = std::make_unique<LogBatch::Run>(batch, show);
      } else if (step == "end") {
        // Destroying the Run ends it and passes the kept lines to show.
        run.reset();
      } else if (step == "clear") {
        batch.Clear();
      } else if (batch.Add(step)) {
        show(batch.Take());
      }
    }
    EXPECT_EQ(shown, c.shown);
  }
}

TEST(LogBatchTest, AnErrorEndingTheRunStillShowsItsLines) {
  LogBatch batch("\r\n");
  std::string shown;
  try {
    LogBatch::Run run(batch, [&](const LogText& t) { shown = t.text; });
    batch.Add("Working in folder: x");
    batch.Add("Added player count of 9 to DeviceDescription at 1");
    // Unwinding destroys run before the handler is entered, so shown is already filled after the
    // try block.
    throw 1;
  } catch (int) {
  }
  EXPECT_EQ(shown, "Working in folder: x\r\nAdded player count of 9 to DeviceDescription at 1");
  // True here means that the destructor ended the run although an exception was on its way.
  EXPECT_TRUE(batch.Add("after"));
}

TEST(LogBatchTest, LinesTakenDuringARunAreFollowedByTheRest) {
  LogBatch batch("\n");
  std::vector<std::string> shown;
  {
    LogBatch::Run run(batch, [&](const LogText& t) { shown.push_back((t.first ? "" : "+") + t.text); });
    EXPECT_FALSE(batch.holds_lines());
    batch.Add("a");
    EXPECT_TRUE(batch.holds_lines());
    const LogText early = batch.Take();  // shown while the run waits
    shown.push_back(early.text);
    EXPECT_FALSE(batch.holds_lines());
    batch.Add("b");
  }
  // The "b" comes as "+b" because Take counted "a" as shown, whoever called it.
  EXPECT_EQ(shown, (std::vector<std::string>{"a", "+b"}));
}

}  // namespace
}  // namespace mirelund
