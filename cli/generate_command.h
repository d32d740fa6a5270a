#ifndef MIRELUND_CLI_GENERATE_COMMAND_H_
#define MIRELUND_CLI_GENERATE_COMMAND_H_

#include <ostream>
#include <span>
#include <string>

#include "engine/code_page.h"
#include "engine/platform/file_system.h"

namespace mirelund {

// Exit statuses of mirelund-generate.
enum ExitStatus : int {
  kExitWritten = 0,      // Every output was written (or, with --check, is up to date).
  kExitNotProduced = 1,  // The folder was missing, an output was not produced, or --check found a difference.
  kExitUsage = 2,        // The command line was not understood.
  kExitError = 3,        // An error ended the run.
};

// Runs `mirelund-generate` with args (without the program name) on fs, printing the log to out
// and usage or error messages to err. Returns the exit status.
int RunGenerateCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err,
                       FileSystem& fs, const CodePage& ansi);

}  // namespace mirelund

#endif  // MIRELUND_CLI_GENERATE_COMMAND_H_
