// Faults produced for real on the machine's own file systems: each asserts the exact message,
// that the earlier output stays byte for byte and that no stray file is left.
#ifndef _WIN32

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>

#include "engine/code_page.h"
#include "engine/device_description.h"
#include "engine/errors.h"
#include "engine/expansion.h"
#include "engine/generation/run.h"
#include "engine/output_writer.h"
#include "engine/template_text.h"
#include "engine/testing/child_process.h"
#include "engine/testing/folder_listing.h"
#include "engine/testing/os_faults.h"
#include "engine/testing/test_support.h"

namespace mirelund {
namespace {

namespace fs = std::filesystem;
using testing::ChangeInodeFlags;
using testing::ChildResult;
using testing::FailSystemCall;
using testing::FileHold;
using testing::Hold;
using testing::ListFolder;
using testing::Listing;
using testing::ReadBytes;
using testing::RecordingLog;
using testing::SystemReason;
using testing::TempDir;
using testing::WithBytes;
using testing::WriteBytes;
using Lines = std::vector<std::string>;

// New outputs in these tests begin with other characters, so the writer meets a difference at the
// first byte and cannot take this file for an identical output.
const char kEarlier[] = "earlier output\r\n";

// The result is compared whole, so path has to be spelled as the message spells it: absolute and
// without "." or doubled slashes, whatever form the writer was given.
std::string CannotCreate(const std::string& path, int error) {
  return "Cannot create file \"" + path + "\". " + SystemReason(error);
}

// The counterpart for templates; the same rule for spelling the path holds.
std::string CannotOpen(const std::string& path, int error) {
  return "Cannot open file \"" + path + "\". " + SystemReason(error);
}

// Enough lines to fill a small file system several times over.
Lines BigOutput() { return Lines(40000, std::string(40, 'n')); }

// The message of the error that writing lines to path raises, or "" when it succeeds.
std::string WriteFailure(const std::string& path, const Lines& lines) {
  // Only GenerationError is turned into text. An exception of another type leaves the function, so
  // it cannot pass for an expected message.
  try {
    WriteTextFile(RealFileSystem(), path, lines, Windows1252());
    return "";
  } catch (const GenerationError& e) {
    return e.what();
  }
}

// The message of the error that reading the template at path raises, or "" when it succeeds.
std::string ReadFailure(const std::string& path) {
  // The decoded text is dropped at once; these tests only ask whether reading raises an error.
  try {
    TemplateText::Read(RealFileSystem(), path, Windows1252());
    return "";
  } catch (const GenerationError& e) {
    return e.what();
  }
}

// Everything under a folder, links not followed (see ListFolder).
using Snapshot = Listing;

Snapshot TakeSnapshot(const std::string& folder) { return ListFolder(folder); }

std::string Describe(const Snapshot& snapshot) {
  std::string text;
  // Entries are cut to 60 characters, because an entry carries the file's content and a large
  // output would bury the rest of the failure text.
  for (const auto& [path, entry] : snapshot) text += "  " + path + " = " + entry.substr(0, 60) + "\n";
  return text;
}

// Undoes what a fault set up (flags, locks, the current folder) in reverse order, before the
// test folder goes away.
class Undo {
 public:
  // Tests declare their Undo after the TempDir, so it is destroyed first. That order matters: an
  // immutable file or folder could not be deleted while the flag is still set.
  ~Undo() {
    for (auto it = steps_.rbegin(); it != steps_.rend(); ++it) (*it)();
  }
  void Add(std::function<void()> step) { steps_.push_back(std::move(step)); }

 private:
  std::vector<std::function<void()>> steps_;
};

// Gives path the inode flag until undone; returns why it cannot, or "".
std::string SetFlag(const std::string& path, int flag, Undo& undo) {
  // The two arguments after the path are the flags to set and the flags to clear, so the undo step
  // passes them the other way round. It is added only once the flag is set, and it captures copies
  // because it runs after this function has returned.
  if (!ChangeInodeFlags(path, flag, 0)) return "the file system refuses inode flags here: " + SystemReason(errno);
  undo.Add([path, flag] { ChangeInodeFlags(path, 0, flag); });
  return "";
}

// Opens path as another program would and takes a whole-file lock of the type on that open
// file description; returns why it cannot, or "".
std::string LockElsewhere(const std::string& path, short type, Undo& undo) {
  // The undo step shares ownership of the hold, which keeps the lock in place after this function
  // returns. When the lock was not obtained no step is added and the hold ends here.
  auto hold = std::make_shared<FileHold>(path, type == F_WRLCK ? Hold::kWrite : Hold::kReadSharingRead);
  if (!hold->held()) return hold->failure();
  undo.Add([hold] { hold->Release(); });
  return "";
}

// Makes the folder the current one until undone.
std::string EnterFolder(const std::string& folder, Undo& undo) {
  // Read before the change of folder, since afterwards the old one could no longer be asked for.
  const fs::path before = fs::current_path();
  if (chdir(folder.c_str()) != 0) return "cannot enter " + folder + ": " + SystemReason(errno);
  undo.Add([before] { fs::current_path(before); });
  return "";
}

// Produces a fault in the test folder; returns why the machine cannot, or "".
using Produce = std::function<std::string(const std::string& dir, Undo& undo)>;

// ---- outputs that cannot be created ----

struct CreateFault {
  const char* name;
  std::string output;   // path of the output below the test folder
  bool earlier;         // an earlier output is there
  // Runs after the earlier output is written and before the first snapshot, so whatever it creates
  // belongs to the state that must be kept.
  Produce produce;
  int error;            // the OS error whose text ends the message
  bool relative = false;  // the output is named relative to the current folder
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct. The same holds for the other PrintTo functions here.
void PrintTo(const CreateFault& c, std::ostream* os) { *os << c.name; }

class CreateFaultTest : public ::testing::TestWithParam<CreateFault> {};

// The order is fixed: earlier output, fault, snapshot, write attempt, second snapshot. Comparing
// whole snapshots catches a changed mode or a stray temporary file as well as changed content.
TEST_P(CreateFaultTest, FailsBeforeAnythingIsWrittenAndLeavesEverythingAsItWas) {
  const CreateFault& c = GetParam();
  TempDir dir;
  if (c.earlier) {
    // For an output directly in the test folder the parent already exists and this does nothing.
    fs::create_directories(fs::path(dir / c.output).parent_path());
    WriteBytes(dir / c.output, kEarlier);
  }
  // Declared after dir so that flags and locks are gone before the folder is removed.
  Undo undo;
  if (const std::string why = c.produce(dir.path(), undo); !why.empty()) GTEST_SKIP() << why;
  const Snapshot before = TakeSnapshot(dir.path());

  // The path is given in a roundabout form, such as "<dir>/.//out.xml" or "./out.xml", while the
  // message is expected to name "<dir>/out.xml". Each case therefore also checks that the path is
  // made absolute and tidied.
  const std::string given = c.relative ? "./" + c.output : dir.path() + "/.//" + c.output;
  EXPECT_EQ(WriteFailure(given, {"new", "lines"}), CannotCreate(dir / c.output, c.error));

  const Snapshot after = TakeSnapshot(dir.path());
  EXPECT_EQ(after, before) << "before:\n" << Describe(before) << "after:\n" << Describe(after);
  if (c.earlier) {
    EXPECT_EQ(ReadBytes(dir / c.output), kEarlier);
  }
}

// For the case whose fault is simply that the output's folder does not exist.
const Produce kNothing = [](const std::string&, Undo&) { return std::string(); };

INSTANTIATE_TEST_SUITE_P(
    RealFaults, CreateFaultTest,
    ::testing::Values(
        CreateFault{"ADirectory", "out.xml", false,
                    [](const std::string& dir, Undo&) {
                      // The directory is given a file, so the snapshots also show that its content
                      // survives.
                      fs::create_directory(dir + "/out.xml");
                      WriteBytes(dir + "/out.xml/inside.txt", "kept");
                      return std::string();
                    },
                    EISDIR},
        CreateFault{"ReadOnlyFile", "out.xml", true,
                    [](const std::string& dir, Undo&) {
                      // The folder still permits renaming another file over this one, so the
                      // refusal has to come from the mode of the file itself.
                      fs::permissions(dir + "/out.xml", fs::perms(0444));
                      return std::string();
                    },
                    EACCES},
        CreateFault{"ReadOnlyFileNamedRelatively", "out.xml", true,
                    [](const std::string& dir, Undo& undo) {
                      // Mode 0500 leaves the owner read and execute but no write bit. Entering the
                      // folder is what makes "./out.xml" resolve to this file.
                      fs::permissions(dir + "/out.xml", fs::perms(0500));
                      return EnterFolder(dir, undo);
                    },
                    EACCES, true},
        CreateFault{"ImmutableFile", "out.xml", true,
                    [](const std::string& dir, Undo& undo) { return SetFlag(dir + "/out.xml", FS_IMMUTABLE_FL, undo); },
                    EPERM},
        CreateFault{"AppendOnlyFile", "out.xml", true,
                    [](const std::string& dir, Undo& undo) { return SetFlag(dir + "/out.xml", FS_APPEND_FL, undo); },
                    EPERM},
        CreateFault{"ImmutableFolderWithoutEarlierOutput", "sub/out.xml", false,
                    [](const std::string& dir, Undo& undo) {
                      // The folder has to exist before it gets the flag, and no entry can be added
                      // to it afterwards. With no earlier output to rewrite, the writer has
                      // nowhere to put its file.
                      fs::create_directory(dir + "/sub");
                      return SetFlag(dir + "/sub", FS_IMMUTABLE_FL, undo);
                    },
                    EPERM},
        CreateFault{"MissingFolder", "gone/out.xml", false, kNothing, ENOENT},
        CreateFault{"ReadLockedByAnotherOpenFile", "out.xml", true,
                    [](const std::string& dir, Undo& undo) { return LockElsewhere(dir + "/out.xml", F_RDLCK, undo); },
                    EAGAIN},
        CreateFault{"WriteLockedByAnotherOpenFile", "out.xml", true,
                    [](const std::string& dir, Undo& undo) { return LockElsewhere(dir + "/out.xml", F_WRLCK, undo); },
                    EAGAIN},
        CreateFault{"LinkToAnImmutableFile", "link.xml", false,
                    [](const std::string& dir, Undo& undo) {
                      // The flag goes on the target and the link stays ordinary. The writer must
                      // look through the link to find the obstacle, yet the message names the
                      // link, because that is the output it was given.
                      WriteBytes(dir + "/target.xml", kEarlier);
                      fs::create_symlink("target.xml", dir + "/link.xml");
                      return SetFlag(dir + "/target.xml", FS_IMMUTABLE_FL, undo);
                    },
                    EPERM},
        CreateFault{"LinkToAReadOnlyFile", "link.xml", false,
                    [](const std::string& dir, Undo&) {
                      WriteBytes(dir + "/target.xml", kEarlier);
                      // The missing write bits are the target's; a check of the link's own mode
                      // would not see them.
                      fs::permissions(dir + "/target.xml", fs::perms(0444));
                      fs::create_symlink("target.xml", dir + "/link.xml");
                      return std::string();
                    },
                    EACCES},
        CreateFault{"LinkIntoAnImmutableFolder", "link.xml", false,
                    [](const std::string& dir, Undo& undo) {
                      // The link dangles: sub/target.xml does not exist. Writing through it would
                      // have to create an entry in the immutable folder, which gives EPERM.
                      fs::create_directory(dir + "/sub");
                      fs::create_symlink("sub/target.xml", dir + "/link.xml");
                      return SetFlag(dir + "/sub", FS_IMMUTABLE_FL, undo);
                    },
                    EPERM},
        CreateFault{"LinkToALockedFile", "link.xml", false,
                    [](const std::string& dir, Undo& undo) {
                      WriteBytes(dir + "/target.xml", kEarlier);
                      fs::create_symlink(dir + "/target.xml", dir + "/link.xml");
                      // A read lock held by someone else is enough to refuse the write. The link
                      // is absolute here and relative in the other link cases, so both forms are
                      // followed.
                      return LockElsewhere(dir + "/target.xml", F_RDLCK, undo);
                    },
                    EAGAIN}),
    [](const ::testing::TestParamInfo<CreateFault>& info) { return std::string(info.param.name); });

// ---- replacements that fail after the output was created ----

struct CommitFault {
  const char* name;
  bool earlier;
  // It gets the folder of the output, a subfolder of the test folder, so that a case can remove it
  // entirely.
  Produce produce;  // runs while the new output is being written
  int error;        // the OS error of the refused replacement
};

void PrintTo(const CommitFault& c, std::ostream* os) { *os << c.name; }

class CommitFaultTest : public ::testing::TestWithParam<CommitFault> {};

// The snapshot without our own temporary files, which belong to the unfinished output.
Snapshot WithoutTemporaries(Snapshot snapshot) {
  // The names dropped begin with ".out.xml.", for example ".out.xml.1", while "out.xml" itself
  // stays. The snapshot is taken by value, so the caller's copy is unchanged.
  std::erase_if(snapshot, [](const auto& entry) {
    return fs::path(entry.first).filename().string().rfind(".out.xml.", 0) == 0;
  });
  return snapshot;
}

// The fault appears between WriteLine and Commit, so the writer has already accepted its
// destination when the replacement is refused. The error leaves the try block, which destroys the
// writer before the second snapshot; its temporary file must be gone by then.
TEST_P(CommitFaultTest, ARefusedReplacementCannotCreateTheFileAndKeepsTheEarlierOutput) {
  const CommitFault& c = GetParam();
  TempDir dir;
  const std::string folder = dir / "f";
  fs::create_directory(folder);
  if (c.earlier) WriteBytes(folder + "/out.xml", kEarlier);
  Undo undo;
  // Declared outside the try block because they are compared after the writer is gone. If Commit
  // raises nothing, message stays empty and the comparison below fails.
  Snapshot expected;
  std::string message, about;
  try {
    OutputWriter writer(RealFileSystem(), folder + "/out.xml", Windows1252());
    writer.WriteLine("new");
    if (const std::string why = c.produce(folder, undo); !why.empty()) GTEST_SKIP() << why;
    // Taken after the fault, so it includes what the fault did, and without the temporary file
    // that the open writer may have in the folder at this moment.
    expected = WithoutTemporaries(TakeSnapshot(dir.path()));
    writer.Commit();
  } catch (const GenerationError& e) {
    message = e.what();
    about = e.path();
  }
  EXPECT_EQ(message, CannotCreate(folder + "/out.xml", c.error));
  EXPECT_EQ(about, "");  // the message names the file itself
  const Snapshot after = TakeSnapshot(dir.path());
  EXPECT_EQ(after, expected) << "expected:\n" << Describe(expected) << "after:\n" << Describe(after);
  // In the case that removes the folder there is no earlier output left to read.
  if (c.earlier && fs::exists(folder)) {
    EXPECT_EQ(ReadBytes(folder + "/out.xml"), kEarlier);
  }
}

INSTANTIATE_TEST_SUITE_P(
    RealFaults, CommitFaultTest,
    ::testing::Values(
        CommitFault{"DestinationMadeImmutable", true,
                    [](const std::string& folder, Undo& undo) {
                      // The output was writable when the writer was opened; only the replacement
                      // meets the flag.
                      return SetFlag(folder + "/out.xml", FS_IMMUTABLE_FL, undo);
                    },
                    EPERM},
        CommitFault{"DirectoryPutWhereTheOutputGoes", false,
                    [](const std::string& folder, Undo&) {
                      // Nothing was there when the writer was opened. The directory must be
                      // neither replaced nor emptied.
                      fs::create_directory(folder + "/out.xml");
                      WriteBytes(folder + "/out.xml/inside.txt", "kept");
                      return std::string();
                    },
                    EISDIR},
        CommitFault{"FolderRemoved", true,
                    [](const std::string& folder, Undo&) {
                      // The unfinished output goes with the folder, so Commit finds neither its
                      // own file nor the place it should go.
                      fs::remove_all(folder);
                      return std::string();
                    },
                    ENOENT}),
    [](const ::testing::TestParamInfo<CommitFault>& info) { return std::string(info.param.name); });

// ---- faults that need a process of their own ----

// What a child process saw: the message raised and the folder before and after.
struct ChildOutcome {
  std::string skip;  // why the machine cannot produce the fault, or ""
  std::string message;
  Snapshot before;
  Snapshot after;
  // The lines a run logged, or in InPlaceTest two words on the inode and the attribute.
  Lines log;
};

// Each string is written as its length, a colon and its bytes, so "new" becomes "3:new" and
// content with colons, breaks or NULs needs no escaping. Counts travel as strings too: 2 becomes
// "1:2". Deserialize must read the fields in exactly this order.
std::string Serialize(const ChildOutcome& o) {
  std::string text;
  const auto put = [&](const std::string& s) { text += std::to_string(s.size()) + ":" + s; };
  put(o.skip);
  put(o.message);
  for (const Snapshot* s : {&o.before, &o.after}) {
    put(std::to_string(s->size()));
    for (const auto& [k, v] : *s) {
      put(k);
      put(v);
    }
  }
  put(std::to_string(o.log.size()));
  for (const std::string& line : o.log) put(line);
  return text;
}

ChildOutcome Deserialize(const std::string& text) {
  std::size_t pos = 0;
  const auto get = [&]() {
    const std::size_t colon = text.find(':', pos);
    // A report that stops before the next length is rejected instead of being read as empty
    // fields.
    if (colon == std::string::npos) throw std::runtime_error("truncated report");
    const std::size_t size = std::stoul(text.substr(pos, colon - pos));
    std::string s = text.substr(colon + 1, size);
    pos = colon + 1 + size;
    return s;
  };
  ChildOutcome o;
  o.skip = get();
  o.message = get();
  for (Snapshot* s : {&o.before, &o.after}) {
    const std::size_t entries = std::stoul(get());
    for (std::size_t i = 0; i < entries; ++i) {
      // Taken in a statement of its own because in an assignment the right side is evaluated
      // first; with both calls in one expression the value would be read as the key.
      std::string key = get();
      (*s)[key] = get();
    }
  }
  const std::size_t lines = std::stoul(get());
  for (std::size_t i = 0; i < lines; ++i) o.log.push_back(get());
  return o;
}

// Runs body in a child process (see testing::InChild) and returns what it saw.
ChildOutcome InChild(const std::function<ChildOutcome()>& body) {
  // The faults run in a child because lowered limits, private mounts and a dropped user identity
  // would otherwise stay with the later tests. A child that could not be run becomes a skip. One
  // that ended badly becomes a message no test expects, so the test fails and shows the report.
  const ChildResult child = testing::InChild([&] { return Serialize(body()); });
  if (!child.failure.empty()) return {child.failure, "", {}, {}, {}};
  if (!child.Succeeded()) return {"", "child ended with " + child.Ended() + ": " + child.report, {}, {}, {}};
  return Deserialize(child.report);
}

// A private copy of the mount table, so that what the child mounts stays its own.
std::string PrivateMounts() {
  // The order matters: the process first gets its own mount table, then marks all of it private. A
  // copied table may still share mount events with its origin, and the second call stops them from
  // travelling back.
  if (unshare(CLONE_NEWNS) != 0) return "no private mount namespace: " + SystemReason(errno);
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return "mounts stay shared: " + SystemReason(errno);
  return "";
}

enum class Action { kWriteOutput, kReadTemplate };

struct ChildFault {
  const char* name;
  bool earlier;  // an earlier output (or the template) is there
  // Told whether an earlier output is expected because a mount over the folder hides the one
  // already written, and it then has to be written again on the new file system.
  std::function<std::string(const std::string& folder, bool earlier)> produce;  // in the child
  Action action;
  // Takes the path because some messages name the file and others do not. A plain function pointer
  // suffices, since the lambdas in the table capture nothing.
  std::string (*message)(const std::string& path);
};

void PrintTo(const ChildFault& c, std::ostream* os) { *os << c.name; }

class ChildFaultTest : public ::testing::TestWithParam<ChildFault> {};

TEST_P(ChildFaultTest, ReportsTheFaultAndLeavesEverythingAsItWas) {
  const ChildFault& c = GetParam();
  TempDir dir;
  const std::string folder = dir / "f";
  fs::create_directory(folder);
  const std::string file = folder + "/out.xml";
  if (c.earlier) WriteBytes(file, kEarlier);
  // Both snapshots are taken in the child, as the parent does not see what the child mounts over
  // the folder. The parent only compares what comes back.
  const ChildOutcome outcome = InChild([&] {
    ChildOutcome o;
    o.skip = c.produce(folder, c.earlier);
    if (!o.skip.empty()) return o;
    o.before = TakeSnapshot(folder);
    o.message = c.action == Action::kWriteOutput ? WriteFailure(file, BigOutput()) : ReadFailure(file);
    o.after = TakeSnapshot(folder);
    return o;
  });
  if (!outcome.skip.empty()) GTEST_SKIP() << outcome.skip;
  EXPECT_EQ(outcome.message, c.message(file));
  EXPECT_EQ(outcome.after, outcome.before) << "before:\n"
                                           << Describe(outcome.before) << "after:\n"
                                           << Describe(outcome.after);
  if (c.earlier) {
    // Two equal snapshots could both lack the file, so its presence is checked separately.
    EXPECT_EQ(outcome.after.count("out.xml"), 1u);
  }
}

// Ignores the path, because this message does not contain it.
std::string StreamWriteError(const std::string&) { return kStreamWriteErrorMessage; }

// The disk fails to flush a file's data (an I/O error), as a failing disk does.
std::string FailingDataFlush(const std::string&, bool) { return FailSystemCall(__NR_fdatasync, EIO); }

std::string FileSizeLimit(const std::string&, bool) {
  // By default the signal ends a process that writes past its limit. Ignored, it lets the write
  // fail with an error that the writer can report.
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit {};
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0) return "no file size limit: " + SystemReason(errno);
  // Only the soft limit is lowered, which needs no privilege. It is 65,536 bytes, while BigOutput
  // makes 40,000 lines of 42 bytes, 1,680,000 in all, so the limit is met long before the end.
  limit.rlim_cur = 64 * 1024;
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return "cannot limit file sizes: " + SystemReason(errno);
  return "";
}

// Mounts a tmpfs with the options over the folder, holding the earlier output when there is one.
std::string TmpfsWith(const std::string& folder, bool earlier, const char* options) {
  // Must come before the mount, or the tmpfs would appear outside the child too.
  if (std::string why = PrivateMounts(); !why.empty()) return why;
  if (mount("tmpfs", folder.c_str(), "tmpfs", 0, options) != 0) {
    return std::string("cannot mount a tmpfs with ") + options + ": " + SystemReason(errno);
  }
  // The mount covers the folder and hides the file the parent put there, so the earlier output is
  // written again on the tmpfs.
  if (earlier) {
    std::ofstream out(folder + "/out.xml", std::ios::binary);
    out << kEarlier;
    if (!out.good()) return "cannot write the earlier output on the tmpfs";
  }
  return "";
}

std::string SmallTmpfs(const std::string& folder, bool earlier) {
  // Sized at 64 KiB, far below the 1,680,000 bytes of BigOutput, yet with ample room for the
  // earlier output.
  return TmpfsWith(folder, earlier, "size=64k,mode=0755");
}

// Room for the folder and the earlier output, but for no other file.
std::string NoFreeInode(const std::string& folder, bool earlier) {
  // The root folder of the tmpfs takes one inode and the earlier output the second, so the limit
  // is 2 with an earlier output and 1 without. Creating a further file then fails with ENOSPC
  // although free blocks remain.
  return TmpfsWith(folder, earlier, earlier ? "size=64k,mode=0755,nr_inodes=2" : "size=64k,mode=0755,nr_inodes=1");
}

std::string ReadOnlyBindMount(const std::string& folder, bool) {
  if (std::string why = PrivateMounts(); !why.empty()) return why;
  // Two calls are needed, since Linux ignores the read-only flag while making a bind mount and
  // applies it only on a remount. The folder is bound onto itself, so its path and content stay
  // the same.
  if (mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
      mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
    return "cannot bind-mount the folder read-only: " + SystemReason(errno);
  }
  return "";
}

// The ordinary user and group that root becomes in a child process.
constexpr uid_t kOrdinaryUser = 65534;
constexpr gid_t kOrdinaryGroup = 65534;

// Drops root and every group but the ordinary one, so that permission bits decide as they do for
// an ordinary user.
std::string OrdinaryUser(const std::string& folder, bool) {
  // Opens the test folder above to other users so that the new user can pass through it. This has
  // to happen while the process may still change the mode.
  chmod(fs::path(folder).parent_path().c_str(), 0755);
  // The user is changed last, because without root the process could no longer change its groups.
  // Real, effective and saved ids are all set, which leaves no way back to root.
  if (setgroups(0, nullptr) != 0 || setresgid(kOrdinaryGroup, kOrdinaryGroup, kOrdinaryGroup) != 0 ||
      setresuid(kOrdinaryUser, kOrdinaryUser, kOrdinaryUser) != 0) {
    return "cannot become an ordinary user: " + SystemReason(errno);
  }
  // A folder further up may still bar the way. That would give EACCES for a reason other than the
  // one under test, so the case is skipped.
  if (access(folder.c_str(), X_OK) != 0) return "an ordinary user cannot reach the test folder";
  return "";
}

// A template larger than the memory the process may still take.
std::string TemplateBeyondTheMemoryLimit(const std::string& folder, bool) {
#if defined(__SANITIZE_ADDRESS__)
  // GCC announces AddressSanitizer by a macro and Clang through __has_feature. The second check is
  // nested because a compiler without __has_feature could not parse it within a single condition.
  return "AddressSanitizer reserves more address space than any limit leaves";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return "AddressSanitizer reserves more address space than any limit leaves";
#endif
#endif
  // 67,108,864 bytes, written before the limit is set so that the string built here is not refused
  // itself.
  WriteBytes(folder + "/out.xml", std::string(64 << 20, 'x'));
  std::ifstream statm("/proc/self/statm");
  unsigned long long pages = 0;
  statm >> pages;
  if (!statm) return "no /proc/self/statm";
  // The first number in statm is the process's total size in pages. The limit becomes that size
  // plus 16 MiB, so ordinary work goes on but the 64 MiB template does not fit.
  const rlim_t room = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (16 << 20);
  struct rlimit limit {room, room};
  if (setrlimit(RLIMIT_AS, &limit) != 0) return "cannot limit the address space: " + SystemReason(errno);
  return "";
}

ChildFault UnreadableTemplate() {
  return {"TemplateWithoutReadPermission", true,
          [](const std::string& folder, bool earlier) {
            // Mode 0200 permits writing but not reading. It is set before the user changes, while
            // the process still owns the file.
            chmod((folder + "/out.xml").c_str(), 0200);
            return OrdinaryUser(folder, earlier);
          },
          Action::kReadTemplate, [](const std::string& path) { return CannotOpen(path, EACCES); }};
}

ChildFault UnwritableFolder(bool earlier) {
  return {"FolderWithoutWritePermission", earlier,
          [](const std::string& folder, bool e) {
            if (e) chmod((folder + "/out.xml").c_str(), 0666);
            // Mode 0555 lets the ordinary user enter and list the folder but create nothing in it.
            chmod(folder.c_str(), 0555);
            return OrdinaryUser(folder, e);
          },
          Action::kWriteOutput, [](const std::string& path) { return CannotCreate(path, EACCES); }};
}

// The faults differ in where they strike: a full disk or a failing flush hits an output already
// begun and gives the stream error, while missing inodes, a read-only mount or a folder without
// write permission stop its creation. In either case the second snapshot must show no remains.
INSTANTIATE_TEST_SUITE_P(
    RealFaults, ChildFaultTest,
    ::testing::Values(
        ChildFault{"FullDiskByFileSizeLimit", true, FileSizeLimit, Action::kWriteOutput, StreamWriteError},
        ChildFault{"FullDiskByFileSizeLimitWithoutEarlierOutput", false, FileSizeLimit, Action::kWriteOutput,
                   StreamWriteError},
        ChildFault{"FullDiskOnASmallTmpfs", true, SmallTmpfs, Action::kWriteOutput, StreamWriteError},
        ChildFault{"FailingDataFlushOfTheNewFile", true, FailingDataFlush, Action::kWriteOutput, StreamWriteError},
        ChildFault{"FullDiskOnASmallTmpfsWithoutEarlierOutput", false, SmallTmpfs, Action::kWriteOutput,
                   StreamWriteError},
        ChildFault{"NoRoomForAnotherFile", true, NoFreeInode, Action::kWriteOutput,
                   [](const std::string& path) { return CannotCreate(path, ENOSPC); }},
        ChildFault{"NoRoomForAnotherFileWithoutEarlierOutput", false, NoFreeInode, Action::kWriteOutput,
                   [](const std::string& path) { return CannotCreate(path, ENOSPC); }},
        ChildFault{"ReadOnlyMountWithEarlierOutput", true, ReadOnlyBindMount, Action::kWriteOutput,
                   [](const std::string& path) { return CannotCreate(path, EROFS); }},
        ChildFault{"ReadOnlyMount", false, ReadOnlyBindMount, Action::kWriteOutput,
                   [](const std::string& path) { return CannotCreate(path, EROFS); }},
        UnwritableFolder(false), UnreadableTemplate(),
        ChildFault{"TemplateBeyondTheMemoryLimit", false, TemplateBeyondTheMemoryLimit, Action::kReadTemplate,
                   [](const std::string& path) { return "Cannot open file \"" + path + "\". Not enough memory"; }}),
    [](const ::testing::TestParamInfo<ChildFault>& info) { return std::string(info.param.name); });

// ---- an error escaping a run ----

// A run over the engine's own two outputs, the device descriptions, on the real files.
const Output* const kDeviceDescriptions[] = {&kDeviceDescriptionQV, &kDeviceDescriptionRTI};

// The outputs are handled in the order of the array, QV before RTI. The tests below rely on that
// when they expect the first to be written and the second to fail.
RunResult RunDeviceDescriptions(LogSink& log, const std::string& folder, const PlayerCountReader& players) {
  Context ctx{RealFileSystem(), Windows1252(), log};
  return RunGeneration(ctx, kDeviceDescriptions, folder, players);
}

TEST(RunFaultTest, AFullDiskEndsTheRunAndKeepsWhatWasWrittenBefore) {
  TempDir dir;
  const std::string folder = dir / "drv";
  fs::create_directory(folder);
  // The third file is not among the outputs of this run; it is there to show that it stays as it
  // was.
  const char* files[] = {"0_DeviceDescription_QV.xml", "0_DeviceDescription_RTI.xml", "1_ConfigSettings.xml"};
  for (const char* file : files) {
    WriteBytes(folder + "/" + file, kEarlier);
    WriteBytes(folder + "/Template_" + file, "<a/>\r\n%PLAYER_COUNT%\r\n");
  }
  std::string large = "<a/>\r\n%PLAYER_COUNT%\r\n";
  // These lines come to about 139,000 bytes, over the limit of 65,536, whereas the QV template
  // stays tiny. The disk therefore fills up during the second output.
  for (int i = 0; i < 4000; ++i) large += "<Setting Name=\"plain line " + std::to_string(i) + "\"/>\r\n";
  WriteBytes(folder + "/Template_0_DeviceDescription_RTI.xml", large);

  const ChildOutcome outcome = InChild([&] {
    ChildOutcome o;
    // Set in the child only after the parent has written the large template, which would itself
    // exceed the limit.
    o.skip = FileSizeLimit(folder, true);
    if (!o.skip.empty()) return o;
    o.before = TakeSnapshot(folder);
    RecordingLog log;
    try {
      RunDeviceDescriptions(log, folder, [] { return 2; });
    } catch (const GenerationError& e) {
      o.message = e.what();
    }
    o.log = log.lines;
    o.after = TakeSnapshot(folder);
    return o;
  });
  if (!outcome.skip.empty()) GTEST_SKIP() << outcome.skip;

  EXPECT_EQ(outcome.message, kStreamWriteErrorMessage);
  // The player count is logged for both outputs, so the second one had reached its placeholder
  // before its write failed. The 1 is the placeholder's index counted from 0: it stands on the
  // second line.
  EXPECT_EQ(outcome.log, (Lines{
                             "Working in folder: " + folder + "/",
                             "Added player count of 2 to DeviceDescription at 1",
                             "Added player count of 2 to DeviceDescription at 1",
                         }));
  // Only the QV output may change. WithBytes puts the new content into its entry and keeps the
  // rest, so a changed owner or mode would also show.
  Snapshot expected = outcome.before;
  std::string& entry = expected["0_DeviceDescription_QV.xml"];
  entry = WithBytes(entry, "<a/>\r\n2\r\n");
  EXPECT_EQ(outcome.after, expected) << "expected:\n" << Describe(expected) << "after:\n" << Describe(outcome.after);
}

// ---- templates that cannot be opened ----

TEST(TemplateFaultTest, ATemplateThatCannotBeOpenedTouchesNoOutput) {
  struct Case {
    const char* name;
    Produce produce;  // makes the template at dir/Template_out.xml unopenable
    int error;
  } cases[] = {
      {"write-locked by another open file",
       [](const std::string& dir, Undo& undo) {
         // The file has to be written before the lock is taken, and undo holds the lock until the
         // end of this case.
         WriteBytes(dir + "/Template_out.xml", "line\r\n");
         return LockElsewhere(dir + "/Template_out.xml", F_WRLCK, undo);
       },
       EAGAIN},
      {"a socket",
       [](const std::string& dir, Undo& undo) {
         const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
         struct sockaddr_un address {};
         address.sun_family = AF_UNIX;
         const std::string path = dir + "/Template_out.xml";
         // The path must leave room for its terminating NUL in the fixed array, hence the
         // comparison with "at least" and the copy of one byte more than its length.
         if (fd < 0 || path.size() >= sizeof address.sun_path) return std::string("no socket for the template");
         std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
         // Registered before bind, so the descriptor is also closed when bind fails.
         undo.Add([fd] { close(fd); });
         if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
           return "cannot bind a socket: " + SystemReason(errno);
         }
         return std::string();
       },
       ENXIO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteBytes(dir / "out.xml", kEarlier);
    Undo undo;
    // Unlike the parameterized tests, a fault that cannot be produced counts as a failure here,
    // and the loop goes on to the next case.
    if (const std::string why = c.produce(dir.path(), undo); !why.empty()) {
      ADD_FAILURE() << "cannot produce the fault: " << why;
      continue;
    }
    // The template has to count as existing, so that the error below comes from opening it and not
    // from its absence.
    ASSERT_TRUE(RealFileSystem().FileExists(dir / "Template_out.xml"));
    const Snapshot before = TakeSnapshot(dir.path());
    RecordingLog log;
    Context ctx{RealFileSystem(), Windows1252(), log};
    std::string message;
    try {
      // Both paths are given with superfluous parts, while the expected message names the tidied
      // template path.
      DeviceDescription_Create(ctx, dir.path() + "//Template_out.xml", dir.path() + "/./out.xml", 3);
    } catch (const GenerationError& e) {
      message = e.what();
    }
    EXPECT_EQ(message, CannotOpen(dir / "Template_out.xml", c.error));
    EXPECT_EQ(TakeSnapshot(dir.path()), before);
    EXPECT_EQ(log.lines, Lines{});
  }
}

// ---- the folder going away during a run ----

TEST(FolderFaultTest, FolderRemovedBetweenOutputsFailsTheRemainingOutputsWithoutAnError) {
  TempDir dir;
  const std::string folder = dir / "drv";
  fs::create_directory(folder);
  for (const Output* output : kDeviceDescriptions) {
    WriteBytes(folder + "/Template_" + std::string(output->file_name), "<a/>\r\n%PLAYER_COUNT%\r\n");
  }
  RecordingLog log;
  // Counts the calls of the player count reader, which asks once for each output.
  int reads = 0;
  RunResult result;
  EXPECT_NO_THROW(result = RunDeviceDescriptions(log, folder, [&] {
                    // The second call belongs to RTI: QV is finished by then, and the folder
                    // vanishes before the RTI output can be made. The count is still returned, so
                    // the failure comes from the missing folder alone.
                    if (++reads == 2) fs::remove_all(folder);
                    return 2;
                  }));
  // A missing folder is logged for the output concerned and the run returns normally, in contrast
  // to the full disk above, which ends the run with an error.
  EXPECT_EQ(log.lines, (Lines{
                           "Working in folder: " + folder + "/",
                           "Added player count of 2 to DeviceDescription at 1",
                           "ERROR: Can't create DeviceDescription (RTI)",
                       }));
  EXPECT_EQ(result.written, std::vector<const Output*>{&kDeviceDescriptionQV});
  EXPECT_EQ(result.not_produced, std::vector<const Output*>{&kDeviceDescriptionRTI});
  // The run must not create the folder again to place its output.
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(dir.Entries(), Lines{});
}

TEST(FolderFaultTest, FolderRemovedAfterTheTemplateWasReadCannotTakeTheOutput) {
  TempDir dir;
  const std::string folder = dir / "drv";
  fs::create_directory(folder);
  WriteBytes(folder + "/Template_out.xml", "a\r\nb\r\n");
  RecordingLog log;
  Context ctx{RealFileSystem(), Windows1252(), log};
  std::string message;
  try {
    ExpandTemplate(ctx, folder + "/Template_out.xml", folder + "/out.xml", [&](std::size_t index, std::string_view) {
      // The visitor is called while the template's lines are walked, after the file was read
      // whole, so the removal affects only the output.
      if (index == 0) fs::remove_all(folder);
      // The cast gives the lambda a pointer return type; a bare nullptr would make it
      // std::nullptr_t.
      return static_cast<const LineList*>(nullptr);
    });
  } catch (const GenerationError& e) {
    message = e.what();
  }
  EXPECT_EQ(message, CannotCreate(folder + "/out.xml", ENOENT));
  EXPECT_EQ(dir.Entries(), Lines{});
}

// ---- what a replacement keeps ----

TEST(ReplacementTest, KeepsLinksPermissionBitsAndOwnersAndLeavesNoTemporaryFile) {
  TempDir dir;
  fs::create_directory(dir / "real");
  WriteBytes(dir / "real/out.xml", kEarlier);
  ASSERT_EQ(chmod((dir / "real/out.xml").c_str(), 0640), 0);
  // Only root may give a file to another user, so the foreign owner is set, and later expected,
  // only when the test runs as root.
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown((dir / "real/out.xml").c_str(), 1234, 4321), 0);
  }
  fs::create_symlink("real/out.xml", dir / "link.xml");
  WriteBytes(dir / "plain.xml", kEarlier);
  ASSERT_EQ(chmod((dir / "plain.xml").c_str(), 0604), 0);
  WriteBytes(dir / "set-id.xml", kEarlier);
  // Set-user-id, set-group-id and sticky bits on top of 0755. The mode is set after the content is
  // written, because writing to a file can clear the set-id bits.
  ASSERT_EQ(chmod((dir / "set-id.xml").c_str(), 07755), 0);

  EXPECT_EQ(WriteFailure(dir / "link.xml", {"through the link"}), "");
  EXPECT_EQ(WriteFailure(dir / "plain.xml", {"in place"}), "");
  EXPECT_EQ(WriteFailure(dir / "fresh.xml", {"new"}), "");
  EXPECT_EQ(WriteFailure(dir / "set-id.xml", {"set-id"}), "");

  const Snapshot after = TakeSnapshot(dir.path());
  const std::string owner = root ? "1234:4321" : std::to_string(geteuid()) + ":" + std::to_string(getegid());
  const std::string ours = std::to_string(geteuid()) + ":" + std::to_string(getegid());
  // The mask can only be read by setting it, so it is set to 0 and put back at once.
  const mode_t mask = umask(0);
  umask(mask);
  std::ostringstream fresh_mode, folder_mode;
  // A file that did not exist gets the ordinary creation mode: with a mask of 022 that is 644, and
  // 755 for the folder.
  fresh_mode << std::oct << (0666 & ~mask);
  folder_mode << std::oct << (0777 & ~mask);
  // Comparing the whole folder covers everything together: the link is still a link, its target
  // has the new content, and a leftover temporary file would be an extra entry.
  EXPECT_EQ(after, (Snapshot{
                       {"fresh.xml", "file " + fresh_mode.str() + " " + ours + " new\r\n"},
                       {"link.xml", "link to real/out.xml"},
                       {"plain.xml", "file 604 " + ours + " in place\r\n"},
                       {"real", "folder " + folder_mode.str() + " " + ours},
                       {"real/out.xml", "file 640 " + owner + " through the link\r\n"},
                       {"set-id.xml", "file 7755 " + ours + " set-id\r\n"},
                   }))
      << Describe(after);
}

TEST(ReplacementTest, AnOrdinaryUserReplacesAnOutputWritableThroughItsGroupOrOtherBits) {
  struct Case {
    const char* name;
    // The system consults a single set of bits: the group's when the user is in the file's group,
    // otherwise the others'. With 0464 the group may write, so the same mode succeeds for the
    // user's own group and fails for group 0, where the final 4 applies.
    mode_t mode;        // of the earlier output, owned by root
    gid_t group;        // of the earlier output
    bool replaced;      // rewritten in place, keeping its owner; else "Cannot create file" for want of permission
  } cases[] = {
      {"group bits of the user's group", 0464, kOrdinaryGroup, true},
      {"other bits", 0446, 0, true},
      {"group bits of another group", 0464, 0, false},
      {"no write bit of the user's", 0644, kOrdinaryGroup, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string folder = dir / "f";
    fs::create_directory(folder);
    const std::string file = folder + "/out.xml";
    WriteBytes(file, kEarlier);
    const ChildOutcome outcome = InChild([&] {
      ChildOutcome o;
      // Done while the child is still root. The ordinary user gets the folder and could rename a
      // file over the output there, so the outcome depends on the output's own mode.
      if (chown(folder.c_str(), kOrdinaryUser, kOrdinaryGroup) != 0 || chown(file.c_str(), 0, c.group) != 0 ||
          chmod(file.c_str(), c.mode) != 0) {
        o.skip = "cannot give the output its owner and mode: " + SystemReason(errno);
        return o;
      }
      o.skip = OrdinaryUser(folder, true);
      if (!o.skip.empty()) return o;
      o.before = TakeSnapshot(folder);
      o.message = WriteFailure(file, {"new"});
      o.after = TakeSnapshot(folder);
      return o;
    });
    if (!outcome.skip.empty()) GTEST_SKIP() << outcome.skip;
    std::ostringstream mode;
    mode << std::oct << c.mode;
    if (c.replaced) {
      EXPECT_EQ(outcome.message, "");
      // The owner is still 0, which shows that the existing file was rewritten; a new file would
      // belong to the ordinary user.
      EXPECT_EQ(outcome.after, (Snapshot{{"out.xml", "file " + mode.str() + " 0:" + std::to_string(c.group) + " new\r\n"}}))
          << Describe(outcome.after);
    } else {
      EXPECT_EQ(outcome.message, CannotCreate(file, EACCES));
      EXPECT_EQ(outcome.after, outcome.before) << Describe(outcome.after);
      // Also fixes the mode, owner and content themselves, so that the case cannot pass with a
      // setup that did not take effect.
      EXPECT_EQ(outcome.after.at("out.xml"), "file " + mode.str() + " 0:" + std::to_string(c.group) + " " + kEarlier);
    }
  }
}

// ---- rewriting in place what a replacement would damage ----

struct InPlaceCase {
  const char* name;
  std::function<std::string(const std::string& folder)> produce;  // in the child, with out.xml there
  bool full_disk;  // the rewrite runs out of room and must put the earlier bytes back
};

void PrintTo(const InPlaceCase& c, std::ostream* os) { *os << c.name; }

class InPlaceTest : public ::testing::TestWithParam<InPlaceCase> {};

// out.xml with its content replaced by bytes in a snapshot, its second name too when it has one.
Snapshot WithContent(Snapshot snapshot, const std::string& bytes) {
  // Both names lead to the same inode, so new content written in place shows under each. A name
  // missing from the snapshot is skipped.
  for (const char* name : {"out.xml", "second-name.xml"}) {
    const auto it = snapshot.find(name);
    if (it != snapshot.end()) it->second = WithBytes(it->second, bytes);
  }
  return snapshot;
}

// Each case makes a replacement by a new file either impossible or lossy, so the output has to be
// rewritten where it is. The inode, the attribute and the snapshot together show that this
// happened.
TEST_P(InPlaceTest, KeepsTheInodeLinksOwnerModeAndAttributesAndOnFailureTheEarlierBytes) {
  const InPlaceCase& c = GetParam();
  TempDir dir;
  const std::string folder = dir / "f";
  fs::create_directory(folder);
  const std::string file = folder + "/out.xml";
  WriteBytes(file, kEarlier);
  // Writable by everyone, so that a child turned into an ordinary user may still write to the file
  // whatever the folder forbids.
  ASSERT_EQ(chmod(file.c_str(), 0666), 0);
  // A freshly created file would not carry this attribute, so it reveals a replacement. File
  // systems without user attributes skip the test.
  if (setxattr(file.c_str(), "user.note", "kept", 4, 0) != 0) GTEST_SKIP() << "no user attributes: " << SystemReason(errno);
  struct stat before_st;
  ASSERT_EQ(stat(file.c_str(), &before_st), 0);
  const ChildOutcome outcome = InChild([&] {
    ChildOutcome o;
    o.skip = c.produce(folder);
    if (!o.skip.empty()) return o;
    // Set last, so that the limit affects only the write under test and not the preparation.
    if (c.full_disk) o.skip = FileSizeLimit(folder, true);
    if (!o.skip.empty()) return o;
    o.before = TakeSnapshot(folder);
    o.message = WriteFailure(file, c.full_disk ? BigOutput() : Lines{"new", "lines"});
    o.after = TakeSnapshot(folder);
    struct stat st;
    char note[16] = {};
    const ssize_t length = getxattr(file.c_str(), "user.note", note, sizeof note - 1);
    // Both facts are gathered in the child and travel back as log lines. The inode is compared
    // with the one read before the child started.
    o.log = {stat(file.c_str(), &st) == 0 && st.st_ino == before_st.st_ino ? "same inode" : "another inode",
             length > 0 ? std::string(note, static_cast<std::size_t>(length)) : "attribute lost"};
    // Lets the parent delete the folder afterwards. Where the flag was not set this changes
    // nothing.
    ChangeInodeFlags(folder, 0, FS_IMMUTABLE_FL);
    return o;
  });
  if (!outcome.skip.empty()) GTEST_SKIP() << outcome.skip;
  EXPECT_EQ(outcome.message, c.full_disk ? std::string(kStreamWriteErrorMessage) : "");
  // After a full disk the bytes already overwritten must be back, so the earlier snapshot is
  // expected unchanged. Otherwise the two lines appear as "new\r\nlines\r\n" under each name of
  // the file.
  const Snapshot expected = c.full_disk ? outcome.before : WithContent(outcome.before, "new\r\nlines\r\n");
  EXPECT_EQ(outcome.after, expected) << "expected:\n" << Describe(expected) << "after:\n" << Describe(outcome.after);
  EXPECT_EQ(outcome.log, (Lines{"same inode", "kept"}));
}

std::string SecondName(const std::string& folder) {
  // Renaming a new file over out.xml would leave the second name on the old content and separate
  // the two.
  if (link((folder + "/out.xml").c_str(), (folder + "/second-name.xml").c_str()) != 0) {
    return "cannot make a hard link: " + SystemReason(errno);
  }
  return "";
}

INSTANTIATE_TEST_SUITE_P(
    RealFaults, InPlaceTest,
    ::testing::Values(
        InPlaceCase{"SecondHardLink", SecondName, false},
        InPlaceCase{"SecondHardLinkOnAFullDisk", SecondName, true},
        InPlaceCase{"ImmutableFolder",
                    [](const std::string& folder) {
                      // No temporary file can be created in an immutable folder, but a file
                      // already in it can still be written.
                      return ChangeInodeFlags(folder, FS_IMMUTABLE_FL, 0)
                                 ? std::string()
                                 : "the file system refuses inode flags here: " + SystemReason(errno);
                    },
                    false},
        InPlaceCase{"FolderWithoutWritePermission",
                    [](const std::string& folder) {
                      // The mode is changed before root is dropped. The ordinary user can then
                      // create nothing beside the output, though the output itself is writable.
                      chmod(folder.c_str(), 0555);
                      return OrdinaryUser(folder, true);
                    },
                    false},
        InPlaceCase{"FolderWithoutWritePermissionOnAFullDisk",
                    [](const std::string& folder) {
                      // The hardest combination: the rewrite fails halfway, and no second file can
                      // be made in the folder to hold the earlier bytes.
                      chmod(folder.c_str(), 0555);
                      return OrdinaryUser(folder, true);
                    },
                    true},
        InPlaceCase{"AnotherOwner",
                    [](const std::string& folder) {
                      // Here the folder would permit a replacement, but the new file would belong
                      // to the ordinary user instead of 1234. The change of owner needs root and
                      // so comes before OrdinaryUser.
                      chmod(folder.c_str(), 0777);
                      if (chown((folder + "/out.xml").c_str(), 1234, 1234) != 0) return "cannot chown: " + SystemReason(errno);
                      return OrdinaryUser(folder, true);
                    },
                    false},
        InPlaceCase{"StickyFolderOfAnotherOwner",
                    [](const std::string& folder) {
                      // In a sticky folder only the owner of the file or of the folder, or root,
                      // may rename over an entry. The ordinary user is none of these, yet the mode
                      // 0666 of the output lets it write the content.
                      chmod(folder.c_str(), 01777);
                      return OrdinaryUser(folder, true);
                    },
                    false}),
    [](const ::testing::TestParamInfo<InPlaceCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mirelund

#endif  // _WIN32
