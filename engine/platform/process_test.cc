/*
 * Checks, outside Windows, how PrepareProcessForWriting leaves the dispositions of four signals.
 * Each case forks a child, because dispositions belong to the whole process and a change made in
 * the test itself would outlast it. The child sets the starting state, makes the call and returns
 * the disposition as text, which the parent compares.
 */
#include "engine/platform/process.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>

#include <string>

#include "engine/testing/child_process.h"

namespace mirelund {
namespace {

// How the process treats signal_number now.
std::string Disposition(int signal_number) {
  struct sigaction action {};
  // A null new action makes sigaction read the current one without changing it.
  if (sigaction(signal_number, nullptr, &action) != 0) return "unknown";
  if (action.sa_handler == SIG_IGN) return "ignored";
  if (action.sa_handler == SIG_DFL) return "as by default";
  return "handled";
}

TEST(PrepareProcessForWritingTest, ASignalIgnoredWhenTheProcessStartedStaysIgnored) {
  struct Case {
    const char* name;
    int signal_number;
    bool ignored_at_start;
    const char* after;
  } cases[] = {
      {"hang-up under nohup or trap '' HUP", SIGHUP, true, "ignored"},
      {"interrupt in a background job of a shell without job control", SIGINT, true, "ignored"},
      {"termination ignored by the parent", SIGTERM, true, "ignored"},
      {"hang-up", SIGHUP, false, "handled"},
      {"interrupt", SIGINT, false, "handled"},
      {"termination", SIGTERM, false, "handled"},
      {"a file-size limit is a write failure", SIGXFSZ, false, "ignored"},
  };
  for (const Case& c : cases) {
    const testing::ChildResult child = testing::InChild([&] {
      // Set in both cases, since a forked child inherits whatever dispositions the test runner
      // has.
      signal(c.signal_number, c.ignored_at_start ? SIG_IGN : SIG_DFL);
      PrepareProcessForWriting();
      return Disposition(c.signal_number);
    });
    ASSERT_EQ(child.failure, "") << c.name;
    EXPECT_EQ(child.Ended(), "exit 0") << c.name;
    EXPECT_EQ(child.report, c.after) << c.name;
  }
}

}  // namespace
}  // namespace mirelund
#endif  // _WIN32
