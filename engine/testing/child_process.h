#ifndef MIRELUND_ENGINE_TESTING_CHILD_PROCESS_H_
#define MIRELUND_ENGINE_TESTING_CHILD_PROCESS_H_

#ifndef _WIN32
#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

namespace mirelund::testing {

// How a child process ended and what it reported.
struct ChildResult {
  std::string failure;  // why no child could be started, or ""
  std::string report;   // what the child reported, in order
  int status = 0;       // as waitpid gives it

  // How it ended (see HowItEnded).
  std::string Ended() const;
  // True when the child ended with status 0.
  bool Succeeded() const;
};

// A forked child process that runs a body of the test's own, so that the limits, mounts,
// identities and signal dispositions the body changes stay in the child.
class Child {
 public:
  // Forks and runs body in the child. The child reports what body returns, then ends with status
  // 0; when body throws, it reports "child failed: " and the exception's text and ends with 1. A
  // body may end the child before that itself (a signal, _exit), after ReportFromChild.
  explicit Child(const std::function<std::string()>& body);
  // Waits for a child not waited for.
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Reads the child's reports until it ends, then waits for it and says how it ended.
  ChildResult Wait();

 private:
  pid_t pid_ = -1;
  int from_child_ = -1;
  std::string failure_;
};

// "exit N" or "signal N" for a status as waitpid gives it.
std::string HowItEnded(int status);

// Inside a child's body: reports text to the parent at once, ahead of what the body returns.
void ReportFromChild(std::string_view text);

// Child(body).Wait().
ChildResult InChild(const std::function<std::string()>& body);

}  // namespace mirelund::testing

#endif  // _WIN32
#endif  // MIRELUND_ENGINE_TESTING_CHILD_PROCESS_H_
