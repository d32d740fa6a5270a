/*
 * Tests the title rule and the conversion of exceptions to text without opening a box. A simple
 * lowering function and a recording lambda take the place of the system's services, and the error
 * cases also run through the engine's own error helpers.
 */
#include "app/error_box.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "engine/errors.h"

namespace mirelund {
namespace {

// Changes only A to Z, which keeps the expected titles independent of any locale.
std::u16string AsciiLower(std::u16string_view text) {
  std::u16string lowered(text);
  for (char16_t& c : lowered) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return lowered;
}

// The separators decide where the folder ends: with both slashes given, the last of either kind
// counts, while with "/" alone "a\B" is one name and becomes "a\b". The folder is removed before
// the period is sought, so "/x.y/Tool" still gives "Tool".
TEST(ErrorBoxTest, TitleIsTheExecutablesNameCutAtItsFirstPeriodAndLowered) {
  struct Case {
    const char* name;
    std::u16string path;
    std::u16string separators;
    std::u16string title;
  } cases[] = {
      {"plain name", u"/usr/bin/mirelund", u"/", u"mirelund"},
      {"first capital kept, rest lowered", u"/opt/MIRELUND", u"/", u"Mirelund"},
      {"cut at the first period", u"C:\\Tools\\Mirelund.Window.exe", u"\\/", u"Mirelund"},
      {"either separator on Windows", u"C:\\Tools/sub\\MIRELUND.EXE", u"\\/", u"Mirelund"},
      {"relative", u"build/Error_Box_Tests", u"/", u"Error_box_tests"},
      {"no folder", u"Tool.exe", u"\\/", u"Tool"},
      {"single character", u"/x/Q", u"/", u"Q"},
      {"period first", u"/x/.hidden", u"/", u""},
      {"period in the folder only", u"/x.y/Tool", u"/", u"Tool"},
      {"backslash is a name character on Linux", u"/x/a\\B", u"/", u"a\\b"},
  };
  for (const Case& c : cases) EXPECT_EQ(ApplicationTitle(c.path, c.separators, AsciiLower), c.title) << c.name;
}

// The period rule adds a period to "Stream write error" but leaves "Done." and "a," as they are.
// The last two rows cover a thrown int, which has no text of its own, and an action that throws
// nothing.
TEST(ErrorBoxTest, EscapingErrorsAreShownWithThePeriodRule) {
  struct Case {
    const char* name;
    std::function<void()> action;
    const char* text;  // nullptr: nothing shown
  } cases[] = {
      {"generation error", [] { throw GenerationError("Stream write error"); }, "Stream write error."},
      {"file error ends in its reason", [] { ThrowCannotCreate("C:\\d\\x.xml", TrimReason("Access is denied.\r\n")); },
       "Cannot create file \"C:\\d\\x.xml\". Access is denied."},
      {"ends in a period", [] { throw GenerationError("Done."); }, "Done."},
      {"ends in a comma", [] { throw GenerationError("a,"); }, "a,"},
      {"any standard exception", [] { throw std::out_of_range("index out of range"); }, "index out of range."},
      {"not an exception", [] { throw 42; }, "Unknown exception."},
      {"no error", [] {}, nullptr},
  };
  for (const Case& c : cases) {
    // Counts the calls, so showing an error twice fails as well as not showing it.
    int shown = 0;
    std::string text;
    ShowEscapingErrors(c.action, [&](const std::string& t) {
      ++shown;
      text = t;
    });
    EXPECT_EQ(shown, c.text != nullptr ? 1 : 0) << c.name;
    // A null text has nothing to compare and must not reach the string comparison.
    if (c.text != nullptr) {
      EXPECT_EQ(text, c.text) << c.name;
    }
  }
}

// Needs no expectation: an exception escaping the noexcept function would terminate the test
// program, so returning at all is the pass.
TEST(ErrorBoxTest, AFailingDisplayDoesNotEscape) {
  ShowEscapingErrors([] { throw GenerationError("x"); }, [](const std::string&) { throw std::bad_alloc(); });
}

}  // namespace
}  // namespace mirelund
