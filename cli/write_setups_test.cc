// Real destinations and real faults, each through a whole run of the command: its exit status
// and messages, the bytes under every name, and the folder's listing afterwards.
#ifndef _WIN32

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stddef.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <chrono>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "blocks/outputs.h"
#include "cli/generate_command.h"
#include "engine/errors.h"
#include "engine/platform/linux_outputs.h"
#include "engine/platform/process.h"
#include "engine/testing/child_process.h"
#include "engine/testing/folder_listing.h"
#include "engine/testing/os_faults.h"
#include "engine/testing/test_support.h"

namespace mirelund {
namespace {

namespace fs = std::filesystem;
using testing::Child;
using testing::ChildResult;
using testing::FailSystemCall;
using testing::HowItEnded;
using testing::ListFolder;
using testing::ReadBytes;
using testing::SystemReason;
using testing::TempDir;
using testing::WriteBytes;

// Every name below a folder, links not followed, with what it is (see ListFolder); plus
// "(status)", "(stderr)", "(received)" and the like for what a run said.
using Facts = testing::Listing;

Facts Listing(const std::string& folder) { return ListFolder(folder); }

// The names whose facts differ, each with the start of both facts.
std::string Differences(const Facts& expected, const Facts& actual) {
  // Builds three lines for each name that differs: the name, what was expected and what was found.
  // Equal maps give an empty text.
  std::string text;
  // A fact can hold a whole output file, so a message shows its first 60 bytes and its full size.
  // A name that the map lacks shows as "(nothing)".
  const auto shown = [](const Facts& facts, const std::string& name) {
    const auto it = facts.find(name);
    return it == facts.end() ? std::string("(nothing)") : it->second.substr(0, 60) + " (" +
                                                              std::to_string(it->second.size()) + " bytes)";
  };
  std::set<std::string> names;
  for (const auto& [name, fact] : expected) names.insert(name);
  for (const auto& [name, fact] : actual) names.insert(name);
  for (const std::string& name : names) {
    // The order of these tests matters. A name held by one map only shows "(nothing)" on one side
    // and a size on the other, so the first test fails and at() is reached only when both maps
    // hold the name. The last comparison takes the whole facts, so two of equal size and equal
    // start that differ further on are still listed.
    if (shown(expected, name) == shown(actual, name) && expected.count(name) && actual.at(name) == expected.at(name)) {
      continue;
    }
    text += "  " + name + "\n    expected " + shown(expected, name) + "\n    actual   " + shown(actual, name) + "\n";
  }
  return text;
}

// Puts each name and fact behind its own length, because a fact may hold any bytes, colons and
// line ends included, and no separator would do. A name "a" with the fact "xy" becomes "1:a2:xy".
// Deserialize reads exactly this form, so the two have to change together.
std::string Serialize(const Facts& facts) {
  std::string text;
  for (const auto& [name, fact] : facts) {
    text += std::to_string(name.size()) + ":" + name + std::to_string(fact.size()) + ":" + fact;
  }
  return text;
}

Facts Deserialize(const std::string& text) {
  Facts facts;
  std::size_t pos = 0;
  // Reads one length, its colon and that many bytes, then moves pos behind them. In "1:a2:xy" the
  // first call returns "a" and leaves pos at 3, the second returns "xy" and leaves it at 7, the
  // end.
  const auto get = [&] {
    const std::size_t colon = text.find(':', pos);
    const std::size_t size = std::stoul(text.substr(pos, colon - pos));
    std::string s = text.substr(colon + 1, size);
    pos = colon + 1 + size;
    return s;
  };
  while (pos < text.size()) {
    // The name needs a statement of its own. In facts[get()] = get() the right side is evaluated
    // first, so the fact's place and the name's place would be swapped.
    std::string name = get();
    facts[name] = get();
  }
  return facts;
}

// Reads until the end of the data, which for a pipe comes only when every descriptor of its
// writing end is closed. An interrupted read is tried again; after another error the bytes that
// came so far are returned.
std::string ReadAll(int fd) {
  std::string bytes;
  char chunk[1 << 16];
  for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
  return bytes;
}

// Goes on after a short write with the bytes that remain. It gives up without a report at the
// first write that fails, so callers learn of missing bytes only from what the command then does.
void WriteAllTo(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Runs body in a child process (see testing::InChild) and returns the facts it reports.
Facts InChild(const std::function<Facts()>& body) {
  // Only a string comes back from the child, hence the trip through Serialize. Changes that body
  // makes to this process's other memory, such as new entries in the cache of Generated, are lost
  // with the child.
  const ChildResult child = testing::InChild([&] { return Serialize(body()); });
  // Neither this entry nor "(child failed)" comes with the usual facts, so a caller has to look
  // for both before it asks for "(status)" or any other name.
  if (!child.failure.empty()) return {{"(skip)", child.failure}};
  if (!child.Succeeded()) return {{"(child failed)", child.Ended() + ": " + child.report}};
  return Deserialize(child.report);
}

// The six templates of the example folder.
std::map<std::string, std::string> Templates() {
  std::map<std::string, std::string> templates;
  for (const Output* output : Outputs()) {
    const std::string name = "Template_" + std::string(output->file_name);
    templates[name] = ReadBytes(std::string(MIRELUND_EXAMPLES_DIR) + "/" + name);
  }
  return templates;
}

// The bytes of every output of a run over the example templates with that many players.
const std::map<std::string, std::string>& Generated(int players) {
  // Each player count is run once per process and then served from here. Children inherit what was
  // filled before the fork, so tests call Generated for the counts they need first. The returned
  // reference stays valid while other counts are added, because a map does not move its elements.
  static std::map<int, std::map<std::string, std::string>> cache;
  auto& outputs = cache[players];
  if (outputs.empty()) {
    TempDir dir;
    for (const auto& [name, bytes] : Templates()) WriteBytes(dir / name, bytes);
    std::ostringstream out, err;
    const std::vector<std::string> args{"--players", std::to_string(players), dir.path()};
    // Runs the command inside this process, on a folder that holds the templates and no outputs. A
    // wrong status is recorded as a test failure but does not stop the loop below, which stores
    // whatever can be read.
    EXPECT_EQ(RunGenerateCommand(args, out, err, RealFileSystem(), SystemAnsiCodePage()), kExitWritten) << err.str();
    for (const Output* output : Outputs()) {
      const std::string name(output->file_name);
      outputs[name] = ReadBytes(dir / name);
    }
  }
  return outputs;
}

std::vector<std::string> OutputNames() {
  std::vector<std::string> names;
  for (const Output* output : Outputs()) names.emplace_back(output->file_name);
  return names;
}

// A folder for one run: the six templates, and the earlier outputs of a run with 2 players, each
// writable by everyone so that an ordinary user may rewrite them.
class Stage {
 public:
  Stage() : folder_(dir_ / "drv") {
    // The folder's parent has to be searchable by other users too, or the runs as an ordinary user
    // would fail on the path before they reach what they are about.
    chmod(dir_.path().c_str(), 0755);
    fs::create_directory(folder_);
    for (const auto& [name, bytes] : Templates()) WriteBytes(Path(name), bytes);
    // Bytes of a 2-player run give a later run with 3 or 100 players something to replace, and a
    // run with 2 players something that is already up to date.
    for (const auto& [name, bytes] : Generated(2)) {
      WriteBytes(Path(name), bytes);
      chmod(Path(name).c_str(), 0666);
    }
  }

  const std::string& folder() const { return folder_; }
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }

 private:
  // Must stay declared before folder_, whose initializer uses it: members are initialized in the
  // order of their declaration.
  TempDir dir_;
  std::string folder_;
};

// How the command's standard output is connected.
enum class Stdout { kFile, kDevFull, kClosed, kBrokenPipe };  // kBrokenPipe: a pipe whose reader has gone

// How its standard error is connected: to its own file, to standard output (2>&1), or closed
// together with standard input.
enum class Stderr { kFile, kToStdout, kClosedWithStdin };

// How one run of the command is started. The setups fill it by position, as in Launch{{...},
// false, Stdout::kFile, limit}, so a new field belongs at the end, with a default, and the present
// order has to stay.
struct Launch {
  std::vector<std::string> args;
  bool ordinary_user = false;  // run through setpriv as nobody
  Stdout out = Stdout::kFile;
  // In bytes, for any file the command writes. RLIM_INFINITY means that Start makes no setrlimit
  // call and the inherited limit stays; memory_limit works in the same way.
  rlim_t file_size_limit = RLIM_INFINITY;
  Stderr err = Stderr::kFile;
  rlim_t memory_limit = RLIM_INFINITY;  // of the address space
  std::vector<std::string> env = {};    // NAME=value set for the command
};

// Starts mirelund-generate; its standard error goes to the returned descriptor when err_pipe is set.
pid_t Start(const Launch& launch, const std::string& out_path, const std::string& err_path, int* err_pipe = nullptr) {
  int fds[2] = {-1, -1};
  if (err_pipe != nullptr && pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  // Taken by the parent, and also when fork fails, in which case the caller gets -1.
  if (pid != 0) {
    if (err_pipe != nullptr) {
      // The parent has to give up its copy of the writing end. While it stayed open, ReadAll on
      // the other end would never see the end of the data, even after the command had finished.
      close(fds[1]);
      *err_pipe = fds[0];
    }
    return pid;
  }
  const int in = open("/dev/null", O_RDONLY);
  const int err = err_pipe != nullptr ? fds[1] : open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Every write to /dev/full fails with "No space left on device", which gives a full disk without
  // filling one. In the other cases the file is opened even if standard output is closed or
  // replaced below.
  const int out = launch.out == Stdout::kDevFull ? open("/dev/full", O_WRONLY)
                                                 : open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int broken[2] = {-1, -1};
  // With the only reading end closed, a write to the other end raises SIGPIPE, or fails with EPIPE
  // where that signal is ignored.
  if (launch.out == Stdout::kBrokenPipe && pipe(broken) == 0) close(broken[0]);
  dup2(in, 0);
  dup2(launch.out == Stdout::kBrokenPipe ? broken[1] : out, 1);
  // Has to follow the line that sets descriptor 1, since kToStdout copies whatever 1 is by then,
  // and has to precede the closing of 1 for the same reason.
  dup2(launch.err == Stderr::kToStdout ? 1 : err, 2);
  if (launch.out == Stdout::kClosed) close(1);
  // A program gets the lowest free number for each file it opens. With 0 and 2 closed, a file
  // opened by the command can become descriptor 2, and a warning meant for standard error would
  // then land in that file.
  if (launch.err == Stderr::kClosedWithStdin) {
    close(0);
    close(2);
  }
  // Drops the originals of the copies made above and everything inherited from the test process,
  // so that the command holds no pipe end that would keep another reader from seeing the end.
  close_range(3, ~0U, 0);
  if (launch.file_size_limit != RLIM_INFINITY) {
    // Soft and hard limit are the same, so an ordinary user cannot raise it again. It is set after
    // the fork and therefore binds the command alone, not the test process.
    struct rlimit limit {launch.file_size_limit, launch.file_size_limit};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  if (launch.memory_limit != RLIM_INFINITY) {
    struct rlimit limit {launch.memory_limit, launch.memory_limit};
    setrlimit(RLIMIT_AS, &limit);
  }
  // putenv keeps the pointer it is given instead of copying the text, so the copy must outlive the
  // loop; execv then replaces the whole process.
  for (const std::string& setting : launch.env) putenv(strdup(setting.c_str()));
  std::vector<std::string> argv;
  // The full path is needed because execv does not search PATH. The "--" ends setpriv's own
  // options, so that what follows is taken as the command and its arguments.
  if (launch.ordinary_user) argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
  argv.push_back(MIRELUND_GENERATE_EXE);
  argv.insert(argv.end(), launch.args.begin(), launch.args.end());
  std::vector<char*> pointers;
  // Pointers are taken only once argv is complete. Adding another argument could move the strings,
  // and a short string keeps its characters inside itself.
  for (std::string& arg : argv) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  execv(pointers[0], pointers.data());
  // Reached only if execv failed, and seen by the test as exit status 127. _exit leaves out the
  // exit handlers and buffered output that this copy of the test process inherited.
  _exit(127);
}


// Runs the command to its end, adding "(status)", "(stdout)" and "(stderr)" to facts.
void RunToEnd(const Launch& launch, Facts* facts) {
  // An array rather than a constant, because mkstemp writes the chosen name over the X's. The
  // files lie outside the stage's folder and so stay out of its listing. They remain empty where
  // Launch connects the stream elsewhere: with kToStdout, for instance, "(stderr)" is empty.
  char out_path[] = "/tmp/mirelund-out-XXXXXX";
  char err_path[] = "/tmp/mirelund-err-XXXXXX";
  close(mkstemp(out_path));
  close(mkstemp(err_path));
  const pid_t pid = Start(launch, out_path, err_path);
  int status = 0;
  waitpid(pid, &status, 0);
  (*facts)["(status)"] = HowItEnded(status);
  (*facts)["(stdout)"] = ReadBytes(out_path);
  (*facts)["(stderr)"] = ReadBytes(err_path);
  unlink(out_path);
  unlink(err_path);
}

// What was there before the run, with the outputs listed in `fresh` holding the bytes of the run
// with that many players; owner and mode stay as they were.
Facts Written(Facts facts, const std::vector<std::string>& fresh, int players) {
  for (const std::string& name : fresh) {
    std::string& fact = facts[name];
    // Links, devices, pipes and folders keep their facts even when named in fresh. That is why a
    // setup with a link or a pipe among the outputs can still pass all output names.
    if (fact.rfind("file ", 0) != 0) continue;
    // A file's fact is read here as "file ", two fields without spaces, and then the bytes. In
    // "file A B data" the first search finds the space at 6, the second the one at 8, and the nine
    // characters up to there, "file A B ", are kept in front of the new bytes.
    const std::size_t owner_end = fact.find(' ', fact.find(' ', 5) + 1);
    fact = fact.substr(0, owner_end + 1) + Generated(players).at(name);
  }
  return facts;
}

// facts with the file `name` holding what `output` holds after a run with that many players.
Facts WrittenUnder(Facts facts, const std::string& name, const std::string& output, int players) {
  // Unlike Written this does not look at the kind of the fact, so name has to stand for a regular
  // file that the listing holds.
  std::string& fact = facts[name];
  const std::size_t owner_end = fact.find(' ', fact.find(' ', 5) + 1);
  fact = fact.substr(0, owner_end + 1) + Generated(players).at(output);
  return facts;
}

// The command writes its outputs in the order of Outputs(), so a run that stops at one of them
// leaves exactly those before it renewed. A run that stops at the sixth is expected to have
// written FirstOutputs(5).
std::vector<std::string> FirstOutputs(std::size_t count) {
  std::vector<std::string> names = OutputNames();
  names.resize(std::min(count, names.size()));
  return names;
}

// A private mount table with a small tmpfs at path.
std::string SmallTmpfsAt(const std::string& path) {
  if (unshare(CLONE_NEWNS) != 0) return "no private mount namespace: " + SystemReason(errno);
  // A new mount namespace starts as a copy whose mounts may still pass changes on to the original.
  // Making them all private first keeps the mounts that follow inside this process and its
  // children; they go away when the last of these ends.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return "mounts stay shared: " + SystemReason(errno);
  fs::create_directory(path);
  // Mounted without the nodev flag, so a device node made on it works even where the file system
  // of the temporary folder would refuse one.
  if (mount("tmpfs", path.c_str(), "tmpfs", 0, "size=256k,mode=0755") != 0) return "no tmpfs: " + SystemReason(errno);
  return "";
}

// One row of the table below. prepare changes the fresh stage, the folder is listed, the command
// runs, the joins add their facts, and the folder is listed again; expected then turns the first
// listing into what the second should be.
struct WriteSetup {
  // Also the last part of the test's name, so it has to be unique and made of letters, digits and
  // underscores only.
  const char* name;
  Launch launch;  // "{folder}" in an argument stands for the stage's folder
  // Prepares the stage in the child as root; returns why the machine cannot, or "". May leave a
  // helper running whose result it puts in *facts once joined.
  std::function<std::string(const Stage& stage, std::vector<std::function<void(Facts*)>>* joins)> prepare;
  // In the words of HowItEnded, such as "exit 0" or "signal 9".
  std::string status;
  std::string err;  // "{folder}" stands for the stage's folder
  // What the folder must hold after the run, from what it held before.
  std::function<Facts(const Facts& before, const Stage& stage)> expected;
  std::string stdout_has = "";  // a line the standard output must hold
};

// GoogleTest finds this by its name and argument type when it prints a parameter. Without it, a
// failure would show the raw bytes of the struct.
void PrintTo(const WriteSetup& s, std::ostream* os) { *os << s.name; }

// text with "{folder}" standing for folder and "{over the limit}" for the first output that the
// file-size limit stops.
std::string Filled(std::string text, const std::string& folder);

class WriteSetupTest : public ::testing::TestWithParam<WriteSetup> {};

TEST_P(WriteSetupTest, EndsAsAUserExpects) {
  const WriteSetup& s = GetParam();
  Stage stage;
  Launch launch = s.launch;
  for (std::string& arg : launch.args) arg = Filled(arg, stage.folder());
  for (std::string& setting : launch.env) setting = Filled(setting, stage.folder());
  // Fills the cache for every player count that the setups ask for while this process is still as
  // it was. Inside the child, the same runs would meet the mounts and refused system calls that
  // prepare sets up, and their results would be lost at its end.
  for (int players : {2, 3, 100}) Generated(players);
  // The preparation changes the process itself, its mount table or the system calls it may make,
  // so it happens in a child that can be thrown away. Both listings have to be taken there as
  // well, since the mounts cannot be seen from outside.
  const Facts outcome = InChild([&] {
    std::vector<std::function<void(Facts*)>> joins;
    if (const std::string why = s.prepare(stage, &joins); !why.empty()) return Facts{{"(skip)", why}};
    // Taken after prepare, so that the links, pipes and extra files it made count as what was
    // there before the run.
    const Facts before = Listing(stage.folder());
    Facts facts;
    RunToEnd(launch, &facts);
    // Helpers may still be reading or writing a pipe when the command has ended. Joining them
    // before the second listing makes their results complete and ends their threads.
    for (const auto& join : joins) join(&facts);
    for (const auto& [name, fact] : Listing(stage.folder())) facts[name] = fact;
    // The prefix lets both sets travel in one map, where their names would otherwise overwrite
    // each other. The loop at the end of the test takes them apart again.
    for (const auto& [name, fact] : s.expected(before, stage)) facts["(expected) " + name] = fact;
    return facts;
  });
  if (outcome.count("(skip)")) GTEST_SKIP() << outcome.at("(skip)");
  // The text after << is evaluated only when the assertion fails, so at() is not called for a name
  // that is absent in the normal case.
  ASSERT_EQ(outcome.count("(child failed)"), 0u) << outcome.at("(child failed)");
  EXPECT_EQ(outcome.at("(status)"), s.status) << s.name;
  std::string said = outcome.at("(stderr)");
  // Names of backups end in an inode number that differs from run to run. Here "backup-" takes
  // seven characters, the digits after it are found, and "backup-1234" becomes "backup-INODE",
  // which is what the expected messages say.
  for (std::size_t at = said.find("backup-"); at != std::string::npos; at = said.find("backup-", at + 1)) {
    const std::size_t digits = said.find_first_not_of("0123456789", at + 7);
    if (digits > at + 7) said.replace(at + 7, digits - at - 7, "INODE");
  }
  EXPECT_EQ(said, Filled(s.err, stage.folder())) << s.name;
  EXPECT_NE(outcome.at("(stdout)").find(s.stdout_has), std::string::npos) << outcome.at("(stdout)");
  Facts after, expected;
  for (const auto& [name, fact] : outcome) {
    if (name.rfind("(expected) ", 0) == 0) {
      // Cuts off the eleven characters of "(expected) ". Facts such as "(received)" or
      // "(attributes)" that a join added go into after, so a setup with such a join has to name
      // them in its expected facts too.
      expected[name.substr(11)] = fact;
    } else if (name != "(status)" && name != "(stderr)" && name != "(stdout)") {
      after[name] = fact;
    }
  }
  EXPECT_TRUE(after == expected) << s.name << "\n" << Differences(expected, after);
}

const auto kAsItIs = [](const Stage&, std::vector<std::function<void(Facts*)>>*) { return std::string(); };

Facts AllWritten3(const Facts& before, const Stage&) { return Written(before, OutputNames(), 3); }

// The placeholder stays in the arguments because the stage's folder does not exist yet when the
// table is built; the test fills it in for each run.
Launch Players(int players, bool ordinary_user = false) {
  return {{"--players", std::to_string(players), "{folder}"}, ordinary_user};
}

// A template that is a pipe whose writer comes a little late.
std::string LatePipeTemplate(const Stage& stage, std::vector<std::function<void(Facts*)>>* joins) {
  // The bytes are kept before the name is taken away, since the pipe that replaces the file has
  // none of its own.
  const std::string path = stage.Path("Template_1_ConfigSettings.xml");
  const std::string bytes = ReadBytes(path);
  unlink(path.c_str());
  if (mkfifo(path.c_str(), 0644) != 0) return "no named pipe: " + SystemReason(errno);
  // Held through a shared pointer because the join goes into a std::function, which needs
  // something that can be copied, and a thread cannot be.
  auto writer = std::make_shared<std::thread>([path, bytes] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Blocks until the command opens the pipe for reading. The pieces of 100 bytes with pauses
    // between them then make it likely that the command sees many short reads before the end.
    const int fd = open(path.c_str(), O_WRONLY);
    for (std::size_t at = 0; at < bytes.size(); at += 100) {
      WriteAllTo(fd, std::string_view(bytes).substr(at, 100));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    close(fd);
  });
  joins->push_back([writer](Facts*) { writer->join(); });
  return "";
}

// The output 2_SystemFunctions.xml as a pipe that another program reads.
std::string PipeWithReader(const Stage& stage, std::vector<std::function<void(Facts*)>>* joins) {
  const std::string path = stage.Path("2_SystemFunctions.xml");
  unlink(path.c_str());
  if (mkfifo(path.c_str(), 0666) != 0) return "no named pipe: " + SystemReason(errno);
  auto received = std::make_shared<std::string>();
  auto reader = std::make_shared<std::thread>([path, received] {
    // Blocks until the command opens the pipe for writing, and ReadAll returns once the command
    // has closed it. The thread therefore ends by itself after a run that wrote the output.
    const int fd = open(path.c_str(), O_RDONLY);
    *received = ReadAll(fd);
    close(fd);
  });
  joins->push_back([reader, received](Facts* facts) {
    // The thread fills the string without a lock, so it may be read only after the join.
    reader->join();
    (*facts)["(received)"] = *received;
  });
  return "";
}

// 3_SystemVariables.xml as a link to a null device made on a small tmpfs of our own.
std::string LinkToADevice(const Stage& stage, std::vector<std::function<void(Facts*)>>*) {
  if (std::string why = SmallTmpfsAt(stage.Path("dev")); !why.empty()) return why;
  if (mknod(stage.Path("dev/null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) return "no device node: " + SystemReason(errno);
  unlink(stage.Path("3_SystemVariables.xml").c_str());
  // The target is relative to the link's own folder and so leads to the device just made there,
  // not to the system's /dev/null. A run that replaced the device instead of writing to it would
  // change only this one.
  fs::create_symlink("dev/null", stage.Path("3_SystemVariables.xml"));
  return "";
}

// Both names stand for one file. The setup expects new bytes under both, which holds only if the
// command rewrites that file; putting a new file under the first name would leave the second with
// the earlier bytes.
std::string SecondName(const Stage& stage, std::vector<std::function<void(Facts*)>>*) {
  if (link(stage.Path("1_ConfigSettings.xml").c_str(), stage.Path("also-ConfigSettings.xml").c_str()) != 0) {
    return "no hard link: " + SystemReason(errno);
  }
  return "";
}

std::string LoopingLink(const Stage& stage, std::vector<std::function<void(Facts*)>>*) {
  unlink(stage.Path("4_SystemEvents.xml").c_str());
  // A link to itself, on which every lookup fails with ELOOP. The output that leads there is the
  // sixth, so the run should fail after it has written the five before it.
  fs::create_symlink("loop", stage.Path("loop"));
  fs::create_symlink("loop", stage.Path("4_SystemEvents.xml"));
  return "";
}

// Notes every output's inode and modification time; after the run, "(touched)" names those that changed.
std::string NoteInodesAndTimes(const Stage& stage, std::vector<std::function<void(Facts*)>>* joins) {
  // A file put in place of another shows as a new inode, a rewrite of the same bytes as a new
  // modification time, so this catches both. The two numbers are only compared, never read back,
  // so the nanoseconds need no leading zeros.
  const auto identity = [](const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return std::to_string(st.st_ino) + " " + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
  };
  std::map<std::string, std::string> noted;
  for (const std::string& name : OutputNames()) noted[name] = identity(stage.Path(name));
  // The stage may be held by reference, because it lives in the test's body and the joins run
  // before that body ends. noted has to be copied, as it is gone once this function returns.
  joins->push_back([&stage, noted, identity](Facts* facts) {
    std::string touched;
    for (const auto& [name, was] : noted) {
      if (identity(stage.Path(name)) != was) touched += name + " ";
    }
    (*facts)["(touched)"] = touched;
  });
  return "";
}

// Makes a prepare step for the given mode. With 0555 an ordinary user can rewrite the outputs but
// create nothing beside them; with 01777 he can create files but, because of the sticky bit,
// neither remove nor rename over those of others.
std::function<std::string(const Stage&, std::vector<std::function<void(Facts*)>>*)> FolderMode(mode_t mode) {
  return [mode](const Stage& stage, std::vector<std::function<void(Facts*)>>*) {
    if (chmod(stage.folder().c_str(), mode) != 0) return "cannot change the folder's mode: " + SystemReason(errno);
    return std::string();
  };
}

std::string AnotherOwner(const Stage& stage, std::vector<std::function<void(Facts*)>>*) {
  // Lets the ordinary user add and replace names in the folder, so only the owner of the outputs
  // stands in the way. A replacement made by him would belong to him, and Written expects the
  // earlier owner to stay.
  chmod(stage.folder().c_str(), 0777);
  for (const std::string& name : OutputNames()) {
    if (chown(stage.Path(name).c_str(), 1234, 4321) != 0) return "cannot give the outputs away: " + SystemReason(errno);
  }
  return "";
}

std::string TemplateLinkedTo(const Stage& stage, const char* target) {
  const std::string path = stage.Path("Template_0_DeviceDescription_QV.xml");
  unlink(path.c_str());
  fs::create_symlink(target, path);
  return "";
}

std::string LargeSparseTemplate(const Stage& stage, std::vector<std::function<void(Facts*)>>*) {
  const std::string path = stage.Path("Template_0_DeviceDescription_QV.xml");
  // One byte more than the limit allows. The growth is a hole in the file, so it takes no disk
  // space to speak of.
  if (truncate(path.c_str(), static_cast<off_t>(kMaxTemplateBytes) + 1) != 0) return "cannot grow: " + SystemReason(errno);
  return "";
}

// The outputs that a file-size limit lets through at 100 players: those before the first larger one.
std::size_t FitUnder(rlim_t limit) {
  std::size_t count = 0;
  for (const std::string& name : OutputNames()) {
    // Stops at the first output that is too large rather than counting all small ones, since the
    // run stops there as well. With sizes of 10, 70 and 20 and a limit of 64 the result is 1. An
    // output of exactly the limit still fits.
    if (Generated(100).at(name).size() > limit) break;
    ++count;
  }
  return count;
}

// Template_3_SystemVariables.xml as UTF-8 with a last line whose one character Windows-1252 lacks.
constexpr const char* kLossyOutput = "3_SystemVariables.xml";

std::string LossyTemplate(const Stage& stage) {
  const std::string path = stage.Path("Template_3_SystemVariables.xml");
  // The first three bytes are the UTF-8 byte order mark, and C4 80 is the character U+0100.
  // WrittenLossy expects the output without the mark and with a question mark in the place of that
  // character.
  WriteBytes(path, "\xEF\xBB\xBF" + ReadBytes(path) + "\xC4\x80\r\n");
  return "";
}

// before, written with 3 players and the lossy template's output, under every name in also.
Facts WrittenLossy(const Facts& before, const std::vector<std::string>& also) {
  Facts expected = Written(before, OutputNames(), 3);
  std::string& fact = expected[kLossyOutput];
  fact += "?\r\n";
  for (const std::string& name : also) expected[name] = fact;
  return expected;
}

// A private mount table with a tmpfs at path that everyone may write.
std::string OpenTmpfsAt(const std::string& path) {
  if (unshare(CLONE_NEWNS) != 0) return "no private mount namespace: " + SystemReason(errno);
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return "mounts stay shared: " + SystemReason(errno);
  fs::create_directory(path);
  // The 512 MiB leave room for a copy of the 70 MiB output that one of the setups makes.
  if (mount("tmpfs", path.c_str(), "tmpfs", 0, "size=512m,mode=01777") != 0) return "no tmpfs: " + SystemReason(errno);
  return "";
}

// The extended attributes of path, names and values, the access control list among them.
std::string Attributes(const std::string& path) {
  char names[4096];
  const ssize_t size = listxattr(path.c_str(), names, sizeof names);
  std::string text;
  // The names come as one block, each ended by a zero byte, so the next starts one past the length
  // of this one: "user.a" and "user.b" start at 0 and 7 of 14 bytes. If the list cannot be read,
  // size is -1 and the text stays empty.
  for (ssize_t at = 0; size > 0 && at < size; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
    char value[1024];
    const ssize_t length = getxattr(path.c_str(), names + at, value, sizeof value);
    text += std::string(names + at) + "=" + std::string(value, static_cast<std::size_t>(std::max<ssize_t>(length, 0))) + ";";
  }
  return text;
}

// 1_ConfigSettings.xml with mode 0640, an access control list that lets nobody write it (its mask
// shows as the group bits) and a user attribute; "(attributes)" tells what it has after the run.
std::string AclAndAttribute(const Stage& stage, std::vector<std::function<void(Facts*)>>* joins) {
  const std::string path = stage.Path("1_ConfigSettings.xml");
  // Has to come before the access control list is set. A chmod on a file that already has one
  // would change its mask.
  chmod(path.c_str(), 0640);
  struct Entry {
    std::uint16_t tag, perm;
    std::uint32_t id;
  };
  struct {
    std::uint32_t version = 2;
    // The binary form in which Linux takes an access control list: a version, then entries of tag,
    // permissions and id, in ascending order of the tags. They stand for the owner, user 65534,
    // the group, the mask and all others; ~0u is the id where none applies. The struct has no
    // padding: 4 + 5 * 8 = 44 bytes.
    Entry entries[5] = {{0x01, 6, ~0u}, {0x02, 6, 65534}, {0x04, 4, ~0u}, {0x10, 6, ~0u}, {0x20, 0, ~0u}};
  } acl;
  if (setxattr(path.c_str(), "system.posix_acl_access", &acl, sizeof acl, 0) != 0) return "no ACL: " + SystemReason(errno);
  if (setxattr(path.c_str(), "user.origin", "hand-made", 9, 0) != 0) return "no user attribute: " + SystemReason(errno);
  const std::string had = Attributes(path);
  joins->push_back([&stage, had](Facts* facts) {
    // Compares the text taken before the run with the same text now, so a lost, added or altered
    // attribute all count. If they differ, both texts go into the fact and show in the failure
    // message.
    const std::string now = Attributes(stage.Path("1_ConfigSettings.xml"));
    (*facts)["(attributes)"] = now == had ? "kept" : "was " + had + " now " + now;
  });
  return "";
}

// 1_ConfigSettings.xml with a user attribute, and a kernel that refuses to give attributes to any
// file (as a file system without them would): "(attributes)" and "(inode)" tell what it kept.
std::string AttributeThatCannotBeGiven(const Stage& stage, std::vector<std::function<void(Facts*)>>* joins) {
  const std::string path = stage.Path("1_ConfigSettings.xml");
  if (setxattr(path.c_str(), "user.origin", "hand-made", 9, 0) != 0) return "no user attribute: " + SystemReason(errno);
  struct stat st;
  stat(path.c_str(), &st);
  const std::string had = Attributes(path);
  joins->push_back([&stage, had, inode = st.st_ino](Facts* facts) {
    struct stat now;
    stat(stage.Path("1_ConfigSettings.xml").c_str(), &now);
    (*facts)["(attributes)"] = Attributes(stage.Path("1_ConfigSettings.xml")) == had ? "kept" : "lost";
    (*facts)["(inode)"] = now.st_ino == inode ? "kept" : "new";
  });
  // Refuses the call that works on an open file; the attribute above was set by path, which is
  // another call. With a new file unable to take the attribute, the setup expects the old one to
  // be rewritten, seen by its unchanged inode. The returned text serves as this function's own
  // answer.
  return FailSystemCall(__NR_fsetxattr, EPERM);
}

// 2_SystemFunctions.xml as the target of a bind mount of a file outside the folder.
std::string BindMountedOutput(const Stage& stage, std::vector<std::function<void(Facts*)>>*) {
  if (unshare(CLONE_NEWNS) != 0) return "no private mount namespace: " + SystemReason(errno);
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return "mounts stay shared: " + SystemReason(errno);
  // Lies beside the folder and so does not appear in its listing; its bytes are seen only through
  // the output's name.
  const std::string volume = stage.folder() + "/../volume.xml";
  WriteBytes(volume, Generated(2).at("2_SystemFunctions.xml"));
  chmod(volume.c_str(), 0666);
  // A name that is a mount point cannot be the target of a rename, which fails with EBUSY. The new
  // bytes can reach this output only by writing into the mounted file.
  if (mount(volume.c_str(), stage.Path("2_SystemFunctions.xml").c_str(), nullptr, MS_BIND, nullptr) != 0) {
    return "no bind mount: " + SystemReason(errno);
  }
  return "";
}

// 3_SystemVariables.xml grown past 64 MiB with a second name, and $TMPDIR on a tmpfs.
std::string LargeLinkedOutputAndTmpfsTmpdir(const Stage& stage, std::vector<std::function<void(Facts*)>>*) {
  if (std::string why = OpenTmpfsAt(stage.folder() + "/../tmp"); !why.empty()) return why;
  const std::string path = stage.Path("3_SystemVariables.xml");
  // 70 << 20 is 73,400,320 bytes, above the 67,108,864 of 64 MiB. The added part is a hole that
  // reads as zeros.
  if (truncate(path.c_str(), 70 << 20) != 0) return "cannot grow: " + SystemReason(errno);
  if (link(path.c_str(), stage.Path("also-SystemVariables.xml").c_str()) != 0) return "no hard link: " + SystemReason(errno);
  return "";
}

// A read-only folder whose 3_SystemVariables.xml has a second name, and $XDG_STATE_HOME on a
// tmpfs: the backup of a rewrite in place goes there, across file systems. "(state)" lists it after.
std::string BackupAcrossFileSystems(const Stage& stage, std::vector<std::function<void(Facts*)>>* joins) {
  if (std::string why = OpenTmpfsAt(stage.folder() + "/../state"); !why.empty()) return why;
  if (link(stage.Path("3_SystemVariables.xml").c_str(), stage.Path("also-SystemVariables.xml").c_str()) != 0) {
    return "no hard link: " + SystemReason(errno);
  }
  // Comes last, when everything that has to be made in the folder exists. An ordinary user can
  // then write the file with two names but cannot put a backup beside it.
  chmod(stage.folder().c_str(), 0555);
  joins->push_back([&stage](Facts* facts) {
    // Names everything below the state folder. The setup expects only the folder "mirelund" there,
    // so a backup left behind would show as a further name.
    std::string names;
    for (const auto& [name, fact] : Listing(stage.folder() + "/../state")) names += name + " ";
    (*facts)["(state)"] = names;
  });
  return "";
}

// 4_SystemEvents.xml as a link to a file whose name is 250 bytes long.
const std::string kLongName(250, 'n');

std::string LinkToALongName(const Stage& stage, std::vector<std::function<void(Facts*)>>*) {
  // A file name may have 255 bytes on the usual Linux file systems. With 250 taken, a temporary
  // name made by adding more than five characters to the target's name could not be created.
  WriteBytes(stage.Path(kLongName), Generated(2).at("4_SystemEvents.xml"));
  chmod(stage.Path(kLongName).c_str(), 0666);
  unlink(stage.Path("4_SystemEvents.xml").c_str());
  fs::create_symlink(kLongName, stage.Path("4_SystemEvents.xml"));
  return "";
}

// Template_0_DeviceDescription_QV.xml as a link into a folder that only root may search.
std::string TemplateBehindAClosedFolder(const Stage& stage, std::vector<std::function<void(Facts*)>>*) {
  const std::string name = "Template_0_DeviceDescription_QV.xml";
  fs::create_directory(stage.Path("locked"));
  // The folder belongs to root, who made it, and gives nobody else any permission. Another user
  // can read the link itself but fails with "Permission denied" when following it.
  chmod(stage.Path("locked").c_str(), 0700);
  fs::rename(stage.Path(name), stage.Path("locked/" + name));
  fs::create_symlink("locked/" + name, stage.Path(name));
  return "";
}

// Temporary files that a killed run left, and names that only look like them.
std::string LeftByAKilledRun(const Stage& stage, std::vector<std::function<void(Facts*)>>*) {
  // Only the first name has six letters or digits after the hyphen, and only that one is expected
  // to be gone after the run. The others have five, seven, or an underscore among six, and must
  // stay.
  for (const char* name : {".mirelund-AbC123", ".mirelund-AbC12", ".mirelund-AbC1234", ".mirelund-AbC_23"}) {
    WriteBytes(stage.Path(name), "left");
  }
  return "";
}

// A backup of 1_ConfigSettings.xml's earlier bytes that a killed run left.
std::string StaleBackupOfAnOutput(const Stage& stage, std::vector<std::function<void(Facts*)>>*) {
  struct stat st;
  if (stat(stage.Path("1_ConfigSettings.xml").c_str(), &st) != 0) return "no output: " + SystemReason(errno);
  // The name carries the inode number of the output it belongs to, so it has to be looked up for
  // each stage.
  WriteBytes(stage.Path(".mirelund-backup-" + std::to_string(st.st_ino)), "earlier");
  return "";
}

// The start of the address space a memory limit has to leave the sanitizers, which reserve much more.
bool SanitizersReserveMemory() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // GCC defines these macros, while Clang answers through __has_feature. That question sits in a
  // nested #if because a compiler without __has_feature could not parse the call, even behind a
  // defined() test on the same line.
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

// The check lines of a --diff run over 2-player outputs where only `stale` differs, at line.
std::string CheckLines(const std::string& stale, long long line) {
  std::string text;
  for (const std::string& name : OutputNames()) {
    text += name + (name == stale ? ": out of date at line " + std::to_string(line) + "\n" : ": up to date\n");
  }
  return text;
}

// Counts line ends: "a\nb\n" gives 2. An output that was grown with zeros keeps its earlier lines,
// so the first difference lies behind the last line end, on line LinesOf + 1.
long long LinesOf(const std::string& bytes) { return std::count(bytes.begin(), bytes.end(), '\n'); }

// Used both for the run and for the name in its expected message, so the setup stays consistent if
// the value changes.
constexpr rlim_t kFileSizeLimit = 64 * 1024;

std::string Filled(std::string text, const std::string& folder) {
  // Each round searches from the start again, so the loop ends only if the text put in does not
  // itself contain the placeholder.
  for (std::size_t at; (at = text.find("{folder}")) != std::string::npos;) text.replace(at, 8, folder);
  const std::string over = "{over the limit}";
  for (std::size_t at; (at = text.find(over)) != std::string::npos;) {
    // The count of outputs that fit is also the index of the first that does not. at() would throw
    // if all of them fitted, but it is reached only for a text with this placeholder.
    text.replace(at, over.size(), OutputNames().at(FitUnder(kFileSizeLimit)));
  }
  return text;
}

// GoogleTest builds these rows when it registers the suite, before any test starts. A row that
// calls Generated for its expected text therefore runs the command at that moment, even if the row
// itself is not selected.
INSTANTIATE_TEST_SUITE_P(
    RealSetups, WriteSetupTest,
    ::testing::Values(
        WriteSetup{"OrdinaryFolder", Players(3), kAsItIs, "exit 0", "", AllWritten3},
        WriteSetup{"UnchangedRerun", Players(2), NoteInodesAndTimes, "exit 0", "",
              [](const Facts& before, const Stage&) {
                Facts expected = before;
                expected["(touched)"] = "";
                return expected;
              }},
        WriteSetup{"LinkToADevice", Players(3), LinkToADevice, "exit 0", "", AllWritten3},
        WriteSetup{"PipeWithAReader", Players(3), PipeWithReader, "exit 0", "",
              [](const Facts& before, const Stage&) {
                // The pipe itself keeps its fact, as Written changes regular files only. The bytes
                // that went through it are checked by what the reader received.
                Facts expected = Written(before, OutputNames(), 3);
                expected["(received)"] = Generated(3).at("2_SystemFunctions.xml");
                return expected;
              }},
        WriteSetup{"SecondHardLink", Players(3), SecondName, "exit 0", "",
              [](const Facts& before, const Stage&) {
                Facts expected = Written(before, OutputNames(), 3);
                expected["also-ConfigSettings.xml"] = expected["1_ConfigSettings.xml"];
                return expected;
              }},
        WriteSetup{"AnotherOwnerAsAnOrdinaryUser", Players(3, true), AnotherOwner, "exit 0", "", AllWritten3},
        WriteSetup{"ReadOnlyFolderAsAnOrdinaryUser", Players(3, true), FolderMode(0555), "exit 0", "", AllWritten3},
        WriteSetup{"StickySharedFolderAsAnOrdinaryUser", Players(3, true), FolderMode(01777), "exit 0", "", AllWritten3},
        WriteSetup{"LoopingLink", Players(3), LoopingLink, "exit 3",
              "mirelund-generate: Cannot create file \"{folder}/4_SystemEvents.xml\". Too many levels of symbolic links.\n",
              [](const Facts& before, const Stage&) { return Written(before, FirstOutputs(5), 3); }},
        WriteSetup{"FileSizeLimit", Launch{{"--players", "100", "{folder}"}, false, Stdout::kFile, kFileSizeLimit}, kAsItIs,
              "exit 3", "mirelund-generate: {over the limit}: Stream write error.\n",
              [](const Facts& before, const Stage&) { return Written(before, FirstOutputs(FitUnder(kFileSizeLimit)), 100); }},
        WriteSetup{"TemplatePipeWithALateWriter", Players(3), LatePipeTemplate, "exit 0", "", AllWritten3},
        WriteSetup{"TemplateLinkedToDevZero", Players(3),
              [](const Stage& stage, std::vector<std::function<void(Facts*)>>*) {
                // This device never comes to an end, so a reader without an upper bound of its own
                // would never return.
                return TemplateLinkedTo(stage, "/dev/zero");
              },
              "exit 3", "mirelund-generate: Cannot open file \"{folder}/Template_0_DeviceDescription_QV.xml\". File too large.\n",
              [](const Facts& before, const Stage&) { return before; }},
        WriteSetup{"TemplateLargerThanTheLimit", Players(3), LargeSparseTemplate, "exit 3",
              "mirelund-generate: Cannot open file \"{folder}/Template_0_DeviceDescription_QV.xml\". File too large.\n",
              [](const Facts& before, const Stage&) { return before; }},
        WriteSetup{"CheckOnAnOutputLinkedToDevZero", Launch{{"--check", "--players", "2", "{folder}"}},
              [](const Stage& stage, std::vector<std::function<void(Facts*)>>*) {
                unlink(stage.Path("3_SystemVariables.xml").c_str());
                fs::create_symlink("/dev/zero", stage.Path("3_SystemVariables.xml"));
                // Spelled out as std::string because every return of a lambda without a declared
                // type has to yield the same type, and the field this goes into returns a string.
                return std::string();
              },
              "exit 4", "", [](const Facts& before, const Stage&) { return before; },
              "\n3_SystemVariables.xml: out of date at line 1\n4_SystemEvents.xml: up to date\n"},
        WriteSetup{"CheckOnAFolderWhereAnOutputGoes", Launch{{"--check", "--players", "2", "{folder}"}},
              [](const Stage& stage, std::vector<std::function<void(Facts*)>>*) {
                unlink(stage.Path("2_SystemFunctions.xml").c_str());
                fs::create_directory(stage.Path("2_SystemFunctions.xml"));
                return std::string();
              },
              "exit 3", "mirelund-generate: Cannot open file \"{folder}/2_SystemFunctions.xml\". Is a directory.\n",
              [](const Facts& before, const Stage&) { return before; }},
        WriteSetup{"CheckOnAnUnreadableOutputAsAnOrdinaryUser", Launch{{"--check", "--players", "2", "{folder}"}, true},
              [](const Stage& stage, std::vector<std::function<void(Facts*)>>*) {
                // Leaves reading to nobody. Root could read the file all the same, so this setup
                // runs as an ordinary user.
                chmod(stage.Path("1_ConfigSettings.xml").c_str(), 0200);
                return std::string();
              },
              "exit 3", "mirelund-generate: Cannot open file \"{folder}/1_ConfigSettings.xml\". Permission denied.\n",
              [](const Facts& before, const Stage&) { return before; }},
        WriteSetup{"LogOnAFullDevice", Launch{{"--players", "3", "{folder}"}, false, Stdout::kDevFull}, kAsItIs, "exit 3",
              "mirelund-generate: cannot write the log to standard output: No space left on device\n", AllWritten3},
        WriteSetup{"QuietWithErrorsToAGonePipeWhileAWarningComesDuringARewriteInPlace",
              Launch{{"-q", "--players", "3", "{folder}"}, false, Stdout::kBrokenPipe, RLIM_INFINITY, Stderr::kToStdout},
              [](const Stage& stage, std::vector<std::function<void(Facts*)>>*) {
                // The second name makes the command rewrite this output in place, and the lossy
                // template makes it warn meanwhile on a pipe without a reader. If the resulting
                // SIGPIPE ended the process, the output would stay half written under both names.
                if (link(stage.Path(kLossyOutput).c_str(), stage.Path("also-SystemVariables.xml").c_str()) != 0) {
                  return "no hard link: " + SystemReason(errno);
                }
                return LossyTemplate(stage);
              },
              "exit 0", "",
              [](const Facts& before, const Stage&) { return WrittenLossy(before, {"also-SystemVariables.xml"}); }},
        WriteSetup{"StandardInputAndErrorClosedAndAWarning",
              Launch{{"--players", "3", "{folder}"}, false, Stdout::kFile, RLIM_INFINITY, Stderr::kClosedWithStdin},
              [](const Stage& stage, std::vector<std::function<void(Facts*)>>*) { return LossyTemplate(stage); },
              "exit 0", "", [](const Facts& before, const Stage&) { return WrittenLossy(before, {}); },
              "Working in folder: "},
        WriteSetup{"AttributeThatTheNewFileCannotBeGiven", Players(3), AttributeThatCannotBeGiven, "exit 0", "",
              [](const Facts& before, const Stage&) {
                Facts expected = Written(before, OutputNames(), 3);
                expected["(attributes)"] = "kept";
                expected["(inode)"] = "kept";
                return expected;
              }},
        WriteSetup{"AclAndUserAttributeOnAnOutput", Players(3), AclAndAttribute, "exit 0", "",
              [](const Facts& before, const Stage&) {
                Facts expected = Written(before, OutputNames(), 3);
                expected["(attributes)"] = "kept";
                return expected;
              }},
        WriteSetup{"OutputIsABindMountTarget", Players(3), BindMountedOutput, "exit 0", "",
              AllWritten3},
        WriteSetup{"LinkedOutputPast64MiBWithTmpdirOnAnotherFileSystem",
              Launch{{"--players", "3", "{folder}"}, false, Stdout::kFile, RLIM_INFINITY, Stderr::kFile, RLIM_INFINITY,
                     {"TMPDIR={folder}/../tmp"}},
              LargeLinkedOutputAndTmpfsTmpdir, "exit 0", "",
              [](const Facts& before, const Stage&) {
                Facts expected = Written(before, OutputNames(), 3);
                expected["also-SystemVariables.xml"] = expected["3_SystemVariables.xml"];
                return expected;
              }},
        WriteSetup{"BackupInTheStateFolderOnAnotherFileSystemAsAnOrdinaryUser",
              Launch{{"--players", "3", "{folder}"}, true, Stdout::kFile, RLIM_INFINITY, Stderr::kFile, RLIM_INFINITY,
                     {"XDG_STATE_HOME={folder}/../state"}},
              BackupAcrossFileSystems, "exit 0", "",
              [](const Facts& before, const Stage&) {
                Facts expected = Written(before, OutputNames(), 3);
                expected["also-SystemVariables.xml"] = expected["3_SystemVariables.xml"];
                expected["(state)"] = "mirelund ";
                return expected;
              }},
        WriteSetup{"LinkToATargetWithA250ByteName", Players(3), LinkToALongName, "exit 0", "",
              [](const Facts& before, const Stage&) {
                return WrittenUnder(Written(before, FirstOutputs(5), 3), kLongName, "4_SystemEvents.xml", 3);
              }},
        WriteSetup{"TemplateBehindAFolderWithoutSearchPermissionAsAnOrdinaryUser", Players(3, true),
              TemplateBehindAClosedFolder, "exit 3",
              "mirelund-generate: Cannot open file \"{folder}/Template_0_DeviceDescription_QV.xml\". Permission denied.\n",
              [](const Facts& before, const Stage&) { return before; }},
        WriteSetup{"TemporaryFilesLeftByAKilledRun", Players(3), LeftByAKilledRun, "exit 0", "",
              [](const Facts& before, const Stage&) {
                Facts expected = Written(before, OutputNames(), 3);
                expected.erase(".mirelund-AbC123");
                return expected;
              }},
        WriteSetup{"BackupLeftByAKilledRun", Players(3), StaleBackupOfAnOutput, "exit 0",
              "mirelund-generate: 1_ConfigSettings.xml: removed \"{folder}/.mirelund-backup-INODE\", the backup of its "
              "earlier bytes that a stopped run had left\n",
              [](const Facts& before, const Stage&) {
                Facts expected = Written(before, OutputNames(), 3);
                // Takes out every name that begins with the prefix, since the inode number in it
                // is not known here. erase returns the element after the removed one, which keeps
                // the iterator usable.
                for (auto it = expected.begin(); it != expected.end();) {
                  it = it->first.rfind(".mirelund-backup-", 0) == 0 ? expected.erase(it) : std::next(it);
                }
                return expected;
              }},
        WriteSetup{"DiffAgainstALargeStaleOutputUnderAMemoryLimit",
              Launch{{"-q", "--diff", "--players", "2", "{folder}"}, false, Stdout::kFile, RLIM_INFINITY, Stderr::kFile,
                     rlim_t{768} << 20},
              [](const Stage& stage, std::vector<std::function<void(Facts*)>>*) {
                if (SanitizersReserveMemory()) return std::string("a sanitizer needs more address space than the limit");
                // 1 GiB is more than the whole address space of 768 MiB that the run gets, so the
                // file can be neither read nor mapped as a whole. The check lines are still
                // expected in full, before the message about memory.
                if (truncate(stage.Path("1_ConfigSettings.xml").c_str(), off_t{1} << 30) != 0) {
                  return "cannot grow: " + SystemReason(errno);
                }
                return std::string();
              },
              "exit 3",
              CheckLines("1_ConfigSettings.xml", LinesOf(Generated(2).at("1_ConfigSettings.xml")) + 1) +
                  "mirelund-generate: 1_ConfigSettings.xml: Not enough memory.\n",
              [](const Facts& before, const Stage&) { return before; }},
        WriteSetup{"DiffAgainstAnOutputLinkedToDevZeroUnderAMemoryLimit",
              Launch{{"-q", "--diff", "--players", "2", "{folder}"}, false, Stdout::kFile, RLIM_INFINITY, Stderr::kFile,
                     rlim_t{768} << 20},
              [](const Stage& stage, std::vector<std::function<void(Facts*)>>*) {
                if (SanitizersReserveMemory()) return std::string("a sanitizer needs more address space than the limit");
                unlink(stage.Path("3_SystemVariables.xml").c_str());
                fs::create_symlink("/dev/zero", stage.Path("3_SystemVariables.xml"));
                return std::string();
              },
              "exit 3",
              CheckLines("3_SystemVariables.xml", 1) + "mirelund-generate: 3_SystemVariables.xml: Not enough memory.\n",
              [](const Facts& before, const Stage&) { return before; }},
        WriteSetup{"LogToAPipeWhoseReaderHasGone", Launch{{"--players", "3", "{folder}"}, false, Stdout::kBrokenPipe},
              kAsItIs, "exit 3", "mirelund-generate: cannot write the log to standard output: Broken pipe\n", AllWritten3},
        WriteSetup{"LogOnAClosedStandardOutput", Launch{{"--players", "3", "{folder}"}, false, Stdout::kClosed}, kAsItIs,
              "exit 0", "", AllWritten3}),
    [](const ::testing::TestParamInfo<WriteSetup>& info) { return std::string(info.param.name); });


// ---- runs stopped, run side by side, and checked while they write ----

// The machine's file system, except that the output named `name`, once half of its bytes are
// written, calls at_half before the rest follow.
class HalfWayFileSystem final : public ForwardingFileSystem {
 public:
  HalfWayFileSystem(std::string name, std::function<void()> at_half)
      : ForwardingFileSystem(RealFileSystem()), name_(std::move(name)), at_half_(std::move(at_half)) {}

  std::unique_ptr<OutputFile> CreateOutput(const std::string& path, std::string* reason) override {
    std::unique_ptr<OutputFile> file = target().CreateOutput(path, reason);
    // Compares the last part of the path only, so name_ is an output's name without a folder.
    // Other outputs, and a failed creation, go back to the caller unchanged.
    if (!file || fs::path(path).filename() != name_) return file;
    return std::make_unique<HalfWay>(std::move(file), at_half_);
  }

 private:
  class HalfWay final : public OutputFile {
   public:
    HalfWay(std::unique_ptr<OutputFile> file, std::function<void()> at_half)
        : file_(std::move(file)), at_half_(std::move(at_half)) {}
    bool Write(std::string_view bytes, std::string* reason) override {
      // Splits the first write of more than one byte, since half of a single byte would be
      // nothing. Of 101 bytes, 50 are written, then at_half_ runs, then the other 51 follow. Later
      // writes pass through whole, so the callback runs at most once for each file.
      if (!done_ && bytes.size() > 1) {
        done_ = true;
        if (!file_->Write(bytes.substr(0, bytes.size() / 2), reason)) return false;
        at_half_();
        bytes.remove_prefix(bytes.size() / 2);
      }
      return file_->Write(bytes, reason);
    }
    bool Commit(std::string* reason) override { return file_->Commit(reason); }
    bool Refused() const override { return file_->Refused(); }

   private:
    std::unique_ptr<OutputFile> file_;
    std::function<void()> at_half_;
    bool done_ = false;
  };

  std::string name_;
  std::function<void()> at_half_;
};

// Makes the kernel refuse unnamed temporary files to this process, as some file systems do.
std::string RefuseUnnamedFiles() {
  // The flags are argument 2 of openat, counted from 0. Testing for this one bit leaves ordinary
  // openings of folders alone, which share O_DIRECTORY with O_TMPFILE.
  return FailSystemCall(__NR_openat, EOPNOTSUPP, 2, 020000000);  // the bit that O_TMPFILE adds to O_DIRECTORY
}

// The hidden temporary files and backups in folder.
std::string Temporaries(const std::string& folder) {
  std::string names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // Tested first, because a backup's name also starts with a dot and would otherwise lose just
    // its last six characters. Other hidden names have those replaced: ".mirelund-AbC123" becomes
    // ".mirelund-XXXXXX". The folder's order is not fixed, so a comparison with the result is
    // reliable only for a single hidden name.
    if (name.rfind(".mirelund-backup-", 0) == 0) {
      names += ".mirelund-backup-INODE ";
    } else if (name[0] == '.') {
      names += name.substr(0, name.size() - 6) + "XXXXXX ";
    }
  }
  return names;
}

TEST(WriteSignalTest, ASignalHalfWayThroughAnOutputLeavesNothingBehindAndEndsTheProcessAsTheSignalDoes) {
  enum Way { kUnnamed, kNamed, kInPlace };
  struct Case {
    const char* name;
    int signal_number;
    Way way;  // kNamed: the file system refuses unnamed files; kInPlace: the output has a second link
  } cases[] = {
      {"SIGINT", SIGINT, kUnnamed},           {"SIGTERM", SIGTERM, kUnnamed},
      {"SIGHUP", SIGHUP, kUnnamed},           {"SIGKILL", SIGKILL, kUnnamed},
      {"SIGINT, named", SIGINT, kNamed},      {"SIGTERM, named", SIGTERM, kNamed},
      {"SIGHUP, named", SIGHUP, kNamed},      {"SIGINT, in place", SIGINT, kInPlace},
      {"SIGTERM, in place", SIGTERM, kInPlace}, {"SIGHUP, in place", SIGHUP, kInPlace},
      // SIGKILL cannot be caught: only an unnamed temporary file is sure to leave nothing.
  };
  for (const int players : {2, 100}) Generated(players);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stage stage;
    if (c.way == kInPlace) {
      // With a second name the command has to rewrite the file itself, which is the case this way
      // is about.
      ASSERT_EQ(link(stage.Path("3_SystemVariables.xml").c_str(), stage.Path("also-SystemVariables.xml").c_str()), 0);
    }
    const Facts before = Listing(stage.folder());
    const ChildResult child = testing::InChild([&] {
      // Holds the reason if the refusal could not be set up. The callback then keeps that text, so
      // it appears in the comparison below instead of "half written".
      std::string report = c.way == kNamed ? RefuseUnnamedFiles() : "";
      PrepareProcessForWriting();
      HalfWayFileSystem half_way("3_SystemVariables.xml", [&] {
        if (report.empty()) {
          report = "half written; " + Temporaries(stage.folder());
          // The output's name already leads to other bytes than the earlier ones, which shows that
          // the file itself is being rewritten and not a copy of it.
          if (c.way == kInPlace && ReadBytes(stage.Path("3_SystemVariables.xml")) != Generated(2).at("3_SystemVariables.xml")) {
            report += "in place; ";
          }
        }
        // The report has to be sent before the signal, since the process ends there and the return
        // below is never reached.
        testing::ReportFromChild(report);
        kill(getpid(), c.signal_number);
      });
      std::ostringstream out, err;
      RunGenerateCommand(std::vector<std::string>{"--players", "100", stage.folder()}, out, err, half_way,
                         SystemAnsiCodePage());
      return "ended without the signal: " + err.str();
    });
    const std::string& report = child.report;
    const int status = child.status;
    EXPECT_EQ(report, c.way == kNamed     ? "half written; .mirelund-XXXXXX "
                      : c.way == kInPlace ? "half written; .mirelund-backup-INODE in place; "
                                          : "half written; ");
    // The process has to die of the signal itself. Catching it, tidying up and leaving with an
    // exit status would read "exit ..." here.
    EXPECT_EQ(HowItEnded(status), "signal " + std::to_string(c.signal_number));
    // 3_SystemVariables.xml is the fifth output, so the four before it are new, while it and the
    // last keep their earlier bytes. The listing holds every name, so a temporary file or backup
    // left behind fails the comparison as well.
    const Facts expected = Written(before, FirstOutputs(4), 100);
    const Facts after = Listing(stage.folder());
    EXPECT_TRUE(after == expected) << Differences(expected, after);
  }
}

// Reads from fd until text has come or ten seconds passed; returns what came.
std::string ReadUntil(int fd, const std::string& text) {
  std::string got;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (got.find(text) == std::string::npos && std::chrono::steady_clock::now() < end) {
    struct pollfd p {fd, POLLIN, 0};
    // Waits at most a tenth of a second at a time, so that the deadline is looked at even when
    // nothing arrives.
    if (poll(&p, 1, 100) <= 0) continue;
    char chunk[256];
    const ssize_t n = read(fd, chunk, sizeof chunk);
    // The writer has closed its end or the read failed; nothing more would come, so the rest of
    // the ten seconds is not waited out.
    if (n <= 0) break;
    got.append(chunk, static_cast<std::size_t>(n));
  }
  return got;
}

TEST(WriteConcurrencyTest, ASecondRunInTheFolderWaitsForTheFirstAndAllOutputsComeFromOneRun) {
  struct Case {
    const char* name;
    mode_t folder_mode;  // 0: as made
    bool ordinary_user;
  } cases[] = {
      {"a folder that may be listed", 0, false},
      {"a folder that may be written but not listed, as an ordinary user", 0333, true},
  };
  for (const int players : {3, 5}) Generated(players);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stage stage;
    const std::string fifo = stage.Path("Template_1_ConfigSettings.xml");
    const std::string bytes = ReadBytes(fifo);
    unlink(fifo.c_str());
    // The template as a pipe serves as a gate: a run stays inside the template until the test has
    // written the bytes and closed the pipe.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const Facts before = Listing(stage.folder());
    if (c.folder_mode != 0) chmod(stage.folder().c_str(), c.folder_mode);
    TempDir logs;

    const pid_t first = Start({{"--players", "3", stage.folder()}, c.ordinary_user}, logs / "first.out", logs / "first.err");
    int feed = -1;  // open once the first run waits in the template
    for (int tries = 0; feed < 0 && tries < 1000; ++tries) {
      // Opening a pipe for writing without blocking fails until somebody has it open for reading,
      // so success shows that the first run has arrived. A thousand tries 10 ms apart give it
      // about ten seconds. O_CLOEXEC keeps the second command from holding this end, which would
      // hide the end of the data from the first.
      feed = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (feed < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GE(feed, 0) << "the first run never opened its template";
    int second_err = -1;
    const pid_t second = Start({{"--players", "5", stage.folder()}, c.ordinary_user}, logs / "second.out", "", &second_err);
    const std::string waiting = "mirelund-generate: waiting for another run in " + stage.folder() + "/\n";
    // Only when the second run has said that it waits does the first get its template, so the two
    // are known to overlap.
    std::string said = ReadUntil(second_err, waiting);

    // Takes O_NONBLOCK off again. With it, a write to a full pipe would fail and WriteAllTo would
    // give up in the middle of the template.
    fcntl(feed, F_SETFL, 0);
    WriteAllTo(feed, bytes);
    close(feed);
    int status = 0;
    waitpid(first, &status, 0);
    EXPECT_EQ(HowItEnded(status), "exit 0") << ReadBytes(logs / "first.err");
    // The second run reads the same pipe once the first is done, so it needs the bytes again. This
    // opening blocks until that run gets there.
    feed = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    WriteAllTo(feed, bytes);
    close(feed);
    said += ReadAll(second_err);
    close(second_err);
    waitpid(second, &status, 0);
    EXPECT_EQ(HowItEnded(status), "exit 0");
    EXPECT_EQ(said, waiting);
    chmod(stage.folder().c_str(), 0755);
    // The second run wrote last, so all outputs have to be those of 5 players; one from the
    // 3-player run among them would mean that the runs had mixed.
    const Facts expected = Written(before, OutputNames(), 5);
    const Facts after = Listing(stage.folder());
    EXPECT_TRUE(after == expected) << Differences(expected, after);
  }
}

// The write step at which KillAtStep stops the process.
linux_files::WriteStep g_kill_at;

void KillAtStep(linux_files::WriteStep step) {
  // SIGKILL cannot be caught, so the process gets no chance to tidy up and the folder stays as it
  // was at that step.
  if (step == g_kill_at) kill(getpid(), SIGKILL);
}

TEST(WriteSignalTest, AKillAtTheRenameOrInsideARewriteInPlaceLeavesWhatTheNextRunCleansUp) {
  struct Case {
    const char* name;
    linux_files::WriteStep step;
    const char* left;  // the hidden names the killed run leaves
    const char* next_err;
    bool next_fails = false;  // the next run stops at its first output's last byte, a file-size limit
  } cases[] = {
      {"at the rename", linux_files::WriteStep::kBeforeRename, ".mirelund-XXXXXX ", ""},
      {"inside a rewrite in place", linux_files::WriteStep::kRewritingInPlace, ".mirelund-backup-INODE ",
       "mirelund-generate: 0_DeviceDescription_QV.xml: removed \"{folder}/.mirelund-backup-INODE\", the backup of its "
       "earlier bytes that a stopped run had left\n"},
      {"inside a rewrite in place, and the next run fails", linux_files::WriteStep::kRewritingInPlace,
       ".mirelund-backup-INODE ", "mirelund-generate: 0_DeviceDescription_QV.xml: Stream write error.\n", true},
  };
  for (const int players : {2, 100}) Generated(players);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stage stage;
    const std::string first = stage.Path("0_DeviceDescription_QV.xml");
    if (c.step == linux_files::WriteStep::kRewritingInPlace) {
      ASSERT_EQ(link(first.c_str(), stage.Path("also-QV.xml").c_str()), 0);
    }
    const Facts before = Listing(stage.folder());
    const ChildResult child = testing::InChild([&] {
      // Set inside the child only, so neither the hook nor the step reaches the runs that follow.
      g_kill_at = c.step;
      linux_files::SetWriteStepHook(KillAtStep);
      std::ostringstream out, err;
      RunGenerateCommand(std::vector<std::string>{"--players", "100", stage.folder()}, out, err, RealFileSystem(),
                         SystemAnsiCodePage());
      return std::string("not killed");
    });
    EXPECT_EQ(child.Ended(), "signal 9");
    EXPECT_EQ(Temporaries(stage.folder()), c.left);
    for (const auto& [name, fact] : Listing(stage.folder())) {
      if (name.rfind(".mirelund-backup-", 0) == 0) {
        // Leaves out the two fields after "file " and compares the contents alone, so a backup may
        // have another owner or mode than the output it was taken from.
        const auto bytes = [](const std::string& f) { return f.substr(f.find(' ', f.find(' ', 5) + 1) + 1); };
        EXPECT_EQ(bytes(fact), bytes(before.at("0_DeviceDescription_QV.xml"))) << "the backup";
      }
    }

    Facts next;
    // The size of the earlier output serves as the limit for the run that has to fail. The new
    // output is larger and is stopped, while the earlier bytes just fit and can be put back. The
    // assertion below makes sure that the sizes really are in this order.
    const rlim_t earlier_size = Generated(2).at("0_DeviceDescription_QV.xml").size();
    ASSERT_GT(Generated(100).at("0_DeviceDescription_QV.xml").size(), earlier_size);
    RunToEnd({{"--players", "100", stage.folder()}, false, Stdout::kFile, c.next_fails ? earlier_size : RLIM_INFINITY},
             &next);
    EXPECT_EQ(next.at("(status)"), c.next_fails ? "exit 3" : "exit 0");
    std::string said = next.at("(stderr)");
    if (const std::size_t at = said.find("backup-"); at != std::string::npos) {
      said.replace(at + 7, said.find_first_not_of("0123456789", at + 7) - at - 7, "INODE");
    }
    EXPECT_EQ(said, Filled(c.next_err, stage.folder()));
    // A failed run puts back the last whole output, the one the stopped run's backup kept.
    Facts expected = c.next_fails ? before : Written(before, OutputNames(), 100);
    // Both names still lead to the same file, so the second one has to show whatever the first is
    // expected to hold.
    if (c.step == linux_files::WriteStep::kRewritingInPlace) expected["also-QV.xml"] = expected["0_DeviceDescription_QV.xml"];
    const Facts after = Listing(stage.folder());
    EXPECT_TRUE(after == expected) << Differences(expected, after);
  }
}

TEST(WriteConcurrencyTest, CheckBesideAWriterSeesEveryOutputAndDisturbsNothing) {
  Stage stage;
  Generated(3);
  const Facts before = Listing(stage.folder());
  // Two pipes make the order certain without waiting times: the writer reports on half that it has
  // stopped midway, and goes on when something comes through go.
  int half[2], go[2];
  ASSERT_EQ(pipe(half), 0);
  ASSERT_EQ(pipe(go), 0);
  Child writer([&] {
    // Each side closes the ends it does not use. Otherwise its own copy of a writing end would
    // keep it from noticing that the other side has gone.
    close(half[0]);
    close(go[1]);
    HalfWayFileSystem half_way("1_ConfigSettings.xml", [&] {
      WriteAllTo(half[1], "half");
      char c;
      // Blocks here in the middle of the output. The wait ends with the byte from the parent, or
      // with the end of the pipe if the parent closes it; only an interrupted read is repeated.
      while (read(go[0], &c, 1) < 0 && errno == EINTR) {
      }
    });
    std::ostringstream out, err;
    // Leaves with the command's own status, which Wait then shows as "exit 0". The return below is
    // never reached and only gives the lambda its type.
    _exit(RunGenerateCommand(std::vector<std::string>{"--players", "3", stage.folder()}, out, err, half_way, SystemAnsiCodePage()));
    return std::string();
  });
  close(half[1]);
  close(go[0]);
  char c;
  // Takes the first byte of "half". If the writer ended before that point, the pipe would be at
  // its end and read would give 0, so the test fails instead of hanging.
  ASSERT_EQ(read(half[0], &c, 1), 1);

  Facts check;
  // The writer goes on only after this has returned. A check that waited for the other run, as a
  // second writing run does, would therefore never come back.
  RunToEnd({{"--check", "--players", "3", stage.folder()}}, &check);
  WriteAllTo(go[1], "g");
  close(go[1]);
  close(half[0]);
  const ChildResult written = writer.Wait();

  // At this moment the two outputs before 1_ConfigSettings.xml are already those of 3 players, and
  // that one still shows its earlier bytes. The check has to call it out of date and must not find
  // any output missing.
  EXPECT_EQ(check.at("(status)"), "exit 4");
  EXPECT_EQ(check.at("(stderr)"), "");
  const std::string& said = check.at("(stdout)");
  EXPECT_NE(said.find("0_DeviceDescription_QV.xml: up to date\n0_DeviceDescription_RTI.xml: up to date\n"
                      "1_ConfigSettings.xml: out of date at line "),
            std::string::npos)
      << said;
  EXPECT_EQ(said.find("missing"), std::string::npos) << said;
  EXPECT_EQ(written.Ended(), "exit 0");
  const Facts expected = Written(before, OutputNames(), 3);
  const Facts after = Listing(stage.folder());
  EXPECT_TRUE(after == expected) << Differences(expected, after);
}

}  // namespace
}  // namespace mirelund

#endif  // _WIN32
