/*
 * Checks the count box's text and key rules with tables of named cases, one table per function.
 * The expected values rest on a player range of 1 to 100. Each expectation prints its row's name,
 * so a failure shows which case broke, and the loop goes on to the remaining rows.
 */
#include "app/count_box.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace mirelund {
namespace {

// Most rows expecting 1 hold text that must be rejected, as 1 is the minimum that CountValue falls
// back to. The four rows around the 32-bit limits pin both ends: the limit itself is read, one
// step beyond it is not.
TEST(CountBoxTest, ReadsWholeSigned32BitDecimals) {
  struct Case {
    const char* name;
    std::u16string text;
    int value;
  } cases[] = {
      {"plain", u"42", 42},
      {"leading blanks", u"   42", 42},
      {"trailing blank", u"42 ", 1},
      {"plus sign", u"+7", 7},
      {"minus sign", u"-3", -3},
      {"blank after sign", u"- 3", 1},
      {"two signs", u"+-3", 1},
      {"sign alone", u"-", 1},
      {"empty", u"", 1},
      {"blanks only", u"  ", 1},
      {"leading tab", u"\t5", 1},
      {"leading zeros", u"007", 7},
      {"zero", u"0", 0},
      {"decimal point", u"1.5", 1},
      {"decimal comma", u"1,5", 1},
      {"hexadecimal", u"0x10", 1},
      {"letters", u"abc", 1},
      {"non-ASCII digit", u"\u0663", 1},
      {"full-width digit", u"\uff15", 1},
      {"largest", u"2147483647", std::numeric_limits<int>::max()},
      {"above largest", u"2147483648", 1},
      {"smallest", u"-2147483648", std::numeric_limits<int>::min()},
      {"below smallest", u"-2147483649", 1},
      {"many digits", u"99999999999999999999", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(CountValue(c.text), c.value) << c.name;
  // With a fallback outside the player range, this shows that ReadInteger returns the caller's
  // value unclamped.
  EXPECT_EQ(ReadInteger(u"x", -7), -7);
}

// The rows fix the order of read, step, clamp. From "250" one step down gives 249 and then 100;
// clamping first would give 99. From "0" one step up gives 1, where clamping first would give 2.
TEST(CountBoxTest, StepsFromTheValueReadAndNeverLeavesTheRange) {
  struct Case {
    const char* name;
    std::u16string text;
    int steps;
    // The whole text of the box afterwards, so "007" must come back as "8" without its zeros.
    std::u16string stepped;
  } cases[] = {
      {"up", u"9", 1, u"10"},
      {"down", u"9", -1, u"8"},
      {"up at 100", u"100", 1, u"100"},
      {"down at 1", u"1", -1, u"1"},
      {"up from garbage", u"x", 1, u"2"},
      {"down from garbage", u"x", -1, u"1"},
      {"up from empty", u"", 1, u"2"},
      {"down from 250", u"250", -1, u"100"},
      {"up from 0", u"0", 1, u"1"},
      {"up from -3", u"-3", 1, u"1"},
      {"leading zeros dropped", u"007", 1, u"8"},
      {"up from largest", u"2147483647", 1, u"100"},
      {"down from smallest", u"-2147483648", -1, u"1"},
  };
  for (const Case& c : cases) EXPECT_EQ(SteppedText(c.text, c.steps), c.stepped) << c.name;
}

// Only the first four rows change the text. "2147483648" is kept although it looks too large: it
// is not readable as 32 bits, so it counts as 1, which is in range. The last two rows repeat "250"
// to show that the kind of focus loss alone can prevent the change.
TEST(CountBoxTest, LeavingSetsTheValueOnlyWhenClampingChangesIt) {
  struct Case {
    const char* name;
    std::u16string text;
    FocusLoss loss;
    // No value means the text is left alone, which the comparison tells apart from setting an
    // empty text.
    std::optional<std::u16string> set;
  } cases[] = {
      {"0", u"0", FocusLoss::kToControl, u"1"},
      {"250", u"250", FocusLoss::kToControl, u"100"},
      {"-3", u"-3", FocusLoss::kToControl, u"1"},
      {"1000 with blanks", u"  1000", FocusLoss::kToControl, u"100"},
      {"in range keeps its text", u"050", FocusLoss::kToControl, std::nullopt},
      {"limits kept", u"100", FocusLoss::kToControl, std::nullopt},
      {"empty kept", u"", FocusLoss::kToControl, std::nullopt},
      {"garbage kept", u"x y", FocusLoss::kToControl, std::nullopt},
      {"out of 32 bits kept", u"2147483648", FocusLoss::kToControl, std::nullopt},
      {"another window", u"250", FocusLoss::kWindowLeft, std::nullopt},
      {"popup menu", u"250", FocusLoss::kPopupMenu, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(TextOnLeaving(c.text, c.loss), c.set) << c.name;
}

// The separator is part of each case, since the same point or comma passes or fails depending on
// it. DEL is refused because its code, 127, lies above the controls below 32. In the last row NUL
// passes as such a control, not as a separator.
TEST(CountBoxTest, AcceptsDigitsSignsTheSeparatorAndControlsButEnter) {
  struct Case {
    const char* name;
    char16_t c;
    char16_t separator;
    bool accepted;
  } cases[] = {
      {"0", u'0', u'.', true},
      {"9", u'9', u'.', true},
      {"plus", u'+', u'.', true},
      {"minus", u'-', u'.', true},
      {"point where it separates", u'.', u'.', true},
      {"comma where the point separates", u',', u'.', false},
      {"comma where it separates", u',', u',', true},
      {"point where the comma separates", u'.', u',', false},
      {"backspace", u'\b', u'.', true},
      {"Ctrl+V", u'\x16', u'.', true},
      {"Ctrl+Enter's line feed", u'\n', u'.', true},
      {"escape", u'\x1b', u'.', true},
      {"Enter", u'\r', u'.', false},
      {"blank", u' ', u'.', false},
      {"letter", u'a', u'.', false},
      {"DEL", u'\x7f', u'.', false},
      {"Arabic-Indic digit", u'\u0663', u'.', false},
      {"no separator", u'\0', u'\0', true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsAcceptedCharacter(c.c, c.separator), c.accepted) << c.name;
}

}  // namespace
}  // namespace mirelund
