#include "engine/platform/file_system.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/testing/test_support.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace mirelund {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;
using Names = std::vector<std::string>;

std::string WriteOutput(const std::string& path, std::string_view bytes) {
  std::string reason;
  std::unique_ptr<OutputFile> out = RealFileSystem().CreateOutput(path, &reason);
  if (!out) return "create: " + reason;
  if (!out->Write(bytes, &reason)) return "write: " + reason;
  if (!out->Commit(&reason)) return "commit: " + reason;
  return "";
}

TEST(FileSystemTest, ExistenceTestsFollowLinksAndTellFilesFromFolders) {
  TempDir dir;
  WriteBytes(dir / "file", "x");
  fs::create_directory(dir / "folder");
  struct Case {
    const char* name;
    std::string path;
    bool file;
    bool directory;
  } cases[] = {
      {"file", dir / "file", true, false},
      {"folder", dir / "folder", false, true},
      {"folder with delimiter", dir / "folder" + kPathDelimiter, false, true},
      {"missing", dir / "missing", false, false},
#ifndef _WIN32
      {"link to file", dir / "file-link", true, false},
      {"link to folder", dir / "folder-link", false, true},
      {"dangling link", dir / "dangling", false, false},
#endif
  };
#ifndef _WIN32
  fs::create_symlink(dir / "file", dir / "file-link");
  fs::create_directory_symlink(dir / "folder", dir / "folder-link");
  fs::create_symlink(dir / "nothing", dir / "dangling");
#endif
  for (const Case& c : cases) {
    EXPECT_EQ(RealFileSystem().FileExists(c.path), c.file) << c.name;
    EXPECT_EQ(RealFileSystem().DirectoryExists(c.path), c.directory) << c.name;
  }
}

TEST(FileSystemTest, AbsolutePathsAreLexicallyNormal) {
  const std::string cwd = fs::current_path().string();
  const std::string d(1, kPathDelimiter);
  struct Case {
    const char* name;
    std::string path;
    std::string absolute;
  } cases[] = {
      {"relative", "a" + d + "b.xml", cwd + d + "a" + d + "b.xml"},
      {"dot segments", "." + d + "a" + d + "." + d + "b.xml", cwd + d + "a" + d + "b.xml"},
      {"dot-dot", "a" + d + ".." + d + "b.xml", cwd + d + "b.xml"},
      {"doubled delimiters", "a" + d + d + "b.xml", cwd + d + "a" + d + "b.xml"},
#ifndef _WIN32
      {"already absolute", "/x/../y/z.xml", "/y/z.xml"},
#endif
  };
  for (const Case& c : cases) EXPECT_EQ(RealFileSystem().AbsolutePath(c.path), c.absolute) << c.name;
}

TEST(FileSystemTest, OutputsReplaceTheDestinationAndLeaveNoTemporaryFile) {
  TempDir dir;
  EXPECT_EQ(WriteOutput(dir / "new.xml", "fresh"), "");
  WriteBytes(dir / "old.xml", "earlier");
  EXPECT_EQ(WriteOutput(dir / "old.xml", "replaced"), "");
  EXPECT_EQ(ReadBytes(dir / "new.xml"), "fresh");
  EXPECT_EQ(ReadBytes(dir / "old.xml"), "replaced");
  EXPECT_EQ(dir.Entries(), (Names{"new.xml", "old.xml"}));
}

TEST(FileSystemTest, AbandonedOutputLeavesDestinationAndNoTemporaryFile) {
  TempDir dir;
  WriteBytes(dir / "out.xml", "earlier");
  {
    std::string reason;
    auto out = RealFileSystem().CreateOutput(dir / "out.xml", &reason);
    ASSERT_TRUE(out) << reason;
    ASSERT_TRUE(out->Write("half", &reason)) << reason;
  }
  EXPECT_EQ(ReadBytes(dir / "out.xml"), "earlier");
  EXPECT_EQ(dir.Entries(), Names{"out.xml"});
}

TEST(FileSystemTest, ReadFileReadsEveryByte) {
  TempDir dir;
  std::string bytes(300000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  WriteBytes(dir / "t.xml", bytes);
  std::string contents, reason;
  ASSERT_TRUE(RealFileSystem().ReadFile(dir / "t.xml", &contents, &reason)) << reason;
  EXPECT_EQ(contents, bytes);
  EXPECT_FALSE(RealFileSystem().ReadFile(dir / "missing.xml", &contents, &reason));
  EXPECT_FALSE(reason.empty());
  EXPECT_NE(reason.back(), '.');
}

#ifndef _WIN32
TEST(FileSystemTest, LinkedDestinationKeepsItsLinkAndItsTargetIsReplaced) {
  TempDir dir;
  fs::create_directory(dir / "real");
  WriteBytes(dir / "real/out.xml", "earlier");
  fs::create_symlink("real/out.xml", dir / "out.xml");
  EXPECT_EQ(WriteOutput(dir / "out.xml", "new"), "");
  EXPECT_TRUE(fs::is_symlink(dir / "out.xml"));
  EXPECT_EQ(ReadBytes(dir / "real/out.xml"), "new");
  EXPECT_EQ(dir.Entries(), (Names{"out.xml", "real"}));
  EXPECT_EQ(fs::directory_iterator(dir / "real")->path().filename(), "out.xml");
}

TEST(FileSystemTest, ExistingDestinationKeepsItsPermissionBits) {
  TempDir dir;
  WriteBytes(dir / "out.xml", "earlier");
  ASSERT_EQ(chmod((dir / "out.xml").c_str(), 0640), 0);
  EXPECT_EQ(WriteOutput(dir / "out.xml", "new"), "");
  struct stat st;
  ASSERT_EQ(stat((dir / "out.xml").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(FileSystemTest, NewOutputsFollowTheUmask) {
  TempDir dir;
  const mode_t old = umask(027);
  const std::string result = WriteOutput(dir / "out.xml", "new");
  umask(old);
  EXPECT_EQ(result, "");
  struct stat st;
  ASSERT_EQ(stat((dir / "out.xml").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}
#endif

}  // namespace
}  // namespace mirelund
