/*
 * Checks the error texts and the test for memory failures, mostly with literal inputs and results.
 * MessageOf turns a throwing call into its message, so that the two throwing functions can be
 * compared like the ones that return text.
 */
#include "engine/errors.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

namespace mirelund {
namespace {

// The rule goes by character code and not by punctuation: a comma (44) stays as it is, while a
// slash (47) gets a period.
TEST(ErrorsTest, DisplayTextAppendsAPeriodAfterCharactersAboveIt) {
  struct Case {
    const char* name;
    std::string message;
    std::string shown;
  } cases[] = {
      {"letter", "Stream write error", "Stream write error."},
      {"period", "Done.", "Done."},
      {"quote is below the period", "Cannot \"x\"", "Cannot \"x\""},
      {"comma is below the period", "a,", "a,"},
      {"slash is above", "a/", "a/."},
      {"non-ascii last character", "caf\xC3\xA9", "caf\xC3\xA9."},
      {"empty", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(DisplayText(c.message), c.shown) << c.name;
}

TEST(ErrorsTest, ReasonsLoseTrailingBlanksBreaksAndPeriods) {
  EXPECT_EQ(TrimReason("Permission denied"), "Permission denied");
  // The trailing characters go in whatever order they stand: line feed, carriage return, blank,
  // then the period.
  EXPECT_EQ(TrimReason("Access is denied. \r\n"), "Access is denied");
  EXPECT_EQ(TrimReason("Sharing violation..."), "Sharing violation");
}

// The message of the GenerationError that throw_it raises, or "nothing thrown".
template <class Throw>
std::string MessageOf(Throw throw_it) {
  // An exception of another type is not caught here and fails the test that called.
  try {
    throw_it();
  } catch (const GenerationError& e) {
    return e.what();
  }
  return "nothing thrown";
}

TEST(ErrorsTest, FileMessagesNameThePathAndTheReason) {
  EXPECT_EQ(MessageOf([] { ThrowCannotOpen("/d/Template_x.xml", "Permission denied"); }),
            "Cannot open file \"/d/Template_x.xml\". Permission denied");
  EXPECT_EQ(MessageOf([] { ThrowCannotCreate("/d/x.xml", "Is a directory"); }),
            "Cannot create file \"/d/x.xml\". Is a directory");
}

TEST(ErrorsTest, MemoryRunningOutIsEitherOfItsTwoErrors) {
  EXPECT_TRUE(IsMemoryFailure(std::bad_alloc()));
  // This type derives from std::bad_alloc, so it must count as well.
  EXPECT_TRUE(IsMemoryFailure(std::bad_array_new_length()));
  EXPECT_TRUE(IsMemoryFailure(std::length_error("basic_string::_M_create")));
  EXPECT_FALSE(IsMemoryFailure(GenerationError(kStreamWriteErrorMessage)));
  // std::out_of_range shares the base std::logic_error with std::length_error, so this fails if
  // the check is widened to that base.
  EXPECT_FALSE(IsMemoryFailure(std::out_of_range("vector::at")));
}

}  // namespace
}  // namespace mirelund
