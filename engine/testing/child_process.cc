/*
 * Runs a body in a forked process and brings its text and status back through a pipe. The
 * constructor forks; the child writes its report and leaves, while the parent keeps the read end
 * for Wait. If the pipe or the fork fails, pid_ stays negative and Wait only hands back the
 * reason.
 */
#include "engine/testing/child_process.h"

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <exception>

#include "engine/testing/os_faults.h"

namespace mirelund::testing {
namespace {

int g_to_parent = -1;  // In a child, where its reports go.

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

std::string HowItEnded(int status) {
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "?";
}

std::string ChildResult::Ended() const { return HowItEnded(status); }

bool ChildResult::Succeeded() const { return failure.empty() && WIFEXITED(status) && WEXITSTATUS(status) == 0; }

Child::Child(const std::function<std::string()>& body) {
  int fds[2];
  if (pipe(fds) != 0) {
    failure_ = "no pipe: " + SystemReason(errno);
    return;
  }
  pid_ = fork();
  if (pid_ < 0) {
    failure_ = "no fork: " + SystemReason(errno);
    close(fds[0]);
    close(fds[1]);
    return;
  }
  if (pid_ == 0) {
    close(fds[0]);
    g_to_parent = fds[1];
    int status = 0;
    std::string report;
    try {
      report = body();
    } catch (const std::exception& e) {
      report = std::string("child failed: ") + e.what();
      status = 1;
    }
    WriteAll(fds[1], report);
    // _exit skips exit handlers and the flushing of buffers copied from the parent, whose pending
    // output would otherwise appear twice.
    _exit(status);
  }
  // While the parent held a write end, read in Wait would never see the end of the pipe.
  close(fds[1]);
  from_child_ = fds[0];
}

Child::~Child() {
  if (pid_ > 0) Wait();
}

ChildResult Child::Wait() {
  ChildResult result;
  result.failure = failure_;
  if (pid_ <= 0) return result;
  char chunk[1 << 16];
  // Read before waitpid: a child with more to report than the pipe holds blocks until someone
  // reads.
  for (ssize_t n; (n = read(from_child_, chunk, sizeof chunk)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    result.report.append(chunk, static_cast<std::size_t>(n));
  }
  close(from_child_);
  while (waitpid(pid_, &result.status, 0) < 0 && errno == EINTR) {
  }
  // Keeps the destructor or a second Wait from waiting again.
  pid_ = -1;
  return result;
}

void ReportFromChild(std::string_view text) { WriteAll(g_to_parent, text); }

ChildResult InChild(const std::function<std::string()>& body) { return Child(body).Wait(); }

}  // namespace mirelund::testing
#endif  // _WIN32
