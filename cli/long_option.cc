#include "cli/long_option.h"

namespace mirelund {

LongOptionMatch MatchLongOption(std::span<const std::string_view> names, std::string_view written) {
  LongOptionMatch match;
  if (written.empty()) return match;
  std::size_t last = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == written) return {i, {}};
    if (!names[i].starts_with(written)) continue;
    match.candidates.push_back(names[i]);
    last = i;
  }
  if (match.candidates.size() == 1) return {last, {}};
  return match;
}

}  // namespace mirelund
