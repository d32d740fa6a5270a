/*
 * Reads templates into text that is scanned line by line, and writes outputs so that a file whose
 * bytes would not change is left alone. Unicode templates become UTF-8 up front; others keep their
 * raw bytes and are decoded per line. A scan shows lines to a visitor and returns the stretches
 * between the lines it took, which OutputWriter::WriteStretch copies or encodes in bulk. The
 * writer compares its buffered bytes with the earlier output while they agree and starts a new
 * file at the first difference. Commit must come last, since it flushes the buffer and settles
 * which case applies.
 */
#include "engine/text_file.h"

#include <algorithm>

#include "engine/errors.h"

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define MIRELUND_WIDE_SEARCH 1
#endif

namespace mirelund {
namespace {

constexpr std::size_t kWriteChunk = 1 << 20;
constexpr std::size_t kDirectWrite = 1 << 16;
constexpr std::size_t kComparePiece = 1 << 18;
constexpr std::size_t kEncodePiece = 1 << 17;  // Small enough to be checked for lost characters while in the cache.

bool StartsWith(std::string_view bytes, std::string_view mark) { return bytes.substr(0, mark.size()) == mark; }

// Counts from 1 by walking line starts until the next one lies past offset. In "a\nbc" offset 3
// gives 2: the first line's next start is 2, not past 3, and the second line reaches the end.
long long LineOf(std::string_view text, std::size_t offset) {
  long long line = 1;
  for (std::size_t pos = 0;; ++line) {
    std::size_t next;
    text_file_internal::LineAt(text, pos, &next);
    if (next > offset || next >= text.size()) return line;
    pos = next;
  }
}

// Every code page writes a character it cannot represent as one "?" and nothing else as "?",
// and never in more bytes than its UTF-8, so a line that keeps its length lost nothing.
std::size_t Replaced(std::string_view utf8, std::string_view encoded) {
  if (encoded.size() == utf8.size()) return 0;
  const auto marks = [](std::string_view text) {
    std::size_t count = 0, pos = 0;
#if defined(__SSE2__) || defined(_M_X64)
    const __m128i mark = _mm_set1_epi8('?');
    while (pos + 16 <= text.size()) {
      __m128i counts = _mm_setzero_si128();
      // Each byte counter grows by at most 1 a round, so 255 rounds are the most it can hold
      // before it must be summed.
      for (int round = 0; round < 255 && pos + 16 <= text.size(); ++round, pos += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + pos));
        // A matching byte compares as 0xFF, which is -1, so subtracting it adds 1.
        counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(chunk, mark));
      }
      const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
      count += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
               static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    }
#endif
    return count + static_cast<std::size_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(pos), text.end(), '?'));
  };
  return marks(encoded) - marks(utf8);
}

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsBreak(char c) { return c == '\r' || c == '\n'; }

// Tells whether AVX2 code may run here; executing it on a processor without AVX2 would be an
// illegal instruction.
bool ProcessorSearchesWide() {
#if defined(MIRELUND_WIDE_SEARCH)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
#else
  return false;
#endif
}

// Read by every Find and changed by SearchWide without synchronisation, so it must not be switched
// while another thread searches.
bool g_wide_search = ProcessorSearchesWide();

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The line breaks in a stretch of text that begins and ends at line starts.
struct Breaks {
  std::size_t cr = 0;
  std::size_t lf = 0;
  std::size_t crlf = 0;

  // A CR LF pair is one break but was counted in both cr and lf. For "a\r\nb\rc\n" that is 2 + 2 -
  // 1 = 3.
  std::size_t count() const { return cr + lf - crlf; }
  // Also true when there are no breaks at all, so a last line without a break has to be checked
  // separately.
  bool all_crlf() const { return cr == crlf && lf == crlf; }
  void Add(const Breaks& more) {
    cr += more.cr;
    lf += more.lf;
    crlf += more.crlf;
  }
};

#if defined(__SSE2__) || defined(_M_X64)
// The sum of the sixteen byte counters.
std::size_t Sum(__m128i counts) {
  const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
  return static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) + static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
}
#endif

// Finds where any of a few texts occurs, comparing with ASCII letters upper-cased.
class NeedleSearch {
 public:
  // needles must not be empty texts.
  explicit NeedleSearch(std::span<const std::string_view> needles) : needles_(needles.begin(), needles.end()) {
    // The first pass filters by the first two letters of each needle. If that gives more than four
    // distinct pairs, the second pass keeps first letters only: "ab", "ac", "ad", "ae" and "af"
    // are five pairs but one first letter.
    for (bool pairs : {true, false}) {
      pairs_.clear();
      for (std::string_view needle : needles_) {
        const bool second = pairs && needle.size() > 1;
        const Pair pair{Folded(needle[0]), second ? Folded(needle[1]) : '\0', second};
        if (std::find(pairs_.begin(), pairs_.end(), pair) == pairs_.end()) pairs_.push_back(pair);
      }
      if (pairs_.size() <= kMaxPairs) return;
    }
    // Find loads pairs_ into arrays of kMaxPairs entries even when it will not use them, so the
    // list is cut to one placeholder and must not stay longer.
    pairs_.assign(1, Pair{'\0', '\0', false});
    every_position_ = true;
  }

  // Position of the first occurrence at or after pos, or npos; adds the line breaks between pos
  // and there (or the end) to *breaks. pos must be a line start.
  std::size_t Find(std::string_view text, std::size_t pos, Breaks* breaks) const {
    const std::size_t n = text.size();
#if defined(MIRELUND_WIDE_SEARCH)
    if (g_wide_search && !every_position_) {
      // FindWide moves pos past what it has searched and counted, so the narrower loops below go
      // on with the tail and count nothing twice.
      const std::size_t found = FindWide(text, &pos, breaks);
      if (found != std::string_view::npos) return found;
    }
#endif
#if defined(__SSE2__) || defined(_M_X64)
    const __m128i fold = _mm_set1_epi8(0x20);
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    __m128i firsts[kMaxPairs], seconds[kMaxPairs];
    bool has_second[kMaxPairs] = {};
    for (std::size_t k = 0; k < pairs_.size(); ++k) {
      firsts[k] = _mm_set1_epi8(pairs_[k].first);
      seconds[k] = _mm_set1_epi8(pairs_[k].second);
      has_second[k] = pairs_[k].has_second;
    }
    // A round reads 16 bytes at pos and 16 at pos + 1, hence 17 bytes. The shifted copy supplies
    // second letters and also recognises a CR LF pair split between two rounds.
    while (!every_position_ && pos + 17 <= n) {
      __m128i crs = _mm_setzero_si128(), lfs = _mm_setzero_si128(), crlfs = _mm_setzero_si128();
      std::size_t found = std::string_view::npos;
      for (int round = 0; round < 255 && pos + 17 <= n; ++round, pos += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + pos));
        const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + pos + 1));
        const __m128i is_cr = _mm_cmpeq_epi8(chunk, cr);
        const __m128i is_lf = _mm_cmpeq_epi8(chunk, lf);
        const __m128i is_crlf = _mm_and_si128(is_cr, _mm_cmpeq_epi8(after, lf));
        // Setting bit 0x20 folds letter case but also makes some other characters equal, such as
        // '@' and '`'. It can let through too much but never too little, and MatchesAt decides.
        const __m128i first = _mm_or_si128(chunk, fold);
        const __m128i second = _mm_or_si128(after, fold);
        __m128i match = _mm_setzero_si128();
        for (std::size_t k = 0; k < pairs_.size(); ++k) {
          __m128i pair = _mm_cmpeq_epi8(first, firsts[k]);
          if (has_second[k]) pair = _mm_and_si128(pair, _mm_cmpeq_epi8(second, seconds[k]));
          match = _mm_or_si128(match, pair);
        }
        // Candidates are tried from the lowest position up, each step clearing the lowest set bit,
        // so the first confirmed one is the earliest occurrence.
        for (unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(match)); hits != 0; hits &= hits - 1) {
          const unsigned at = static_cast<unsigned>(std::countr_zero(hits));
          if (!MatchesAt(text, pos + at)) continue;
          // Only breaks before the hit may count. A hit in lane 5 gives the mask 11111 in binary,
          // which keeps lanes 0 to 4.
          const unsigned below = (1u << at) - 1;
          breaks->cr += static_cast<std::size_t>(std::popcount(static_cast<unsigned>(_mm_movemask_epi8(is_cr)) & below));
          breaks->lf += static_cast<std::size_t>(std::popcount(static_cast<unsigned>(_mm_movemask_epi8(is_lf)) & below));
          breaks->crlf += static_cast<std::size_t>(std::popcount(static_cast<unsigned>(_mm_movemask_epi8(is_crlf)) & below));
          found = pos + at;
          break;
        }
        if (found != std::string_view::npos) break;
        crs = _mm_sub_epi8(crs, is_cr);
        lfs = _mm_sub_epi8(lfs, is_lf);
        crlfs = _mm_sub_epi8(crlfs, is_crlf);
      }
      // This also runs after a hit: the counters hold the full rounds before it, while the hit's
      // own round was added directly above.
      breaks->cr += Sum(crs);
      breaks->lf += Sum(lfs);
      breaks->crlf += Sum(crlfs);
      if (found != std::string_view::npos) return found;
    }
#endif
    // Tries each remaining position: the last few bytes of a vector search, or the whole text when
    // the needles have too many first letters to filter by.
    for (; pos < n; ++pos) {
      if (MatchesAt(text, pos)) return pos;
      if (text[pos] == '\r') {
        ++breaks->cr;
        if (pos + 1 < n && text[pos + 1] == '\n') ++breaks->crlf;
      } else if (text[pos] == '\n') {
        ++breaks->lf;
      }
    }
    return std::string_view::npos;
  }

 private:
  static constexpr std::size_t kMaxPairs = 4;

#if defined(MIRELUND_WIDE_SEARCH)
  // The sums come out as four 64-bit numbers; the upper two are added to the lower two, then those
  // to each other.
  __attribute__((target("avx2"))) static std::size_t WideSum(__m256i counts) {
    const __m256i sums = _mm256_sad_epu8(counts, _mm256_setzero_si256());
    const __m128i both = _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
    return static_cast<std::size_t>(_mm_cvtsi128_si64(both)) +
           static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_srli_si128(both, 8)));
  }

  __attribute__((target("avx2"))) static std::size_t WideCountBelow(__m256i lanes, unsigned below) {
    return static_cast<std::size_t>(std::popcount(static_cast<unsigned>(_mm256_movemask_epi8(lanes)) & below));
  }

  // Find, 32 bytes at a time while they and the byte after them are in text; *pos is left where
  // it stopped when nothing was found.
  __attribute__((target("avx2"))) std::size_t FindWide(std::string_view text, std::size_t* at_pos,
                                                       Breaks* breaks) const {
    const std::size_t n = text.size();
    std::size_t pos = *at_pos;
    const __m256i fold = _mm256_set1_epi8(0x20);
    const __m256i cr = _mm256_set1_epi8('\r');
    const __m256i lf = _mm256_set1_epi8('\n');
    __m256i firsts[kMaxPairs], seconds[kMaxPairs];
    bool has_second[kMaxPairs] = {};
    for (std::size_t k = 0; k < pairs_.size(); ++k) {
      firsts[k] = _mm256_set1_epi8(pairs_[k].first);
      seconds[k] = _mm256_set1_epi8(pairs_[k].second);
      has_second[k] = pairs_[k].has_second;
    }
    while (pos + 33 <= n) {
      __m256i crs = _mm256_setzero_si256(), lfs = _mm256_setzero_si256(), crlfs = _mm256_setzero_si256();
      std::size_t found = std::string_view::npos;
      for (int round = 0; round < 255 && pos + 33 <= n; ++round, pos += 32) {
        const __m256i chunk = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text.data() + pos));
        const __m256i after = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text.data() + pos + 1));
        const __m256i is_cr = _mm256_cmpeq_epi8(chunk, cr);
        const __m256i is_lf = _mm256_cmpeq_epi8(chunk, lf);
        const __m256i is_crlf = _mm256_and_si256(is_cr, _mm256_cmpeq_epi8(after, lf));
        const __m256i first = _mm256_or_si256(chunk, fold);
        const __m256i second = _mm256_or_si256(after, fold);
        __m256i match = _mm256_setzero_si256();
        for (std::size_t k = 0; k < pairs_.size(); ++k) {
          __m256i pair = _mm256_cmpeq_epi8(first, firsts[k]);
          if (has_second[k]) pair = _mm256_and_si256(pair, _mm256_cmpeq_epi8(second, seconds[k]));
          match = _mm256_or_si256(match, pair);
        }
        for (unsigned hits = static_cast<unsigned>(_mm256_movemask_epi8(match)); hits != 0; hits &= hits - 1) {
          const unsigned at = static_cast<unsigned>(std::countr_zero(hits));
          if (!MatchesAt(text, pos + at)) continue;
          // Shifting a 32-bit value by 32 is undefined, so a hit in lane 0 gets its empty mask
          // separately.
          const unsigned below = at == 0 ? 0u : (~0u >> (32 - at));
          breaks->cr += WideCountBelow(is_cr, below);
          breaks->lf += WideCountBelow(is_lf, below);
          breaks->crlf += WideCountBelow(is_crlf, below);
          found = pos + at;
          break;
        }
        if (found != std::string_view::npos) break;
        crs = _mm256_sub_epi8(crs, is_cr);
        lfs = _mm256_sub_epi8(lfs, is_lf);
        crlfs = _mm256_sub_epi8(crlfs, is_crlf);
      }
      breaks->cr += WideSum(crs);
      breaks->lf += WideSum(lfs);
      breaks->crlf += WideSum(crlfs);
      if (found != std::string_view::npos) return found;
    }
    *at_pos = pos;
    return std::string_view::npos;
  }
#endif

  struct Pair {
    char first;
    char second;
    bool has_second;
    bool operator==(const Pair&) const = default;
  };

  // Must map any two characters that AsciiUpper makes equal to the same value, or the filter would
  // lose matches that MatchesAt accepts.
  static char Folded(char c) { return static_cast<char>(c | 0x20); }

  bool MatchesAt(std::string_view text, std::size_t at) const {
    for (std::string_view needle : needles_) {
      // Compares the needle's length with what is left of the text, so a needle that would run
      // past the end is no match.
      if (text.size() - at < needle.size()) continue;
      if (std::equal(needle.begin(), needle.end(), text.begin() + static_cast<std::ptrdiff_t>(at),
                     [](char a, char b) { return AsciiUpper(a) == AsciiUpper(b); })) {
        return true;
      }
    }
    return false;
  }

  // Views only: the needles' characters must outlive the search.
  std::vector<std::string_view> needles_;
  std::vector<Pair> pairs_;
  bool every_position_ = false;  // Too many first letters to filter by: every position is tried.
};

// The line breaks in text[begin, end), which begins at a line start and ends at a line start or
// the end of text.
Breaks CountBreaks(std::string_view text, std::size_t begin, std::size_t end) {
  Breaks breaks;
  for (std::size_t pos = begin; pos < end; ++pos) {
    if (text[pos] == '\r') {
      ++breaks.cr;
      // Looks no further than end, so a pair is counted only when both its bytes lie in the range.
      if (pos + 1 < end && text[pos + 1] == '\n') ++breaks.crlf;
    } else if (text[pos] == '\n') {
      ++breaks.lf;
    }
  }
  return breaks;
}

}  // namespace

void text_file_internal::SearchWide(bool on) { g_wide_search = on && ProcessorSearchesWide(); }

// Chooses the encoding by the byte order mark and takes text without one as ansi. Marked UTF-8 is
// checked in full, and the first invalid byte is reported by its line. The path in an error is
// left empty here, for Read to fill in.
TemplateText TemplateText::Decode(std::string bytes, const CodePage& ansi) {
  std::string_view view(bytes);
  if (StartsWith(view, "\xEF\xBB\xBF")) {
    const std::string_view text = view.substr(3);
    if (const std::size_t valid = ValidUtf8Prefix(text); valid != text.size()) {
      throw GenerationError(kNoMappingMessage, "", LineOf(text, valid));
    }
    return TemplateText(std::move(bytes), 3, TextEncoding::kUtf8, nullptr);
  }
  const bool little = StartsWith(view, "\xFF\xFE");
  if (little || StartsWith(view, "\xFE\xFF")) {
    if (view.size() == 3) throw GenerationError(kNoMappingMessage, "", 1);
    const TextEncoding encoding = little ? TextEncoding::kUtf16LE : TextEncoding::kUtf16BE;
    return TemplateText(Utf16AsUtf8(std::move(bytes), 2, !little), 0, encoding, nullptr);
  }
  return TemplateText(std::move(bytes), 0, TextEncoding::kAnsi, &ansi);
}

TemplateText TemplateText::Read(FileSystem& fs, const std::string& path, const CodePage& ansi) {
  std::string bytes, reason;
  if (!fs.ReadFile(path, &bytes, &reason)) ThrowCannotOpen(fs.AbsolutePath(path), reason);
  try {
    return Decode(std::move(bytes), ansi);
  } catch (const GenerationError& error) {
    // Decode does not know the file, so its error is thrown again with the path added and the line
    // kept.
    throw GenerationError(error.what(), path, error.line());
  }
}

std::vector<std::string> TemplateText::Lines() const {
  std::vector<std::string> lines;
  ForEachLine([&](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

std::vector<Stretch> TemplateText::ScanLines(std::span<const std::string_view> needles,
                                             const LineVisitor& visit) const {
  // Without a usable filter every line is visited. A visitor may therefore be shown lines that
  // hold no needle and must check for itself.
  if (needles.empty()) return ScanEveryLine(visit);
  std::vector<std::string_view> searched;
  for (std::string_view needle : needles) {
    if (needle.empty()) return ScanEveryLine(visit);
    // No line contains its own break, so such a needle cannot occur and is dropped. If all are
    // dropped, ScanForNeedles gets an empty list and visits nothing.
    if (needle.find_first_of("\r\n") != std::string_view::npos) continue;
    // The search runs over stored bytes, which stand for the decoded text only with a
    // byte-transparent page and an ASCII needle; otherwise each line is decoded and visited.
    if (decode_per_line_ && !(decode_per_line_->IsByteTransparent() && IsAscii(needle))) return ScanEveryLine(visit);
    searched.push_back(needle);
  }
  return ScanForNeedles(searched, visit);
}

// Returns one stretch more than the lines the visitor took. If it takes the middle line of
// "a\r\nX\r\nb\r\n", the stretches are bytes 0 to 3 with first index 0 and bytes 6 to 9 with first
// index 2.
std::vector<Stretch> TemplateText::ScanEveryLine(const LineVisitor& visit) const {
  const std::string_view text = stored();
  std::vector<Stretch> stretches(1);
  std::string decoded;
  std::size_t index = 0;
  for (std::size_t pos = 0; pos < text.size(); ++index) {
    std::size_t next;
    const std::size_t length = text_file_internal::LineAt(text, pos, &next);
    std::string_view line = text.substr(pos, length);
    if (decode_per_line_) {
      // The buffer is reused, so the view given to the visitor is good only during the call.
      decoded.clear();
      decode_per_line_->Decode(line, &decoded);
      line = decoded;
    }
    if (visit(index, line)) {
      stretches.back().end = pos;
      // next - pos - length is the size of the line's break: 2 for CR LF, 1 for a lone CR or LF, 0
      // for an unended last line. It uses length because line may now be the decoded text.
      stretches.push_back(Stretch{next, next, true, index + 1});
    } else if (next - pos - length != 2) {
      stretches.back().crlf_ended = false;
    }
    pos = next;
  }
  stretches.back().end = text.size();
  return stretches;
}

// Jumps from hit to hit and decodes only lines with a hit, while the breaks counted on the way
// keep the line index and crlf_ended right. It must give the same stretches as ScanEveryLine for a
// visitor that takes only lines holding a needle.
std::vector<Stretch> TemplateText::ScanForNeedles(std::span<const std::string_view> needles,
                                                  const LineVisitor& visit) const {
  const std::string_view text = stored();
  std::vector<Stretch> stretches(1);
  Breaks in_stretch;
  std::string decoded;
  std::size_t index = 0, pos = 0;
  if (needles.empty()) {
    in_stretch = CountBreaks(text, 0, text.size());
    pos = text.size();
  }
  const NeedleSearch search(needles);
  while (pos < text.size()) {
    Breaks before;
    const std::size_t hit = search.Find(text, pos, &before);
    in_stretch.Add(before);
    index += before.count();
    if (hit == std::string_view::npos) break;
    // The hit may lie anywhere in its line, so the line's start is found by stepping back to the
    // previous break, never before pos.
    std::size_t begin = hit;
    while (begin > pos && !IsBreak(text[begin - 1])) --begin;
    std::size_t next;
    std::string_view line = text.substr(begin, text_file_internal::LineAt(text, begin, &next));
    if (decode_per_line_) {
      decoded.clear();
      decode_per_line_->Decode(line, &decoded);
      line = decoded;
    }
    if (visit(index, line)) {
      // in_stretch holds just the breaks before this line, since there is none between begin and
      // hit. The taken line's own break belongs to no stretch, so the index is raised by hand.
      stretches.back().end = begin;
      stretches.back().crlf_ended = in_stretch.all_crlf();
      stretches.push_back(Stretch{next, next, true, index + 1});
      in_stretch = Breaks{};
      ++index;
    } else {
      // Find counted up to the hit, so counting goes on from there to the next line. The search
      // also resumes at next, so a line with several needles is visited once.
      const Breaks own = CountBreaks(text, hit, next);
      in_stretch.Add(own);
      index += own.count();
    }
    pos = next;
  }
  Stretch& last = stretches.back();
  last.end = text.size();
  // "a\r\nb" has only CR LF breaks, yet its last line lacks one, so the text must also end in
  // '\n'. An empty stretch has nothing to complete.
  last.crlf_ended = in_stretch.all_crlf() && (last.begin == last.end || text.back() == '\n');
  return stretches;
}

OutputWriter::OutputWriter(FileSystem& fs, std::string path, const CodePage& ansi)
    : fs_(fs), path_(std::move(path)), ansi_(ansi) {
  // With an earlier output to compare against, no file is created until a difference shows.
  earlier_ = fs.OpenEarlierOutput(path_);
  if (!earlier_) StartWriting();
  buffer_.reserve(kWriteChunk + 4096);
  // The mark goes through the buffer like other bytes, so it takes part in the comparison too.
  if (ansi_.WritesByteOrderMark()) buffer_ = "\xEF\xBB\xBF";
}

// Does not flush: whatever is still buffered is dropped unless Commit has run.
OutputWriter::~OutputWriter() = default;

std::size_t OutputWriter::WriteLine(std::string_view utf8_line) {
  const std::size_t start = buffer_.size();
  ansi_.Encode(utf8_line, &buffer_);
  // Losses are measured before the CR LF is added and before Flush can empty the buffer; the view
  // is taken after Encode, which may have moved the buffer.
  const std::size_t replaced = Replaced(utf8_line, std::string_view(buffer_).substr(start));
  buffer_ += "\r\n";
  if (buffer_.size() >= kWriteChunk) Flush();
  return replaced;
}

// Writes a stretch with every line ended by CR LF, by the cheapest route. Raw bytes in this same
// byte-transparent page are copied, UTF-8 text is encoded in bulk, and anything else is decoded
// and encoded line by line. Losses are reported by line index.
void OutputWriter::WriteStretch(const TemplateText& text, const Stretch& stretch, const LineLosses& lost) {
  const CodePage* raw = text.raw_page();
  if (raw && !(raw == &ansi_ && raw->IsByteTransparent())) {
    std::size_t index = stretch.first_index;
    text.ForEachLineIn(stretch, [&](std::string_view line) {
      if (const std::size_t replaced = WriteLine(line)) lost(index, replaced);
      ++index;
    });
    return;
  }
  // Cut at the stretch's end but not at its start, so positions stay those of the stored text and
  // line searches stop in time.
  const std::string_view bytes = text.stored().substr(0, stretch.end);
  const auto put = [&](std::size_t begin, std::size_t end, std::size_t first_index) {
    if (raw) {
      Copy(bytes.substr(begin, end - begin));
    } else {
      EncodeLines(bytes.substr(begin, end - begin), first_index, lost);
    }
  };
  if (stretch.crlf_ended) {
    put(stretch.begin, stretch.end, stretch.first_index);
    return;
  }
  std::size_t run = stretch.begin, run_index = stretch.first_index, index = stretch.first_index;
  for (std::size_t pos = stretch.begin; pos < bytes.size(); ++index) {
    std::size_t next;
    const std::size_t end = pos + text_file_internal::LineAt(bytes, pos, &next);
    // Lines already ended by CR LF gather in a run; any other line closes it. "a\r\nb\nc\r\n"
    // becomes a put of "a\r\nb", an added CR LF, and a last put of "c\r\n".
    if (next - end != 2) {
      put(run, end, run_index);
      buffer_ += "\r\n";
      run = next;
      run_index = index + 1;
    }
    pos = next;
  }
  put(run, bytes.size(), run_index);
  if (buffer_.size() >= kWriteChunk) Flush();
}

void OutputWriter::Copy(std::string_view bytes) {
  if (bytes.size() < kDirectWrite) {
    buffer_.append(bytes);
    if (buffer_.size() >= kWriteChunk) Flush();
    return;
  }
  // Large pieces skip the buffer, so what it holds must go out first to keep the order of bytes.
  if (!buffer_.empty()) Flush();
  Put(bytes);
}

// Encodes in pieces that end after a '\n', so that no line is split. A piece without losses costs
// one Encode call; one with losses is encoded again line by line to find which lines they are in.
void OutputWriter::EncodeLines(std::string_view utf8_lines, std::size_t first_index, const LineLosses& lost) {
  constexpr std::size_t kNone = std::string_view::npos;
  std::size_t done = 0, known_at = 0, known_index = first_index;
  while (done < utf8_lines.size()) {
    // Limited by both the free buffer and the piece size: with 1,000,000 bytes buffered, 48,576
    // are left of the 1,048,576 and the piece shrinks to that.
    const std::size_t room = std::min(kWriteChunk - std::min(buffer_.size(), kWriteChunk), kEncodePiece);
    std::size_t take = utf8_lines.size() - done;
    if (take > room) {
      // With no room and done at 0, done + room - 1 would wrap round and search the whole text, so
      // that case is settled first.
      std::size_t cut = room == 0 ? kNone : utf8_lines.rfind('\n', done + room - 1);
      if (cut != kNone && cut < done) cut = kNone;
      // A flush gives the next attempt full room. If the buffer is already empty, the line is
      // longer than a piece and is taken whole, so the loop always advances.
      if (cut == kNone && !buffer_.empty()) {
        Flush();
        continue;
      }
      if (cut == kNone) cut = utf8_lines.find('\n', done + room);
      take = cut == kNone ? utf8_lines.size() - done : cut + 1 - done;
    }
    const std::string_view chunk = utf8_lines.substr(done, take);
    const std::size_t start = buffer_.size();
    ansi_.Encode(chunk, &buffer_);
    if (Replaced(chunk, std::string_view(buffer_).substr(start)) != 0) {
      // Takes back the bulk result so that the lines below are not written twice.
      buffer_.resize(start);
      // Lines are counted only when a loss needs an index. If 100 lines before this piece had
      // none, known_index goes from 0 to 100, and a loss in the piece's third line is reported as
      // 102.
      known_index += CountBreaks(utf8_lines, known_at, done).count();
      for (std::size_t pos = 0; pos < chunk.size(); ++known_index) {
        std::size_t next;
        const std::size_t length = text_file_internal::LineAt(chunk, pos, &next);
        const std::string_view line = chunk.substr(pos, length);
        const std::size_t before = buffer_.size();
        ansi_.Encode(line, &buffer_);
        if (const std::size_t replaced = Replaced(line, std::string_view(buffer_).substr(before))) {
          lost(known_index, replaced);
        }
        buffer_.append(chunk.substr(pos + length, next - pos - length));
        pos = next;
      }
      known_at = done + take;
    }
    done += take;
    if (buffer_.size() >= kWriteChunk) Flush();
  }
}

void OutputWriter::Flush() {
  Put(buffer_);
  buffer_.clear();
}

// Sends bytes to the comparison or to the new file. A piece that differs is not added to matched_,
// even if it began alike, because it is written whole after StartWriting has restored the bytes
// before it.
void OutputWriter::Put(std::string_view bytes) {
  if (bytes.empty()) return;
  if (earlier_) {
    if (MatchesEarlier(bytes)) {
      matched_ += bytes.size();
      return;
    }
    StartWriting();
  }
  std::string reason;
  if (!file_->Write(bytes, &reason)) throw GenerationError(kStreamWriteErrorMessage, path_, 0);
}

// Moves the earlier output's read position on, so after a false result the stream cannot be used
// for another comparison. A read error counts as a difference.
bool OutputWriter::MatchesEarlier(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t want = std::min(bytes.size(), kComparePiece);
    piece_.resize(want);
    std::size_t got = 0;
    std::string reason;
    // A read may return fewer bytes than asked for, so it is repeated until the piece is full, the
    // file ends or an error comes.
    for (long long n; got < want && (n = earlier_->Read(piece_.data() + got, want - got, &reason)) != 0;) {
      if (n < 0) return false;
      got += static_cast<std::size_t>(n);
    }
    if (got < want || std::memcmp(piece_.data(), bytes.data(), want) != 0) return false;
    bytes.remove_prefix(want);
  }
  return true;
}

// Switches from comparing to writing. The bytes that matched were not kept in memory, so they are
// copied from the earlier output, opened afresh from its start; this relies on CreateOutput
// leaving that file's bytes in place until Commit.
void OutputWriter::StartWriting() {
  earlier_.reset();
  std::string reason;
  file_ = fs_.CreateOutput(path_, &reason);
  if (!file_) ThrowCannotCreate(fs_.AbsolutePath(path_), reason);
  if (matched_ == 0) return;
  const std::unique_ptr<InputStream> again = fs_.OpenEarlierOutput(path_);
  piece_.resize(kComparePiece);
  for (std::uint64_t left = matched_; left > 0;) {
    const long long n = again ? again->Read(piece_.data(), std::min<std::uint64_t>(left, piece_.size()), &reason) : -1;
    // An end of file also fails here, as fewer bytes than had matched would leave the new output
    // with a gap.
    if (n <= 0 || !file_->Write(std::string_view(piece_.data(), static_cast<std::size_t>(n)), &reason)) {
      throw GenerationError(kStreamWriteErrorMessage, path_, 0);
    }
    left -= static_cast<std::uint64_t>(n);
  }
  // Swapping with an empty string gives the memory back, which clear would not have to do; the
  // piece is not needed once comparing is over.
  std::string().swap(piece_);
}

// Nothing may be written afterwards, because both streams are gone on success.
void OutputWriter::Commit() {
  Flush();
  std::string reason;
  if (earlier_) {
    char past_end;
    // Everything written has matched, but the earlier output may be longer. If it has 100 bytes
    // and the new one 90, a 91st is read here and the file is written anew with 90.
    if (earlier_->Read(&past_end, 1, &reason) == 0) {
      earlier_.reset();
      unchanged_ = true;
      return;
    }
    StartWriting();
  }
  if (!file_->Commit(&reason)) {
    if (file_->Refused()) ThrowCannotCreate(fs_.AbsolutePath(path_), reason);
    throw GenerationError(kStreamWriteErrorMessage, path_, 0);
  }
  file_.reset();
}

// Replaced characters are not reported, as WriteLine's count is dropped. An exception on the way
// leaves the output uncommitted.
void WriteTextFile(FileSystem& fs, const std::string& path, const std::vector<std::string>& lines,
                   const CodePage& ansi) {
  OutputWriter writer(fs, path, ansi);
  for (const std::string& line : lines) writer.WriteLine(line);
  writer.Commit();
}

}  // namespace mirelund
