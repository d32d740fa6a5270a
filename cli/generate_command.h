#ifndef MIRELUND_CLI_GENERATE_COMMAND_H_
#define MIRELUND_CLI_GENERATE_COMMAND_H_

#include <ostream>
#include <span>
#include <string>

#include "engine/code_page.h"
#include "engine/platform/file_system.h"

namespace mirelund {

// Exit statuses of mirelund-generate; where several apply, the first of 3, 1 and 4.
enum ExitStatus : int {
  kExitWritten = 0,      // Every output was written (or, with --check, is up to date).
  kExitNotProduced = 1,  // The folder or a template was missing: an output was not produced.
  kExitUsage = 2,        // The command line was not understood.
  kExitError = 3,        // An error ended the run, or --strict and a character was written as "?".
  kExitStale = 4,        // --check found an output out of date or missing; every output was generated.
};

// True when args ask for output that must reach standard output byte for byte (a diff).
bool WritesExactBytes(std::span<const std::string> args);

// Runs `mirelund-generate` with args (without the program name) on fs, printing the log, the
// check lines and diffs to out and usage, warnings and errors to err. Returns the exit status.
int RunGenerateCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err,
                       FileSystem& fs, const CodePage& ansi);

}  // namespace mirelund

#endif  // MIRELUND_CLI_GENERATE_COMMAND_H_
