/*
 * Gives tests a disposable folder on disk, whole-file reads and writes that report failure through
 * the test framework, and a ready-made folder in memory. The two CrLf overloads build the expected
 * text of an output.
 */
#include "engine/testing/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/paths.h"
#include "engine/platform/file_system.h"

namespace mirelund::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  // create_directory returns false when the name already exists, so the loop moves on to the next
  // counter value until it has made a folder of its own.
  for (;;) {
    fs::path candidate = fs::temp_directory_path() /
                         ("mirelund-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
    std::error_code error;
    if (fs::create_directory(candidate, error)) {
      path_ = candidate.string();
      return;
    }
  }
}

TempDir::~TempDir() {
  std::error_code error;
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, error);
}

std::string TempDir::operator/(std::string_view name) const { return path_ + kPathDelimiter + std::string(name); }

std::vector<std::string> TempDir::Entries() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path_)) names.push_back(entry.path().filename().string());
  // Directory iteration has no defined order, so sorting makes the result comparable.
  std::sort(names.begin(), names.end());
  return names;
}

fs::path Utf8Path(const std::string& utf8) {
  // char8_t tells the path that the text is UTF-8; plain char would be read in the platform's
  // native narrow encoding.
  return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "cannot read " << path;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // ASSERT_TRUE returns from the function on failure, which only works because the function
  // returns void.
  ASSERT_TRUE(out.good()) << "cannot write " << path;
}

MemoryFolder::MemoryFolder() : folder(WithDelimiter("drv")) { fs.AddFolder(folder); }

std::string CrLf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string CrLf(const LineList& lines) {
  std::string text;
  for (std::string_view line : lines) text.append(line).append("\r\n");
  return text;
}

}  // namespace mirelund::testing
