/*
 * Compares the hunks of a table of text pairs character for character and, outside Windows, also
 * has git and patch apply each nonempty diff to real files, so the format is judged by the
 * programs that read it.
 */
#include "cli/unified_diff.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/testing/test_support.h"

namespace mirelund {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// Both ends are included: Numbered(1, 3) gives "1\n2\n3\n".
std::string Numbered(int from, int to, const char* end = "\n") {
  std::string text;
  for (int n = from; n <= to; ++n) text += std::to_string(n) + end;
  return text;
}

TEST(UnifiedDiffTest, HunksAndTheirRangesApplyWithGitAndPatch) {
  struct Case {
    const char* name;
    std::string before, after;
    std::string hunks;  // the diff without its two header lines
  } cases[] = {
      {"same", "a\n", "a\n", ""},
      {"into an empty file", "", "a\r\nb\r\n", "@@ -0,0 +1,2 @@\n+a\r\n+b\r\n"},
      {"to an empty file", "a\n", "", "@@ -1 +0,0 @@\n-a\n"},
      {"a line added at the start", Numbered(1, 5), "0\n" + Numbered(1, 5), "@@ -1,3 +1,4 @@\n+0\n 1\n 2\n 3\n"},
      {"a line removed at the end", Numbered(1, 5), Numbered(1, 4), "@@ -2,4 +2,3 @@\n 2\n 3\n 4\n-5\n"},
      {"changes six lines apart share a hunk", Numbered(1, 12), "x\n" + Numbered(2, 7) + "x\n" + Numbered(9, 12),
       "@@ -1,11 +1,11 @@\n-1\n+x\n 2\n 3\n 4\n 5\n 6\n 7\n-8\n+x\n 9\n 10\n 11\n"},
      {"changes seven lines apart do not", Numbered(1, 12), "x\n" + Numbered(2, 8) + "x\n" + Numbered(10, 12),
       "@@ -1,4 +1,4 @@\n-1\n+x\n 2\n 3\n 4\n@@ -6,7 +6,7 @@\n 6\n 7\n 8\n-9\n+x\n 10\n 11\n 12\n"},
      {"last lines without a line end", "a\nb", "a\nc",
       "@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+c\n\\ No newline at end of file\n"},
      {"CR LF against LF", "a\nb\n", "a\r\nb\r\n", "@@ -1,2 +1,2 @@\n-a\n-b\n+a\r\n+b\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string diff = UnifiedDiff("f.xml", c.before, c.after);
    EXPECT_EQ(diff, c.hunks.empty() ? "" : "--- a/f.xml\n+++ b/f.xml\n" + c.hunks);
#ifndef _WIN32
    // git and patch are Linux programs here; the Windows build's diffs are compared with these.
    if (diff.empty()) continue;
    // Applying a diff changes the file, so each tool gets a folder of its own.
    TempDir with_git, with_patch, patches;
    WriteBytes(patches / "d.diff", diff);
    // An empty before stands for a missing file, so the tools start without one.
    if (!c.before.empty()) {
      WriteBytes(with_git / "f.xml", c.before);
      WriteBytes(with_patch / "f.xml", c.before);
    }
    const std::string patch = patches / "d.diff";
    // Git counts the CR of a CR LF line as trailing whitespace; the option keeps it from warning
    // about that.
    EXPECT_EQ(std::system(("cd '" + with_git.path() + "' && git apply --whitespace=nowarn '" + patch + "'").c_str()), 0);
    EXPECT_EQ(std::system(("patch --quiet -p1 -d '" + with_patch.path() + "' < '" + patch + "'").c_str()), 0);
    // For an empty after only the exit statuses count; whether the tool leaves an empty file or
    // none is not checked.
    if (!c.after.empty()) {
      EXPECT_EQ(ReadBytes(with_git / "f.xml"), c.after);
      EXPECT_EQ(ReadBytes(with_patch / "f.xml"), c.after);
    }
#endif
  }
}

}  // namespace
}  // namespace mirelund
