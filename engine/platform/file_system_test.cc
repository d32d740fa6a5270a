/*
 * Checks the real file system object against real files in temporary folders, on Windows and on
 * POSIX systems. Most output tests follow one path: put an earlier file in place, write through
 * CreateOutput, Write and Commit, then look at both the bytes and the folder's entries, because a
 * leftover temporary file is a failure too. Locks and folder holds are tried against a second
 * holder, and expected reasons are built from system error codes. Tests that change state of the
 * whole process, such as the environment, the current folder, the umask or the wait hook, put it
 * back before they end.
 */
#include "engine/platform/file_system.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>
#include <thread>

#include "engine/code_page.h"
#include "engine/paths.h"
#include "engine/testing/os_faults.h"
#include "engine/testing/test_support.h"

#ifdef _WIN32
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include "engine/platform/windows_code_page.h"
#include "engine/platform/windows_paths.h"
#else
#include <sys/stat.h>

#include <cerrno>
#endif

namespace mirelund {
namespace {

namespace fs = std::filesystem;
using testing::FileHold;
using testing::Hold;
using testing::ReadBytes;
using testing::SystemReason;
using testing::TempDir;
using testing::Utf8Path;
using testing::WriteBytes;
using Names = std::vector<std::string>;

// The reason given for a file that another holder keeps us out of.
bool IsHeldReason(const std::string& reason) {
#ifdef _WIN32
  return reason == SystemReason(ERROR_SHARING_VIOLATION);
#else
  // POSIX lets fcntl report a conflicting lock with either code, so both are accepted.
  return reason == SystemReason(EAGAIN) || reason == SystemReason(EACCES);
#endif
}

// Carries one output from creation to commit and returns an empty string on success. On failure
// the prefix names the step that failed, so a plain EXPECT_EQ with "" shows where it stopped.
// Returning early destroys the output without a commit, which abandons it.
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
      {"folder with a slash after it", dir / "folder/", false, true},
      {"lone delimiter", std::string(1, kPathDelimiter), false, true},
#ifndef _WIN32
      {"link to file", dir / "file-link", true, false},
      {"link to folder", dir / "folder-link", false, true},
      {"dangling link", dir / "dangling", false, false},
#endif
  };
#ifndef _WIN32
  // The table above holds only path strings, so the links can be made after it, as long as they
  // exist before the loop asks about them.
  fs::create_symlink(dir / "file", dir / "file-link");
  fs::create_directory_symlink(dir / "folder", dir / "folder-link");
  fs::create_symlink(dir / "nothing", dir / "dangling");
#endif
  for (const Case& c : cases) {
    // Both questions are put to each path, since a missing path must be neither a file nor a
    // folder, and an existing one must be exactly one of them.
    EXPECT_EQ(RealFileSystem().FileExists(c.path), c.file) << c.name;
    EXPECT_EQ(RealFileSystem().DirectoryExists(c.path), c.directory) << c.name;
  }
}

// None of the relative paths has to exist, because the result is worked out from the text and the
// current folder alone. For instance "a/../b.xml" loses "a" together with the dot-dot and becomes
// the current folder plus "b.xml".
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
#ifdef _WIN32
      {"already absolute", "C:\\x\\..\\y\\z.xml", "C:\\y\\z.xml"},
      {"slashes become delimiters", "a/b/../c.xml", cwd + "\\a\\c.xml"},
      {"rooted on the current drive", "\\y\\.\\z.xml", cwd.substr(0, 2) + "\\y\\z.xml"},
#else
      {"already absolute", "/x/../y/z.xml", "/y/z.xml"},
#endif
  };
  for (const Case& c : cases) EXPECT_EQ(RealFileSystem().AbsolutePath(c.path), c.absolute) << c.name;
}

TEST(FileSystemTest, OutputsReplaceTheDestinationAndLeaveNoTemporaryFile) {
  TempDir dir;
  // The first write has no destination to replace and the second has one. The entries are compared
  // as a whole list, so a temporary file left by either of them would show up.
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
    // Commit is never called on this output. Leaving the block destroys it, and that must discard
    // the half-written bytes while the earlier file stays as it was.
    auto out = RealFileSystem().CreateOutput(dir / "out.xml", &reason);
    ASSERT_TRUE(out) << reason;
    ASSERT_TRUE(out->Write("half", &reason)) << reason;
  }
  EXPECT_EQ(ReadBytes(dir / "out.xml"), "earlier");
  EXPECT_EQ(dir.Entries(), Names{"out.xml"});
}

// Ends the process at once, as a crash or kill -9 would: no destructor runs.
[[noreturn]] void EndAtOnce() {
#ifdef _WIN32
  // The exit code 9 is what the death test expects from a Windows child.
  TerminateProcess(GetCurrentProcess(), 9);
#else
  raise(SIGKILL);
#endif
  // Reached only if the kill itself did not work; it keeps the promise of [[noreturn]].
  std::abort();
}

TEST(FileSystemDeathTest, AProcessKilledHalfWayThroughAnOutputLeavesNoTemporaryFile) {
  // Where the dying child runs this test again from its start (Windows), it takes the parent's
  // folder from the environment instead of making its own.
  constexpr char kFolderVariable[] = "MIRELUND_TEST_DYING_WRITER_FOLDER";
  // Stays empty in a child that finds the variable set, so only the process that made the folder
  // owns it. The child ends inside EXPECT_EXIT and never gets to the use of own at the end.
  std::optional<TempDir> own;
  std::string folder;
  if (const char* given = std::getenv(kFolderVariable)) {
    folder = given;
  } else {
    own.emplace();
    folder = own->path();
#ifdef _WIN32
    _putenv_s(kFolderVariable, folder.c_str());
#else
    setenv(kFolderVariable, folder.c_str(), 1);
#endif
    // Done by the parent alone, before any child starts, so that a child running the test from its
    // start does not write the earlier file again.
    WriteBytes(folder + kPathDelimiter + "out.xml", "earlier");
  }
  const auto write_half_and_die = [&] {
    std::string reason;
    auto out = RealFileSystem().CreateOutput(folder + kPathDelimiter + "out.xml", &reason);
    if (out && out->Write("half", &reason)) EndAtOnce();
    // Reached when the output could not be created or written. Code 1 matches neither expected
    // ending, so such a child fails the test instead of passing as killed.
    std::exit(1);
  };
#ifdef _WIN32
  EXPECT_EXIT(write_half_and_die(), ::testing::ExitedWithCode(9), "");
  _putenv_s(kFolderVariable, "");
#else
  // The signal itself is checked, which shows that the child died at the intended point after its
  // write.
  EXPECT_EXIT(write_half_and_die(), ::testing::KilledBySignal(SIGKILL), "");
  unsetenv(kFolderVariable);
#endif
  EXPECT_EQ(ReadBytes(folder + kPathDelimiter + "out.xml"), "earlier");
  // Neither a destructor nor a signal handler can run on SIGKILL, so the clean folder cannot come
  // from tidying up in the dying process.
  EXPECT_EQ(own->Entries(), Names{"out.xml"});
}

TEST(FileSystemTest, ReadFileReadsEveryByte) {
  TempDir dir;
  std::string bytes(300000, '\0');
  // As 7 is odd, each run of 256 bytes holds every byte value once, among them zero, carriage
  // return and line feed, which a text-mode read could alter. 300000 bytes also exceed four chunks
  // of 65536, so the Linux loop has to join several reads.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  WriteBytes(dir / "t.xml", bytes);
  std::string contents, reason;
  ASSERT_TRUE(RealFileSystem().ReadFile(dir / "t.xml", &contents, &reason)) << reason;
  EXPECT_EQ(contents, bytes);
  EXPECT_FALSE(RealFileSystem().ReadFile(dir / "missing.xml", &contents, &reason));
  EXPECT_FALSE(reason.empty());
  // Reasons carry no full stop, which leaves callers free to place them inside a longer message.
  EXPECT_NE(reason.back(), '.');
}

TEST(FileSystemTest, PathsWithCharactersBeyondAsciiWork) {
  TempDir dir;
  // The name mixes UTF-8 sequences of two, three and four bytes. The last character lies beyond
  // the BMP, so in the UTF-16 names of Windows it takes a surrogate pair.
  const std::string name = "\xC3\x86r\xC3\xB8-\xE6\x9D\xB1\xE4\xBA\xAC-\xF0\x9F\x8E\xB5";  // Ærø-東京-🎵
  const std::string folder = dir / name;
  ASSERT_TRUE(fs::create_directory(Utf8Path(folder)));
  const std::string file = folder + kPathDelimiter + name + ".xml";
  EXPECT_TRUE(RealFileSystem().DirectoryExists(folder));
  EXPECT_FALSE(RealFileSystem().FileExists(file));
  EXPECT_EQ(WriteOutput(file, "first"), "");
  // Writing a second time sends the same name through the replacing path, where the destination
  // already exists.
  EXPECT_EQ(WriteOutput(file, "second"), "");
  EXPECT_TRUE(RealFileSystem().FileExists(file));
  std::string contents, reason;
  ASSERT_TRUE(RealFileSystem().ReadFile(file, &contents, &reason)) << reason;
  EXPECT_EQ(contents, "second");
  EXPECT_EQ(RealFileSystem().AbsolutePath(file), file);
  // Counts what lies in the subfolder and expects the output alone. The subfolder's name is taken
  // from the listing of the parent, so it is in the system's own form and needs no conversion from
  // UTF-8.
  EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(dir.path()) / fs::directory_iterator(dir.path())->path().filename()),
                          fs::directory_iterator()),
            1);
}

TEST(FileSystemTest, FilesHeldByAnotherProgram) {
  // A template needs only to be read, so it can share a file with other readers. On POSIX an
  // output is refused even by a reader's hold, while on Windows a reader that shares reading does
  // not stop it.
  struct Case {
    const char* name;
    Hold hold;
    bool template_can_be_read;
    bool output_can_be_started;
  } cases[] = {
#ifdef _WIN32
      {"held for reading, others may read", Hold::kReadSharingRead, true, true},  // readers never refuse a run
#else
      {"held for reading, others may read", Hold::kReadSharingRead, true, false},
#endif
      {"held for writing", Hold::kWrite, false, false},
#ifdef _WIN32
      {"held for reading, sharing nothing", Hold::kReadSharingNothing, false, false},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteBytes(dir / "file.xml", "earlier");
    {
      // The inner block ends the hold, and any output that was started, before the bytes and
      // entries are checked.
      FileHold other(dir / "file.xml", c.hold);
      ASSERT_TRUE(other.held());
      std::string contents, reason;
      EXPECT_EQ(RealFileSystem().ReadFile(dir / "file.xml", &contents, &reason), c.template_can_be_read);
      if (c.template_can_be_read) {
        EXPECT_EQ(contents, "earlier");
      } else {
        EXPECT_TRUE(IsHeldReason(reason)) << reason;
      }
      // Clears what a refused read may have left, so that the next check sees only the reason
      // CreateOutput gives.
      reason.clear();
      std::unique_ptr<OutputFile> out = RealFileSystem().CreateOutput(dir / "file.xml", &reason);
      EXPECT_EQ(out != nullptr, c.output_can_be_started) << reason;
      if (!c.output_can_be_started) {
        EXPECT_TRUE(IsHeldReason(reason)) << reason;
      }
    }
    // No case commits, so the earlier bytes must remain even where the output could be started.
    EXPECT_EQ(ReadBytes(dir / "file.xml"), "earlier");
    EXPECT_EQ(dir.Entries(), Names{"file.xml"});
  }
}

TEST(FileSystemTest, OutputsAreHeldAgainstWritersUntilCommitted) {
  TempDir dir;
  WriteBytes(dir / "out.xml", "earlier");
  std::string reason;
  auto out = RealFileSystem().CreateOutput(dir / "out.xml", &reason);
  ASSERT_TRUE(out) << reason;
  ASSERT_TRUE(out->Write("new", &reason)) << reason;
#ifdef _WIN32
  EXPECT_TRUE(FileHold(dir / "out.xml", Hold::kReadSharingRead).held());  // readers are shared with
#else
  // Even a reader's hold is refused on POSIX while the output is open, which mirrors the case
  // above where a reader's hold stops an output.
  EXPECT_FALSE(FileHold(dir / "out.xml", Hold::kReadSharingRead).held());
#endif
  EXPECT_FALSE(FileHold(dir / "out.xml", Hold::kWrite).held());
  ASSERT_TRUE(out->Commit(&reason)) << reason;
  // The output is destroyed before the next hold is tried, so the test asks only that the file is
  // free once the output is gone.
  out.reset();
  EXPECT_TRUE(FileHold(dir / "out.xml", Hold::kWrite).held());
  EXPECT_EQ(ReadBytes(dir / "out.xml"), "new");
}

TEST(FileSystemTest, RunsInOneFolderTakeTurns) {
  TempDir dir;
  std::unique_ptr<FolderHold> first = RealFileSystem().TryHoldFolder(dir.path());
  ASSERT_TRUE(first) << "nobody holds it";
  // Another run is another thread here: a Windows thread may take its own hold again.
  const auto try_elsewhere = [&] {
    // The hold won by the other thread is a temporary that ends with the comparison, and get()
    // waits for the thread. A successful try therefore leaves the folder free again.
    return std::async(std::launch::async, [&] { return RealFileSystem().TryHoldFolder(dir.path()) != nullptr; }).get();
  };
  EXPECT_FALSE(try_elsewhere());
  // Trying twice shows that a refused attempt does not loosen the hold it met.
  EXPECT_FALSE(try_elsewhere());
  first.reset();
  EXPECT_TRUE(try_elsewhere());
  // A hold comes back although the folder does not exist, so callers can take a null result to
  // mean one thing only: another run has the folder.
  EXPECT_TRUE(RealFileSystem().TryHoldFolder(dir / "gone")) << "a folder that cannot be held is used without a hold";
  // Holding must not leave a lock file or anything else in the folder.
  EXPECT_EQ(dir.Entries(), Names{});
}

TEST(FileSystemTest, ComparingReadsTheFileAndTellsWhatIsNotThere) {
  TempDir dir;
  WriteBytes(dir / "file.xml", "earlier");
  fs::create_directory(dir / "folder");
  // Starts as true so that a successful open has to set it to false itself.
  bool missing = true;
  std::string reason;
  std::unique_ptr<InputStream> in = RealFileSystem().OpenToCompare(dir / "file.xml", &missing, &reason);
  ASSERT_TRUE(in) << reason;
  EXPECT_FALSE(missing);
  char buffer[16];
  EXPECT_EQ(in->Read(buffer, sizeof buffer, &reason), 7);
  EXPECT_EQ(std::string(buffer, 7), "earlier");
  // Zero marks the end of the file, as opposed to -1, which marks an error.
  EXPECT_EQ(in->Read(buffer, sizeof buffer, &reason), 0);
  EXPECT_EQ(RealFileSystem().OpenToCompare(dir / "gone.xml", &missing, &reason), nullptr);
  EXPECT_TRUE(missing);
  EXPECT_EQ(RealFileSystem().OpenToCompare(dir / "folder", &missing, &reason), nullptr);
  // The previous call left missing true, so this also shows that it is set afresh. A folder is
  // there but cannot be compared, which is a different answer from a missing file.
  EXPECT_FALSE(missing);
#ifdef _WIN32
  EXPECT_EQ(reason, SystemReason(ERROR_ACCESS_DENIED));
#else
  EXPECT_EQ(reason, SystemReason(EISDIR));
#endif
}

#ifndef _WIN32
// On Windows a writer holds its destination without sharing, as the share rule asks, so there a
// comparison and a writer exclude each other instead.
TEST(FileSystemTest, AComparisonTakesNoLockThatAWriterTripsOver) {
  TempDir dir;
  WriteBytes(dir / "out.xml", "earlier");
  bool missing = false;
  std::string reason;
  // The stream stays open across the whole write below, so a lock taken by it would make
  // CreateOutput fail.
  std::unique_ptr<InputStream> in = RealFileSystem().OpenToCompare(dir / "out.xml", &missing, &reason);
  ASSERT_TRUE(in) << reason;
  EXPECT_EQ(WriteOutput(dir / "out.xml", "new"), "");
  char buffer[16];
  EXPECT_EQ(in->Read(buffer, sizeof buffer, &reason), 7);
  // The open stream still reads the earlier bytes although the path already leads to the new ones.
  // That holds only if the commit puts another file under the name; writing over the old file in
  // place would break it.
  EXPECT_EQ(std::string(buffer, 7), "earlier");
  EXPECT_EQ(ReadBytes(dir / "out.xml"), "new");
}
#endif

TEST(FileSystemTest, UnwritableDestinationsFailBeforeAnyByteIsWritten) {
  struct Case {
    const char* name;
    std::string file;  // relative to the test folder
    std::string reason;
  } cases[] = {
#ifdef _WIN32
      {"a folder", "folder", SystemReason(ERROR_ACCESS_DENIED)},
      {"read-only", "read-only.xml", SystemReason(ERROR_ACCESS_DENIED)},
      {"in a missing folder", "missing\\out.xml", SystemReason(ERROR_PATH_NOT_FOUND)},
#else
      {"a folder", "folder", SystemReason(EISDIR)},
      {"read-only", "read-only.xml", SystemReason(EACCES)},
      {"in a missing folder", "missing/out.xml", SystemReason(ENOENT)},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fs::create_directory(dir / "folder");
    WriteBytes(dir / "read-only.xml", "earlier");
#ifdef _WIN32
    ASSERT_TRUE(SetFileAttributesW(Utf8Path(dir / "read-only.xml").c_str(), FILE_ATTRIBUTE_READONLY));
#else
    // The mode is set from the test itself, after the bytes are in, because a file without write
    // permission could not be filled afterwards by an ordinary user.
    ASSERT_EQ(chmod((dir / "read-only.xml").c_str(), 0444), 0);
#endif
    std::string reason;
    // The refusal has to come from CreateOutput, before there is an object to write to, so a run
    // learns of a bad destination early.
    EXPECT_EQ(RealFileSystem().CreateOutput(dir / c.file, &reason), nullptr);
    EXPECT_EQ(reason, c.reason);
    EXPECT_EQ(ReadBytes(dir / "read-only.xml"), "earlier");
    // The missing folder must not be created on the way, and no temporary file may stay behind.
    EXPECT_EQ(dir.Entries(), (Names{"folder", "read-only.xml"}));
#ifdef _WIN32
    // Windows refuses an ordinary delete of a read-only file, so the attribute comes off before
    // the folder goes.
    SetFileAttributesW(Utf8Path(dir / "read-only.xml").c_str(), FILE_ATTRIBUTE_NORMAL);
#endif
  }
}

#ifdef _WIN32
// A folder on a file system with little room, named by MIRELUND_SMALL_FOLDER (the Windows test
// script mounts one); the test is skipped without it. POSIX builds fill a file system of their
// own in the write fault tests.
TEST(FileSystemTest, AFullDiskFailsTheWriteAndKeepsTheEarlierOutput) {
  const char* small = std::getenv("MIRELUND_SMALL_FOLDER");
  if (small == nullptr || *small == '\0') GTEST_SKIP() << "MIRELUND_SMALL_FOLDER names no small file system";
  const std::string folder = std::string(small) + kPathDelimiter + "full-disk-test";
  // Clears what a stopped earlier run may have left, since this folder has a fixed name and is not
  // a TempDir.
  fs::remove_all(folder);
  ASSERT_TRUE(fs::create_directory(folder));
  const std::string path = folder + kPathDelimiter + "out.xml";
  WriteBytes(path, "earlier");
  {
    std::string reason;
    auto out = RealFileSystem().CreateOutput(path, &reason);
    ASSERT_TRUE(out) << reason;
    const std::string chunk(64 * 1024, 'x');
    bool written = true;
    // Stops at the first failure so that reason still belongs to it. 1024 chunks of 64 KiB make 64
    // MiB, the most the test will try to write.
    for (int i = 0; i < 1024 && written; ++i) written = out->Write(chunk, &reason);
    EXPECT_FALSE(written) << "64 MiB fitted on the small file system";
    EXPECT_EQ(reason, SystemReason(ERROR_DISK_FULL));
  }
  EXPECT_EQ(ReadBytes(path), "earlier");
  // Leaving the block above abandoned the output, so only the earlier file may be left.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  fs::remove_all(folder);
}
#endif  // _WIN32

#ifdef _WIN32
TEST(FileSystemTest, ExistingDestinationKeepsItsAttributes) {
  const DWORD cases[] = {
      FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE,
      FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE,
      FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM,
  };
  for (const DWORD attributes : cases) {
    SCOPED_TRACE(attributes);
    TempDir dir;
    WriteBytes(dir / "out.xml", "earlier");
    const std::wstring path = Utf8Path(dir / "out.xml").wstring();
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), attributes));
    EXPECT_EQ(WriteOutput(dir / "out.xml", "new"), "");
    // The third case starts without the archive bit: hidden and system, 0x06, must come back as
    // 0x26.
    EXPECT_EQ(GetFileAttributesW(path.c_str()), attributes | FILE_ATTRIBUTE_ARCHIVE);  // changed, so due for backup
    EXPECT_EQ(ReadBytes(dir / "out.xml"), "new");
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

TEST(FileSystemTest, ExistingDestinationKeepsItsAccessList) {
  TempDir dir;
  WriteBytes(dir / "out.xml", "earlier");
  const std::wstring path = Utf8Path(dir / "out.xml").wstring();
  // Turns the access list into SDDL text, so that two lists can be compared as strings and a
  // mismatch can be read in the test output.
  const auto dacl_text = [&] {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                              &descriptor) != ERROR_SUCCESS) {
      return std::wstring(L"<unreadable>");
    }
    wchar_t* text = nullptr;
    ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text,
                                                         nullptr);
    std::wstring result = text != nullptr ? text : L"<none>";
    LocalFree(text);
    // dacl points into descriptor, so freeing the descriptor covers both. The text is a separate
    // block and is freed on its own.
    LocalFree(descriptor);
    return result;
  };
  // Everyone may read, the owner may do everything, nothing is inherited from the folder.
  PSECURITY_DESCRIPTOR wanted = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FR;;;WD)(A;;FA;;;OW)", SDDL_REVISION_1,
                                                                   &wanted, nullptr));
  BOOL present = FALSE, defaulted = FALSE;
  PACL acl = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(wanted, &present, &acl, &defaulted));
  // The PROTECTED flag stops the folder's entries from being inherited. A list that differs from
  // the folder's default is what shows whether the write kept it or just made a new file.
  ASSERT_EQ(SetNamedSecurityInfoW(const_cast<wchar_t*>(path.c_str()), SE_FILE_OBJECT,
                                  DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                  acl, nullptr),
            static_cast<DWORD>(ERROR_SUCCESS));
  // acl points into wanted, so the descriptor can be freed only after the list has been applied.
  LocalFree(wanted);
  // Read back from the file instead of reusing the text above, because the system may store or
  // spell the list differently.
  const std::wstring before = dacl_text();
  EXPECT_EQ(WriteOutput(dir / "out.xml", "new"), "");
  EXPECT_EQ(dacl_text(), before);  // where the file system keeps lists at all (Wine's may not)
  EXPECT_EQ(ReadBytes(dir / "out.xml"), "new");
}

// Windows does no clean-up on paths that start with \\?\, so slashes, dot segments and relative
// parts have to be resolved before the prefix goes on. Paths that already have it, and device
// paths, must pass through unchanged, since any rewriting could make them name something else.
TEST(FileSystemTest, ExtendedPaths) {
  const std::wstring cwd = fs::current_path().wstring();
  // The first two characters are the drive, such as "C:", which a path that begins with a single
  // backslash takes from the current folder.
  const std::wstring drive = cwd.substr(0, 2);
  struct Case {
    const char* name;
    std::wstring path;
    std::wstring extended;
  } cases[] = {
      {"drive path", L"C:\\drv\\Configuration\\1_ConfigSettings.xml",
       L"\\\\?\\C:\\drv\\Configuration\\1_ConfigSettings.xml"},
      {"drive path with dot segments and slashes", L"C:/drv/./x/../out.xml", L"\\\\?\\C:\\drv\\out.xml"},
      {"relative path", L"sub\\out.xml", L"\\\\?\\" + cwd + L"\\sub\\out.xml"},
      {"rooted on the current drive", L"\\drv\\out.xml", L"\\\\?\\" + drive + L"\\drv\\out.xml"},
      {"share", L"\\\\server\\share\\drv\\out.xml", L"\\\\?\\UNC\\server\\share\\drv\\out.xml"},
      {"share with slashes", L"//server/share/drv/../out.xml", L"\\\\?\\UNC\\server\\share\\out.xml"},
      {"already extended, kept as it stands", L"\\\\?\\C:\\drv\\..\\out.xml", L"\\\\?\\C:\\drv\\..\\out.xml"},
      {"extended share", L"\\\\?\\UNC\\server\\share\\out.xml", L"\\\\?\\UNC\\server\\share\\out.xml"},
      {"device", L"\\\\.\\pipe\\name", L"\\\\.\\pipe\\name"},
      {"folder with its delimiter", L"C:\\drv\\", L"\\\\?\\C:\\drv\\"},
      {"past 260 characters", L"C:\\" + std::wstring(300, L'a') + L"\\b.xml",
       L"\\\\?\\C:\\" + std::wstring(300, L'a') + L"\\b.xml"},
      {"empty", L"", L""},
  };
  for (const Case& c : cases) EXPECT_EQ(ExtendedPath(c.path), c.extended) << c.name;
}

TEST(FileSystemTest, PathsTheSystemCannotTakeAreErrorsWithItsReason) {
  TempDir dir;
  // Windows paths end at about 32767 characters even in the extended form, so 40000 cannot be
  // taken by any route.
  const std::string beyond = "C:\\" + std::string(40000, 'a') + "\\out.xml";
  std::string reason;
  EXPECT_EQ(RealFileSystem().CreateOutput(beyond, &reason), nullptr);
  EXPECT_FALSE(reason.empty());
  std::string contents;
  // Cleared so that the reason from CreateOutput cannot stand in for the one ReadFile has to give.
  reason.clear();
  EXPECT_FALSE(RealFileSystem().ReadFile(beyond, &contents, &reason));
  EXPECT_FALSE(reason.empty());
  EXPECT_FALSE(RealFileSystem().FileExists(beyond));
  EXPECT_FALSE(RealFileSystem().DirectoryExists(beyond));
}

// Holds the folder under first, then tries to hold it under second from another thread; true when
// that try is refused, as it is while the same folder is held.
bool SecondWaits(const std::string& first, const std::string& second) {
  std::unique_ptr<FolderHold> hold = RealFileSystem().TryHoldFolder(first);
  if (!hold) return false;
  // get() waits for the other thread while hold is still alive, so the second try always meets the
  // first hold.
  return std::async(std::launch::async, [&] { return RealFileSystem().TryHoldFolder(second) == nullptr; }).get();
}

TEST(FileSystemTest, RunsInOneFolderTakeTurnsHoweverItIsNamed) {
  TempDir dir;
  const std::string folder = dir / "Configuration of the players";
  ASSERT_TRUE(fs::create_directory(Utf8Path(folder)));
  // Called with no buffer, the function returns the size it needs including the terminator. The
  // second call returns the length without it, and resize cuts the string to that.
  std::wstring short_name(GetShortPathNameW(Utf8Path(folder).c_str(), nullptr, 0), L'\0');
  short_name.resize(
      GetShortPathNameW(Utf8Path(folder).c_str(), short_name.data(), static_cast<DWORD>(short_name.size())));
  const fs::path cwd = fs::current_path();
  // The relative spelling only works from the parent folder. The old current folder is kept in cwd
  // and restored after the loop.
  fs::current_path(Utf8Path(dir.path()));
  struct Case {
    const char* name;
    std::string spelling;
  } cases[] = {
      {"the same spelling", folder},
      {"relative to the current folder", "Configuration of the players"},
      {"with its delimiter", folder + "\\"},
      {"in other letter case", dir.path() + "\\CONFIGURATION of the PLAYERS"},
      {"with slashes and dot segments", dir.path() + "/./x/../Configuration of the players"},
      {"in the extended form", "\\\\?\\" + folder},
      {"by its short name", fs::path(short_name).string()},
  };
  for (const Case& c : cases) EXPECT_TRUE(SecondWaits(folder, c.spelling)) << c.name << ": " << c.spelling;
  fs::current_path(cwd);
  // A second drive letter for the folder's parent, and a link to the folder, made by the test script.
  if (const char* drive = std::getenv("MIRELUND_SECOND_DRIVE_FOLDER")) {
    TempDir dummy;
    const std::string other = std::string(drive) + "\\drive-test";
    // An error is ignored because the folder may still be there from an earlier run.
    std::error_code ignored;
    fs::create_directory(other, ignored);
    const char* real = std::getenv("MIRELUND_SECOND_DRIVE_FOLDER_REAL");
    ASSERT_NE(real, nullptr);
    EXPECT_TRUE(SecondWaits(std::string(real) + "\\drive-test", other)) << "another drive letter: " << other;
    fs::remove(other, ignored);
  }
  if (const char* link = std::getenv("MIRELUND_LINKED_FOLDER")) {
    const char* real = std::getenv("MIRELUND_LINKED_FOLDER_REAL");
    ASSERT_NE(real, nullptr);
    EXPECT_TRUE(SecondWaits(real, link)) << "a link: " << link;
  }
  // Holding a folder must not hold its parent, or runs in unrelated folders would wait for each
  // other.
  EXPECT_FALSE(SecondWaits(folder, dir.path())) << "another folder";
}

TEST(FileSystemTest, HoldingAFolderRemovesWhatKilledRunsLeftThere) {
  TempDir dir;
  // Both names are the prefix followed by exactly six letters or digits, which is the form that
  // gets removed.
  const Names stale = {".mirelund-AbC019", ".mirelund-zzzzzz"};
  // Each name misses that form in one way: five characters, seven characters, a hyphen among the
  // six, something before the prefix, or no prefix at all.
  const Names kept = {".mirelund-12345", ".mirelund-1234567", ".mirelund-abc-ef", "a.mirelund-abcdef", "out.xml"};
  for (const std::string& name : stale) WriteBytes(dir / name, "left by a killed run");
  for (const std::string& name : kept) WriteBytes(dir / name, "someone's own");
  // "folder" has six letters, so this name fits the form, but it belongs to a directory and must
  // stay.
  fs::create_directory(dir / ".mirelund-folder");
  // The delimiter at the end checks that names are joined to the folder properly in that spelling
  // too.
  std::unique_ptr<FolderHold> hold = RealFileSystem().TryHoldFolder(dir.path() + "\\");
  Names left = kept;
  left.push_back(".mirelund-folder");
  std::sort(left.begin(), left.end());
  EXPECT_EQ(dir.Entries(), left);
}

TEST(FileSystemTest, AStepWaitsOutAMomentsHoldAndSaysSoOnce) {
  TempDir dir;
  WriteBytes(dir / "out.xml", "earlier");
  std::vector<std::string> told;
  // The hook refers to the local vector told and the file system object outlives this test, so the
  // hook has to be removed before told goes.
  RealFileSystem().SetFileWaitHook([&](const std::string& path) { told.push_back(path); });
  auto other = std::make_unique<FileHold>(dir / "out.xml", Hold::kReadSharingNothing);
  ASSERT_TRUE(other->held());
  // The hold ends after 700 ms, while WriteOutput below is expected to be waiting. Without this
  // thread that wait would have nothing to end it.
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    other->Release();
  });
  EXPECT_EQ(WriteOutput(dir / "out.xml", "new"), "");
  release.join();
  RealFileSystem().SetFileWaitHook(nullptr);
  // One entry only: the hook reports the wait once, however often the step tries again during the
  // 700 ms.
  EXPECT_EQ(told, Names{dir / "out.xml"});
  EXPECT_EQ(ReadBytes(dir / "out.xml"), "new");
  EXPECT_EQ(dir.Entries(), Names{"out.xml"});
}

TEST(WindowsCodePageTest, AnsiCodePageIsTheSystemOne) {
  EXPECT_EQ(SystemAnsiCodePage().id(), static_cast<int>(GetACP()));
  // A byte order mark is expected only when the system's code page is UTF-8.
  EXPECT_EQ(SystemAnsiCodePage().WritesByteOrderMark(), GetACP() == CP_UTF8);
}

TEST(WindowsCodePageTest, OwnWindows1252AgreesWithTheSystem) {
  const CodePage& system = SystemConvertedCodePage(1252);
  // Goes through all 256 byte values, including those Windows-1252 leaves undefined, such as 0x81.
  // Both converters must agree on them, and the system's has to lead back to the same byte.
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    std::string ours, theirs;
    Windows1252().Decode(byte, &ours);
    system.Decode(byte, &theirs);
    EXPECT_EQ(ours, theirs) << "byte " << b;
    std::string back;
    system.Encode(theirs, &back);
    EXPECT_EQ(back, byte) << "byte " << b;
  }
}

TEST(WindowsCodePageTest, OtherCodePagesConvertThroughTheSystem) {
  // Each row is checked in both directions. In 932, 0x82 0xA0 is one character and becomes the
  // three bytes E3 81 82, so lengths differ between the two sides; in 1251 the single byte 0x88 is
  // the euro sign.
  struct Case {
    const char* name;
    unsigned id;
    std::string bytes;
    std::string utf8;
  } cases[] = {
      {"Cyrillic letters", 1251, "\xC0\xE1\xE2 \x88", "\xD0\x90\xD0\xB1\xD0\xB2 \xE2\x82\xAC"},
      {"Japanese, two bytes a character", 932, "x\x82\xA0\x93\x8C", "x\xE3\x81\x82\xE6\x9D\xB1"},
      {"Greek", 1253, "\xC1\xE2", "\xCE\x91\xCE\xB2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CodePage& page = SystemConvertedCodePage(c.id);
    EXPECT_EQ(page.id(), static_cast<int>(c.id));
    std::string decoded, encoded;
    page.Decode(c.bytes, &decoded);
    EXPECT_EQ(decoded, c.utf8);
    page.Encode(c.utf8, &encoded);
    EXPECT_EQ(encoded, c.bytes);
  }
}

TEST(WindowsCodePageTest, UnrepresentableCharactersBecomeOneQuestionMarkEach) {
  // The number of question marks follows characters, not bytes: the four bytes of F0 9F 8E B5 give
  // one, and so do the three of a lone surrogate. F4 90 80 80 lies above U+10FFFF, so its bytes
  // count one by one and give four.
  struct Case {
    const char* name;
    std::string utf8;
    std::string bytes;
  } cases[] = {
      {"letter without a similar one taken", "a\xC4\x81" "b", "a?b"},  // ā, not "a"
      {"character beyond the BMP", "<\xF0\x9F\x8E\xB5>", "<?>"},  // 🎵
      {"lone surrogate", "<\xED\xA0\x80>", "<?>"},
      {"byte that starts no character", "<\xFF>", "<?>"},
      {"bytes of a value above U+10FFFF, one each", "<\xF4\x90\x80\x80>", "<" "????" ">"},
  };
  const CodePage& page = SystemConvertedCodePage(1251);
  for (const Case& c : cases) {
    std::string encoded;
    page.Encode(c.utf8, &encoded);
    EXPECT_EQ(encoded, c.bytes) << c.name;
  }
}

TEST(WindowsCodePageTest, APairAtTheEndOfAConversionPieceStaysOneCharacter) {
  // The system converts 16M units at a time; the pair is units 16M - 1 and 16M.
  const std::string lead((1u << 24) - 1, 'a');
  std::string encoded;
  // The 16777215 letters fill units 0 to 16777214, so the pair's first half is the last unit of
  // one piece and its second half would open the next.
  SystemConvertedCodePage(1251).Encode(lead + "\xF0\x9F\x8E\xB5" "b", &encoded);
  // One question mark and the "b" add 2. A pair cut in two would give two marks and add 3.
  EXPECT_EQ(encoded.size(), lead.size() + 2);
  EXPECT_EQ(encoded.substr(lead.size()), "?b");
}
#endif

#ifndef _WIN32
TEST(FileSystemTest, LinkedDestinationKeepsItsLinkAndItsTargetIsReplaced) {
  TempDir dir;
  fs::create_directory(dir / "real");
  WriteBytes(dir / "real/out.xml", "earlier");
  // The link's target is relative, so it has to be resolved from the folder that holds the link
  // and not from the current folder.
  fs::create_symlink("real/out.xml", dir / "out.xml");
  EXPECT_EQ(WriteOutput(dir / "out.xml", "new"), "");
  EXPECT_TRUE(fs::is_symlink(dir / "out.xml"));
  EXPECT_EQ(ReadBytes(dir / "real/out.xml"), "new");
  // No temporary file may stay beside the link, and the next check asks the same of the target's
  // folder.
  EXPECT_EQ(dir.Entries(), (Names{"out.xml", "real"}));
  EXPECT_EQ(fs::directory_iterator(dir / "real")->path().filename(), "out.xml");
}

TEST(FileSystemTest, ExistingDestinationKeepsItsPermissionBits) {
  TempDir dir;
  WriteBytes(dir / "out.xml", "earlier");
  // 0640 differs from the 0644 that a new file gets under the common umask 022, so the match below
  // shows that the bits came from the earlier file.
  ASSERT_EQ(chmod((dir / "out.xml").c_str(), 0640), 0);
  EXPECT_EQ(WriteOutput(dir / "out.xml", "new"), "");
  struct stat st;
  ASSERT_EQ(stat((dir / "out.xml").c_str(), &st), 0);
  // The mask 07777 keeps the set-user-ID, set-group-ID and sticky bits in the comparison and drops
  // the file type.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(FileSystemTest, NewOutputsFollowTheUmask) {
  TempDir dir;
  const mode_t old = umask(027);
  const std::string result = WriteOutput(dir / "out.xml", "new");
  // The umask belongs to the whole process, so it is restored before any check can end the test
  // early.
  umask(old);
  EXPECT_EQ(result, "");
  struct stat st;
  ASSERT_EQ(stat((dir / "out.xml").c_str(), &st), 0);
  // A new file asks for 0666, and taking away the bits of 027 leaves 0640.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}
#endif

}  // namespace
}  // namespace mirelund
