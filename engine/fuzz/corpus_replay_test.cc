/*
 * Replays the regular files of the corpus folder, read as raw bytes, through CheckReader and then
 * CheckExpansionPaths with its default of all marker sets. A failure is reported under the seed's
 * file name and the remaining seeds still run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "engine/fuzz/reader_checks.h"

namespace mirelund::fuzz {
namespace {

namespace fs = std::filesystem;

TEST(FuzzCorpusTest, EverySeedPassesTheReaderAndExpansionChecks) {
  const fs::path corpus = MIRELUND_FUZZ_CORPUS;
  ASSERT_TRUE(fs::is_directory(corpus)) << corpus << " is no folder";
  std::vector<fs::path> seeds;
  for (const auto& entry : fs::directory_iterator(corpus)) {
    if (entry.is_regular_file()) seeds.push_back(entry.path());
  }
  // directory_iterator gives entries in no specified order; sorting keeps the order of failures
  // the same between runs.
  std::sort(seeds.begin(), seeds.end());
  ASSERT_FALSE(seeds.empty()) << corpus << " holds no seeds";
  for (const fs::path& seed : seeds) {
    std::ifstream in(seed, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(CheckReader(bytes.str()), "") << seed.filename().string();
    EXPECT_EQ(CheckExpansionPaths(bytes.str()), "") << seed.filename().string();
  }
}

}  // namespace
}  // namespace mirelund::fuzz
