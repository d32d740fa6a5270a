#ifndef MIRELUND_ENGINE_MARKER_SEARCH_H_
#define MIRELUND_ENGINE_MARKER_SEARCH_H_

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace mirelund {

// The line breaks in a stretch of text that begins and ends at line starts.
struct Breaks {
  std::size_t cr = 0;
  std::size_t lf = 0;
  std::size_t crlf = 0;

  // How many lines they end: CR LF is one break.
  std::size_t count() const { return cr + lf - crlf; }
  // True when every break is a CR LF.
  bool all_crlf() const { return cr == crlf && lf == crlf; }
  void Add(const Breaks& more) {
    cr += more.cr;
    lf += more.lf;
    crlf += more.crlf;
  }
};

// Position of the first CR or LF at or after pos, or text.size(); sixteen or eight bytes at a time.
std::size_t FindBreak(std::string_view text, std::size_t pos);

// Returns the length of the line starting at pos and sets *next to where the next one begins.
// A line ends at CR or LF; a CR, then an LF, after it belong to the same break.
std::size_t LineAt(std::string_view text, std::size_t pos, std::size_t* next);

// The line breaks in text[begin, end), which begins at a line start and ends at a line start or
// the end of text.
Breaks CountBreaks(std::string_view text, std::size_t begin, std::size_t end);

// Finds where any of a few texts occurs, comparing with ASCII letters upper-cased, and counts the
// line breaks it passes on the way: 32 bytes at a time where the processor has AVX2, else 16.
class MarkerSearch {
 public:
  // needles must not be empty texts; they are kept as views.
  explicit MarkerSearch(std::span<const std::string_view> needles);

  // Position of the first occurrence at or after pos, or npos; adds the line breaks between pos
  // and there (or the end) to *breaks. pos must be a line start.
  std::size_t Find(std::string_view text, std::size_t pos, Breaks* breaks) const;

  // True when one of the needles occurs at text[at].
  bool MatchesAt(std::string_view text, std::size_t at) const;

  // The first letter (folded to lower case) of a needle and, where it has one, its second.
  struct Pair {
    char first;
    char second;
    bool has_second;
    bool operator==(const Pair&) const = default;
  };
  static constexpr std::size_t kMaxPairs = 4;

  // The letter pairs the wide searches filter by, at most kMaxPairs.
  std::span<const Pair> pairs() const { return pairs_; }

 private:
  std::vector<std::string_view> needles_;
  std::vector<Pair> pairs_;
  bool every_position_ = false;  // Too many first letters to filter by: every position is tried.
};

namespace marker_search_internal {
// Lets the search take 32 bytes at a time where the processor can (on, the default) or keeps it
// to 16; both find the same. For tests of either way.
void SearchWide(bool on);
}  // namespace marker_search_internal

}  // namespace mirelund

#endif  // MIRELUND_ENGINE_MARKER_SEARCH_H_
