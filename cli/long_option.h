#ifndef MIRELUND_CLI_LONG_OPTION_H_
#define MIRELUND_CLI_LONG_OPTION_H_

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mirelund {

// Which of a program's long option names a written one stands for, as getopt_long matches them.
struct LongOptionMatch {
  std::optional<std::size_t> index;          // The option meant, when exactly one fits.
  std::vector<std::string_view> candidates;  // Every name that written begins, when more than one does.
};

// Matches written (without its "--" and "=value") against names: the name spelled exactly so, else
// the only name that written is a prefix of. No index and no candidates: no name fits.
LongOptionMatch MatchLongOption(std::span<const std::string_view> names, std::string_view written);

// The usage problem of written (with its "--"), which match gave no index: an unknown option, or
// an ambiguous one with its candidates.
std::string UnmatchedLongOption(std::string_view written, const LongOptionMatch& match);

}  // namespace mirelund

#endif  // MIRELUND_CLI_LONG_OPTION_H_
