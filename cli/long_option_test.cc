#include "cli/long_option.h"

#include <gtest/gtest.h>

#include <string>

namespace mirelund {
namespace {

TEST(LongOptionTest, ExactNamesAndUnambiguousPrefixesMatch) {
  constexpr std::string_view kNames[] = {"check", "check-all", "diff", "debug", "strict"};
  struct Case {
    std::string_view written;
    std::optional<std::size_t> index;
    std::vector<std::string_view> candidates;
  } cases[] = {
      {"check", 0, {}},                      // exact, though also a prefix of check-all
      {"check-", 1, {}},
      {"che", std::nullopt, {"check", "check-all"}},
      {"d", std::nullopt, {"diff", "debug"}},
      {"di", 2, {}},
      {"s", 4, {}},
      {"strictly", std::nullopt, {}},        // longer than every name
      {"x", std::nullopt, {}},
      {"", std::nullopt, {}},
      {"Check", std::nullopt, {}},           // letter case counts
  };
  for (const Case& c : cases) {
    const LongOptionMatch match = MatchLongOption(kNames, c.written);
    EXPECT_EQ(match.index, c.index) << c.written;
    EXPECT_EQ(match.candidates, c.candidates) << c.written;
  }
}

}  // namespace
}  // namespace mirelund
