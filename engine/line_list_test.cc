#include "engine/line_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mirelund {
namespace {

std::vector<std::string> Copied(const LineList& lines) { return std::vector<std::string>(lines.begin(), lines.end()); }

// The buffer grows past whatever was reserved and moves: every line keeps its characters and its
// length, empty lines included, at the start, in the middle and as the very last line.
TEST(LineListTest, KeepsEveryLineAcrossGrowthOfItsBuffer) {
  struct Case {
    const char* name;
    std::size_t reserved_lines, reserved_chars;
  } cases[] = {{"nothing reserved", 0, 0}, {"too little reserved", 3, 5}, {"exactly reserved", 0, 0}};
  std::vector<std::string> expected = {""};
  for (int i = 0; i < 3000; ++i)
    expected.push_back(i % 7 == 3 ? std::string() : std::string(1 + i % 97, char('a' + i % 26)));
  expected.push_back("");
  std::size_t chars = 0;
  for (const std::string& line : expected) chars += line.size();
  cases[2].reserved_lines = expected.size();
  cases[2].reserved_chars = chars;
  for (const Case& c : cases) {
    LineList lines;
    lines.reserve(c.reserved_lines, c.reserved_chars);
    for (const std::string& line : expected) lines.push_back(line);
    ASSERT_EQ(lines.size(), expected.size()) << c.name;
    EXPECT_EQ(Copied(lines), expected) << c.name;
    EXPECT_EQ(lines[0], "") << c.name;
    EXPECT_EQ(lines.back(), "") << c.name;
    EXPECT_EQ(lines[expected.size() - 2], expected[expected.size() - 2]) << c.name;
  }
}

// Characters written through what Append returns land in that line only, also when the line is
// empty or the last one.
TEST(LineListTest, AppendedCharactersAreWrittenInPlace) {
  LineList lines = {"first", ""};
  std::span<char> third = lines.Append("xyz");
  ASSERT_EQ(third.size(), 3u);
  third[0] = 'X';
  third[2] = 'Z';
  EXPECT_TRUE(lines.Append("").empty());
  std::span<char> last = lines.Append("end");
  last[2] = 'D';
  EXPECT_EQ(Copied(lines), (std::vector<std::string>{"first", "", "XyZ", "", "enD"}));
}

// Lists are equal line for line: the same characters cut into other lines differ.
TEST(LineListTest, EqualOnlyLineForLine) {
  EXPECT_EQ(LineList({"ab", "c"}), LineList({"ab", "c"}));
  EXPECT_NE(LineList({"ab", "c"}), LineList({"a", "bc"}));
  EXPECT_NE(LineList({"abc"}), LineList({"abc", ""}));
  EXPECT_EQ(LineList(), LineList({}));
  EXPECT_TRUE(LineList().empty());
}

}  // namespace
}  // namespace mirelund
