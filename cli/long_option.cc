/*
 * Resolves an abbreviated option name in one pass over the known names, and words the usage error
 * when that pass settles on none.
 */
#include "cli/long_option.h"

namespace mirelund {

LongOptionMatch MatchLongOption(std::span<const std::string_view> names, std::string_view written) {
  LongOptionMatch match;
  // An empty string begins every name, so without this it would count as an abbreviation.
  if (written.empty()) return match;
  std::size_t last = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // An exact name wins over longer ones: "check" gives 0 although "check-all" begins with it
    // too.
    if (names[i] == written) return {i, {}};
    if (!names[i].starts_with(written)) continue;
    match.candidates.push_back(names[i]);
    last = i;
  }
  if (match.candidates.size() == 1) return {last, {}};
  return match;
}

std::string UnmatchedLongOption(std::string_view written, const LongOptionMatch& match) {
  if (match.candidates.empty()) return "unknown option \"" + std::string(written) + "\"";
  std::string text = "option \"" + std::string(written) + "\" is ambiguous; possibilities:";
  for (std::string_view name : match.candidates) text += " \"--" + std::string(name) + "\"";
  return text;
}

}  // namespace mirelund
