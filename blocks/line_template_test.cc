#include "blocks/line_template.h"

#include <gtest/gtest.h>

#include <string>

namespace mirelund {
namespace {

// Each line filled on its own by plain substitution.
LineList FilledOneByOne(std::span<const std::string_view> line_templates, int player_count) {
  LineList block;
  for (int x = 0; x < player_count; ++x) {
    for (std::string_view line : line_templates) {
      block.push_back(FillIn(FillIn(line, "x", std::to_string(x)), "n", std::to_string(x + 1)));
    }
  }
  return block;
}

// The lines are laid out again where the index or the number gains a digit (index 9 and number
// 10, index 10, index 99 and number 100) and otherwise get new digits over the old: every count
// up to past those places, with placeholders at either end, side by side, repeated, and
// braces that are no placeholder.
TEST(LineTemplateTest, EveryPlayerGetsItsOwnDigitsAcrossEveryChangeOfWidth) {
  constexpr std::string_view kTemplates[] = {
      "{x}", "{n}", "", "plain", "{x}{n}{x}", "a{n}b{x}c{n}", "{x", "{y}", "{{x}}", "x}{n", "{n}{n}{n}{n} {x} end {n}",
  };
  for (int count : {0, 1, 2, 9, 10, 11, 99, 100, 101}) {
    LineList block = {"kept"};
    AppendPerPlayer(kTemplates, count, &block);
    LineList expected = {"kept"};
    for (std::string_view line : FilledOneByOne(kTemplates, count)) expected.push_back(line);
    ASSERT_EQ(block, expected) << count << " players";
  }
}

}  // namespace
}  // namespace mirelund
