/*
 * Looks for markers and line breaks in text many bytes at a time, with bytewise loops for what is
 * left. A search filters positions by the folded first one or two letters of its needles and
 * confirms each candidate with MatchesAt, so the filter may let too much through but must not miss
 * anything. Find hands one position and one set of break counts from the 32-byte loop to the
 * 16-byte loop to the bytewise loop, each starting where the one before stopped. Which loops run
 * depends on the build and on a processor check made at start-up.
 */
#include "engine/marker_search.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define MIRELUND_SSE2_SEARCH 1
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define MIRELUND_WIDE_SEARCH 1
#if __has_include(<sys/platform/x86.h>)
#define _Bool bool  // glibc's header is written in C; Clang's C++ knows no _Bool.
#include <sys/platform/x86.h>
#undef _Bool
#endif
#endif

namespace mirelund {
namespace {

// Independent of the locale: bytes outside a to z, those above 7F included, stay as they are.
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Setting this bit lowers A to Z but also makes some other characters alike, such as "@" and "`".
// Texts equal under AsciiUpper are still equal under this, so it can serve as a filter, not as the
// comparison.
char Folded(char c) { return static_cast<char>(c | 0x20); }

// Where the C library tells what it found out about the processor at start-up, it is not asked
// again: under a hypervisor every cpuid instruction traps, and libgcc's check asks a dozen times.
bool ProcessorSearchesWide() {
#if defined(MIRELUND_WIDE_SEARCH) && defined(CPU_FEATURE_ACTIVE)
  return CPU_FEATURE_ACTIVE(AVX2);
#elif defined(MIRELUND_WIDE_SEARCH)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
#else
  return false;
#endif
}

// A plain flag that Find reads without a lock, so it must not be switched while another thread
// searches.
bool g_wide_search = ProcessorSearchesWide();

#if defined(MIRELUND_SSE2_SEARCH)
// The sum of the sixteen byte counters.
std::size_t Sum(__m128i counts) {
  // Against zero this adds up each half's eight bytes into a 64-bit lane. A lane is at most 8 *
  // 255 = 2040, so reading its low 32 bits is enough.
  const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
  return static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
         static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
}

// Find, 16 bytes at a time while they and the byte after them are in text; *at_pos is left where
// it stopped when nothing was found.
std::size_t FindNarrow(const MarkerSearch& search, std::string_view text, std::size_t* at_pos, Breaks* breaks) {
  const std::size_t n = text.size();
  std::size_t pos = *at_pos;
  const std::span<const MarkerSearch::Pair> pairs = search.pairs();
  const __m128i fold = _mm_set1_epi8(0x20);
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  __m128i firsts[MarkerSearch::kMaxPairs], seconds[MarkerSearch::kMaxPairs];
  bool has_second[MarkerSearch::kMaxPairs] = {};
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    firsts[k] = _mm_set1_epi8(pairs[k].first);
    seconds[k] = _mm_set1_epi8(pairs[k].second);
    has_second[k] = pairs[k].has_second;
  }
  // 17 bytes because the second load starts one byte later and reads up to pos + 16.
  while (pos + 17 <= n) {
    __m128i crs = _mm_setzero_si128(), lfs = _mm_setzero_si128(), crlfs = _mm_setzero_si128();
    std::size_t found = std::string_view::npos;
    // Each round adds at most one to a byte counter, which holds up to 255; a 256th round could
    // wrap it to 0. The counters are therefore summed and restarted after 255 rounds.
    for (int round = 0; round < 255 && pos + 17 <= n; ++round, pos += 16) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + pos));
      const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + pos + 1));
      const __m128i is_cr = _mm_cmpeq_epi8(chunk, cr);
      const __m128i is_lf = _mm_cmpeq_epi8(chunk, lf);
      // The pair is counted where its CR stands, with the LF taken from the shifted load, so a CR
      // LF split over two chunks is still counted once.
      const __m128i is_crlf = _mm_and_si128(is_cr, _mm_cmpeq_epi8(after, lf));
      const __m128i first = _mm_or_si128(chunk, fold);
      const __m128i second = _mm_or_si128(after, fold);
      __m128i match = _mm_setzero_si128();
      for (std::size_t k = 0; k < pairs.size(); ++k) {
        __m128i pair = _mm_cmpeq_epi8(first, firsts[k]);
        // A needle of one character has no second letter to test and is filtered by its first
        // alone.
        if (has_second[k]) pair = _mm_and_si128(pair, _mm_cmpeq_epi8(second, seconds[k]));
        match = _mm_or_si128(match, pair);
      }
      // Clearing the lowest set bit each time tries the candidates from left to right, so the
      // first one confirmed is the first occurrence.
      for (unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(match)); hits != 0; hits &= hits - 1) {
        const unsigned at = static_cast<unsigned>(std::countr_zero(hits));
        if (!search.MatchesAt(text, pos + at)) continue;
        // Keeps only the bits before the match: at = 5 gives binary 11111, bytes 0 to 4. Breaks at
        // or after the match must not be counted.
        const unsigned below = (1u << at) - 1;
        breaks->cr += static_cast<std::size_t>(std::popcount(static_cast<unsigned>(_mm_movemask_epi8(is_cr)) & below));
        breaks->lf += static_cast<std::size_t>(std::popcount(static_cast<unsigned>(_mm_movemask_epi8(is_lf)) & below));
        breaks->crlf +=
            static_cast<std::size_t>(std::popcount(static_cast<unsigned>(_mm_movemask_epi8(is_crlf)) & below));
        found = pos + at;
        break;
      }
      if (found != std::string_view::npos) break;
      // A matching byte compares as FF, which is -1, so subtracting it adds one to the counter.
      crs = _mm_sub_epi8(crs, is_cr);
      lfs = _mm_sub_epi8(lfs, is_lf);
      crlfs = _mm_sub_epi8(crlfs, is_crlf);
    }
    // Needed after a match too: the rounds before it in this block have their breaks only in these
    // counters.
    breaks->cr += Sum(crs);
    breaks->lf += Sum(lfs);
    breaks->crlf += Sum(crlfs);
    if (found != std::string_view::npos) return found;
  }
  *at_pos = pos;
  return std::string_view::npos;
}
#endif

#if defined(MIRELUND_WIDE_SEARCH)
// The target attribute allows AVX2 instructions in this function alone, whatever the rest of the
// file is built for. It and the other functions marked so may run only after the processor check.
__attribute__((target("avx2"))) std::size_t WideSum(__m256i counts) {
  const __m256i sums = _mm256_sad_epu8(counts, _mm256_setzero_si256());
  // Folds the upper 128 bits onto the lower, which leaves two 64-bit sums to add.
  const __m128i both = _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
  return static_cast<std::size_t>(_mm_cvtsi128_si64(both)) +
         static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_srli_si128(both, 8)));
}

__attribute__((target("avx2"))) std::size_t WideCountBelow(__m256i lanes, unsigned below) {
  return static_cast<std::size_t>(std::popcount(static_cast<unsigned>(_mm256_movemask_epi8(lanes)) & below));
}

// Find, 32 bytes at a time while they and the byte after them are in text; *at_pos is left where
// it stopped when nothing was found.
__attribute__((target("avx2"))) std::size_t FindWide(const MarkerSearch& search, std::string_view text,
                                                     std::size_t* at_pos, Breaks* breaks) {
  const std::size_t n = text.size();
  std::size_t pos = *at_pos;
  const std::span<const MarkerSearch::Pair> pairs = search.pairs();
  const __m256i fold = _mm256_set1_epi8(0x20);
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i lf = _mm256_set1_epi8('\n');
  __m256i firsts[MarkerSearch::kMaxPairs], seconds[MarkerSearch::kMaxPairs];
  bool has_second[MarkerSearch::kMaxPairs] = {};
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    firsts[k] = _mm256_set1_epi8(pairs[k].first);
    seconds[k] = _mm256_set1_epi8(pairs[k].second);
    has_second[k] = pairs[k].has_second;
  }
  // 33 bytes for the same reason as 17 in FindNarrow: 32 and the one after them.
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
      for (std::size_t k = 0; k < pairs.size(); ++k) {
        __m256i pair = _mm256_cmpeq_epi8(first, firsts[k]);
        if (has_second[k]) pair = _mm256_and_si256(pair, _mm256_cmpeq_epi8(second, seconds[k]));
        match = _mm256_or_si256(match, pair);
      }
      for (unsigned hits = static_cast<unsigned>(_mm256_movemask_epi8(match)); hits != 0; hits &= hits - 1) {
        const unsigned at = static_cast<unsigned>(std::countr_zero(hits));
        if (!search.MatchesAt(text, pos + at)) continue;
        // at = 5 gives 31, the five bits below it. Position 0 is handled apart because shifting a
        // 32-bit value by 32 is undefined.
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

}  // namespace

// Turning it on has no effect on a processor without AVX2, so tests may ask for either width on
// any machine.
void marker_search_internal::SearchWide(bool on) { g_wide_search = on && ProcessorSearchesWide(); }

std::size_t FindBreak(std::string_view text, std::size_t pos) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  const std::size_t n = text.size();
#if defined(MIRELUND_SSE2_SEARCH)
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  for (; pos + 16 <= n; pos += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + pos));
    const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, lf), _mm_cmpeq_epi8(chunk, cr)));
    if (hits != 0) return pos + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(hits)));
  }
#endif
  for (; pos + 8 <= n; pos += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + pos, 8);
    // The XOR turns each byte equal to LF into zero; the next line does the same for CR.
    const std::uint64_t lf = word ^ (kOnes * '\n');
    const std::uint64_t cr = word ^ (kOnes * '\r');
    // Nonzero exactly when one of the two words has a zero byte. A borrow can also flag a byte
    // above a real zero, so the bits tell that a break is in this word but not where; the loop
    // below finds the place.
    if ((((lf - kOnes) & ~lf) | ((cr - kOnes) & ~cr)) & kHighs) break;
  }
  for (; pos < n; ++pos) {
    if (text[pos] == '\n' || text[pos] == '\r') return pos;
  }
  return n;
}

// "ab\r\ncd" from 0 gives length 2 and next 4. In "a\n\r" the LF ends the line alone and next is
// 2, so the CR after it ends another, empty line.
std::size_t LineAt(std::string_view text, std::size_t pos, std::size_t* next) {
  const std::size_t end = FindBreak(text, pos);
  if (end == text.size()) {
    *next = text.size();
    return text.size() - pos;
  }
  std::size_t after = end;
  if (after < text.size() && text[after] == '\r') ++after;
  if (after < text.size() && text[after] == '\n') ++after;
  *next = after;
  return end - pos;
}

Breaks CountBreaks(std::string_view text, std::size_t begin, std::size_t end) {
  Breaks breaks;
  for (std::size_t pos = begin; pos < end; ++pos) {
    if (text[pos] == '\r') {
      ++breaks.cr;
      // The LF of the pair is counted again on its own turn, giving cr, lf and crlf of 1 each,
      // which count() makes 1 + 1 - 1 = 1 break.
      if (pos + 1 < end && text[pos + 1] == '\n') ++breaks.crlf;
    } else if (text[pos] == '\n') {
      ++breaks.lf;
    }
  }
  return breaks;
}

MarkerSearch::MarkerSearch(std::span<const std::string_view> needles) : needles_(needles.begin(), needles.end()) {
  // Tries letter pairs first, then first letters alone if there are more than kMaxPairs distinct
  // pairs. "<a", "<b", "<c", "<d" and "<e" make five pairs but share one first letter, so the
  // second pass leaves a single entry.
  for (bool pairs : {true, false}) {
    pairs_.clear();
    for (std::string_view needle : needles_) {
      const bool second = pairs && needle.size() > 1;
      const Pair pair{Folded(needle[0]), second ? Folded(needle[1]) : '\0', second};
      if (std::find(pairs_.begin(), pairs_.end(), pair) == pairs_.end()) pairs_.push_back(pair);
    }
    if (pairs_.size() <= kMaxPairs) return;
  }
  // More than kMaxPairs first letters: the entry is a filler, and the flag makes Find go straight
  // to its bytewise loop.
  pairs_.assign(1, Pair{'\0', '\0', false});
  every_position_ = true;
}

// With 120 bytes, no match and both wide loops in use, the 32-byte loop stops at 96, the 16-byte
// loop at 112, and the last 8 bytes are tried singly. Each byte is passed by one loop only, so no
// break is counted twice.
std::size_t MarkerSearch::Find(std::string_view text, std::size_t pos, Breaks* breaks) const {
  const std::size_t n = text.size();
  if (!every_position_) {
#if defined(MIRELUND_WIDE_SEARCH)
    if (g_wide_search) {
      const std::size_t found = FindWide(*this, text, &pos, breaks);
      if (found != std::string_view::npos) return found;
    }
#endif
#if defined(MIRELUND_SSE2_SEARCH)
    const std::size_t found = FindNarrow(*this, text, &pos, breaks);
    if (found != std::string_view::npos) return found;
#endif
  }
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

bool MarkerSearch::MatchesAt(std::string_view text, std::size_t at) const {
  for (std::string_view needle : needles_) {
    // at must not be past the end, or this subtraction would wrap. A needle longer than what is
    // left is skipped, while a shorter one may still match.
    if (text.size() - at < needle.size()) continue;
    if (std::equal(needle.begin(), needle.end(), text.begin() + static_cast<std::ptrdiff_t>(at),
                   [](char a, char b) { return AsciiUpper(a) == AsciiUpper(b); })) {
      return true;
    }
  }
  return false;
}

}  // namespace mirelund
