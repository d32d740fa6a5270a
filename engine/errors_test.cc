#include "engine/errors.h"

#include <gtest/gtest.h>

namespace mirelund {
namespace {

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
  EXPECT_EQ(TrimReason("Access is denied. \r\n"), "Access is denied");
  EXPECT_EQ(TrimReason("Sharing violation..."), "Sharing violation");
}

TEST(ErrorsTest, FileMessagesNameThePathAndTheReason) {
  try {
    ThrowCannotOpen("/d/Template_x.xml", "Permission denied");
  } catch (const GenerationError& e) {
    EXPECT_STREQ(e.what(), "Cannot open file \"/d/Template_x.xml\". Permission denied");
  }
  try {
    ThrowCannotCreate("/d/x.xml", "Is a directory");
  } catch (const GenerationError& e) {
    EXPECT_STREQ(e.what(), "Cannot create file \"/d/x.xml\". Is a directory");
  }
}

}  // namespace
}  // namespace mirelund
