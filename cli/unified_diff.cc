/*
 * Builds a unified diff by cutting both texts into lines, having dtl compute the edit script
 * between them, and grouping nearby changes into hunks. One position in the script and a line
 * counter for each side only move forward, so a hunk's header is written from the counters before
 * its lines advance them.
 */
#include "cli/unified_diff.h"

#include <dtl.hpp>

#include <algorithm>
#include <vector>

namespace mirelund {
namespace {

constexpr std::size_t kContext = 3;

// The views point into text, which must outlive them. "a\nb" gives "a\n" and "b"; an empty text
// gives no lines.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(0, length));
    text.remove_prefix(length);
  }
  return lines;
}

struct Edit {
  char mark;  // ' ', '-' or '+'
  std::string_view line;
};

// The shortest edit script from before to after, each change's removals ahead of its additions.
std::vector<Edit> EditScript(const std::vector<std::string_view>& before, const std::vector<std::string_view>& after) {
  dtl::Diff<std::string_view, std::vector<std::string_view>> diff(before, after);
  diff.enableHuge();
  diff.compose();
  std::vector<Edit> edits, added;
  for (const auto& [line, info] : diff.getSes().getSequence()) {
    if (info.type == dtl::SES_ADD) {
      // Additions wait here until the next common line, so removals that dtl lists after them
      // still come out first.
      added.push_back({'+', line});
      continue;
    }
    if (info.type == dtl::SES_COMMON) {
      edits.insert(edits.end(), added.begin(), added.end());
      added.clear();
    }
    edits.push_back({info.type == dtl::SES_DELETE ? '-' : ' ', line});
  }
  // Additions after the last common line have had nothing to release them.
  edits.insert(edits.end(), added.begin(), added.end());
  return edits;
}

// An empty range names the line before it: 0 lines before and a count of 0 give "0,0". One line
// before and a count of 4 give "2,4"; a count of 1 is left out.
void AppendRange(std::size_t lines_before, std::size_t count, std::string* out) {
  *out += std::to_string(count == 0 ? lines_before : lines_before + 1);
  if (count != 1) *out += "," + std::to_string(count);
}

}  // namespace

std::string UnifiedDiff(std::string_view name, std::string_view before, std::string_view after) {
  const std::vector<Edit> edits = EditScript(Lines(before), Lines(after));
  const auto is_change = [](const Edit& edit) { return edit.mark != ' '; };
  std::string out;
  std::size_t old_line = 0, new_line = 0;  // Lines of each side before edits[at].
  std::size_t at = 0;
  for (auto change = std::find_if(edits.begin(), edits.end(), is_change); change != edits.end();
       change = std::find_if(edits.begin() + static_cast<std::ptrdiff_t>(at), edits.end(), is_change)) {
    const std::size_t first = static_cast<std::size_t>(change - edits.begin());
    std::size_t last = first;
    // Up to six common lines between two changes keep them in one hunk, as three lines of context
    // from each side would meet. Changes at 0 and 7 join; at 0 and 8 they do not.
    for (std::size_t k = first + 1; k < edits.size() && k - last <= 2 * kContext + 1; ++k) {
      if (is_change(edits[k])) last = k;
    }
    // The test of first keeps the unsigned subtraction from wrapping when a change is among the
    // first three edits.
    const std::size_t begin = std::max(at, first >= kContext ? first - kContext : 0);
    const std::size_t end = std::min(edits.size(), last + 1 + kContext);
    for (; at < begin; ++at) {
      ++old_line;
      ++new_line;
    }
    std::size_t old_count = 0, new_count = 0;
    for (std::size_t k = begin; k < end; ++k) {
      if (edits[k].mark != '+') ++old_count;
      if (edits[k].mark != '-') ++new_count;
    }
    if (out.empty()) {
      out += "--- a/";
      out += name;
      out += "\n+++ b/";
      out += name;
      out += '\n';
    }
    out += "@@ -";
    AppendRange(old_line, old_count, &out);
    out += " +";
    AppendRange(new_line, new_count, &out);
    out += " @@\n";
    for (; at < end; ++at) {
      out += edits[at].mark;
      out += edits[at].line;
      // The line break added here ends the unfinished line, so that the marker stands on a line of
      // its own.
      if (!edits[at].line.ends_with('\n')) out += "\n\\ No newline at end of file\n";
      if (edits[at].mark != '+') ++old_line;
      if (edits[at].mark != '-') ++new_line;
    }
  }
  return out;
}

}  // namespace mirelund
