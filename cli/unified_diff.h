#ifndef MIRELUND_CLI_UNIFIED_DIFF_H_
#define MIRELUND_CLI_UNIFIED_DIFF_H_

#include <string>
#include <string_view>

namespace mirelund {

// A unified diff that turns before (empty for a missing file) into after, for `git apply` and
// `patch -p1` in the file's folder: headers "--- a/NAME" and "+++ b/NAME", three lines of
// context, lines cut after each LF and kept byte for byte (CR LF stays), and "\ No newline at
// end of file" after a last line without one. Empty when the two are the same.
std::string UnifiedDiff(std::string_view name, std::string_view before, std::string_view after);

}  // namespace mirelund

#endif  // MIRELUND_CLI_UNIFIED_DIFF_H_
