/*
 * Checks the trimming of folder texts and the joining of paths, with expected values built from
 * the platform's own delimiter so that the same cases serve POSIX and Windows.
 */
#include "engine/paths.h"

#include <gtest/gtest.h>

#include <string>

namespace mirelund {
namespace {

// A string, not a char: adding a char to a literal such as "drv" would move a pointer instead of
// joining text.
const std::string kDelimiter(1, kPathDelimiter);

TEST(FolderFromTextTest, TrimsControlsAndBlanksAndAppendsOneDelimiter) {
  // The no-break space is the bytes C2 A0, both above 32, so it survives trimming. Its literal is
  // split before "drv" because the "d" would otherwise be read as another hex digit.
  struct Case {
    const char* name;
    std::string text;
    std::string folder;
  } cases[] = {
      {"plain", "drv", "drv" + kDelimiter},
      {"surrounding blanks", "  drv  ", "drv" + kDelimiter},
      {"tabs and line breaks", "\tdrv\r\n", "drv" + kDelimiter},
      {"already ends with the delimiter", "drv" + kDelimiter, "drv" + kDelimiter},
      {"blank after the delimiter", "drv" + kDelimiter + " ", "drv" + kDelimiter},
      {"empty", "", kDelimiter},
      {"all blank", " \t ", kDelimiter},
      {"no-break space stays", "\xC2\xA0" "drv\xC2\xA0", "\xC2\xA0" "drv\xC2\xA0" + kDelimiter},
      {"inner blanks stay", "my drv", "my drv" + kDelimiter},
#ifdef _WIN32
      {"slash is not the delimiter", "drv/", "drv/\\"},
#else
      {"backslash is not the delimiter", "drv\\", "drv\\/"},
#endif
  };
  for (const Case& c : cases) EXPECT_EQ(FolderFromText(c.text), c.folder) << c.name;
}

TEST(PathTest, DelimiterIsAppendedOnce) {
  const std::string d = kDelimiter;
  EXPECT_EQ(WithDelimiter(""), d);
  EXPECT_EQ(WithDelimiter("a"), "a" + d);
  EXPECT_EQ(WithDelimiter("a" + d), "a" + d);
  EXPECT_EQ(TemplatePath("f" + d, "1_X.xml"), "f" + d + "Template_1_X.xml");
  EXPECT_EQ(OutputPath("f", "1_X.xml"), "f" + d + "1_X.xml");
}

}  // namespace
}  // namespace mirelund
