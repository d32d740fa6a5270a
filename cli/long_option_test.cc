/*
 * Runs a table of written names through the matcher and, where no index results, through the
 * message builder as well.
 */
#include "cli/long_option.h"

#include <gtest/gtest.h>

#include <string>

namespace mirelund {
namespace {

TEST(LongOptionTest, ExactNamesAndUnambiguousPrefixesMatchAndTheRestAreNamed) {
  // "check" is itself a prefix of "check-all", "diff" and "debug" part ways after "d", and only
  // "strict" begins with "s", so one list serves the exact, ambiguous and unique cases.
  constexpr std::string_view kNames[] = {"check", "check-all", "diff", "debug", "strict"};
  struct Case {
    std::string_view written;
    std::optional<std::size_t> index;
    std::vector<std::string_view> candidates;
    std::string problem;  // when no index
  } cases[] = {
      {"check", 0, {}, ""},  // exact, though also a prefix of check-all
      {"check-", 1, {}, ""},
      {"che", std::nullopt, {"check", "check-all"},
       "option \"--che\" is ambiguous; possibilities: \"--check\" \"--check-all\""},
      {"d", std::nullopt, {"diff", "debug"}, "option \"--d\" is ambiguous; possibilities: \"--diff\" \"--debug\""},
      {"di", 2, {}, ""},
      {"s", 4, {}, ""},
      {"strictly", std::nullopt, {}, "unknown option \"--strictly\""},  // longer than every name
      {"x", std::nullopt, {}, "unknown option \"--x\""},
      {"", std::nullopt, {}, "unknown option \"--\""},
      {"Check", std::nullopt, {}, "unknown option \"--Check\""},  // letter case counts
  };
  for (const Case& c : cases) {
    const LongOptionMatch match = MatchLongOption(kNames, c.written);
    EXPECT_EQ(match.index, c.index) << c.written;
    // A match must come back without candidates, even for "di", where "diff" was collected on the
    // way.
    EXPECT_EQ(match.candidates, c.candidates) << c.written;
    if (!match.index) {
      // The matcher takes the name without its dashes, the message with them.
      EXPECT_EQ(UnmatchedLongOption("--" + std::string(c.written), match), c.problem) << c.written;
    }
  }
}

}  // namespace
}  // namespace mirelund
