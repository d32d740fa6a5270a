/*
 * Holds the count box's rules for text and keys, without any toolkit types. Reading and clamping
 * are separate steps: CountValue may return a number outside the player range, and SteppedText and
 * TextOnLeaving bring it inside.
 */
#include "app/count_box.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "engine/player_count.h"

namespace mirelund {

int ReadInteger(std::u16string_view text, int fallback) {
  std::size_t i = 0;
  const std::size_t size = text.size();
  while (i < size && text[i] == u' ') ++i;
  bool negative = false;
  if (i < size && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }
  // Reached with nothing after the blanks and sign, as for an empty text or a lone "-".
  if (i == size) return fallback;
  // The negative limit is one larger, 2147483648 against 2147483647, and fits only the wider type.
  const std::int64_t limit =
      negative ? -static_cast<std::int64_t>(std::numeric_limits<int>::min()) : std::numeric_limits<int>::max();
  std::int64_t magnitude = 0;
  for (; i < size; ++i) {
    const char16_t c = text[i];
    if (c < u'0' || c > u'9') return fallback;
    magnitude = magnitude * 10 + (c - u'0');
    // Checked after each digit, so the magnitude stays below about 2.2e10 before it is rejected
    // and no length of text can overflow it.
    if (magnitude > limit) return fallback;
  }
  return static_cast<int>(negative ? -magnitude : magnitude);
}

int CountValue(std::u16string_view text) { return ReadInteger(text, kMinPlayerCount); }

int ClampCount(int value) { return std::clamp(value, kMinPlayerCount, kMaxPlayerCount); }

std::u16string CountText(int value) {
  const std::string digits = std::to_string(ClampCount(value));
  return std::u16string(digits.begin(), digits.end());
}

std::u16string SteppedText(std::u16string_view text, int steps) {
  // Added in 64 bits, since 2147483647 plus one step would overflow an int.
  const std::int64_t wanted = static_cast<std::int64_t>(CountValue(text)) + steps;
  return CountText(static_cast<int>(std::clamp<std::int64_t>(wanted, kMinPlayerCount, kMaxPlayerCount)));
}

std::optional<std::u16string> TextOnLeaving(std::u16string_view text, FocusLoss loss) {
  if (loss != FocusLoss::kToControl) return std::nullopt;
  const int value = CountValue(text);
  // Compares numbers, not texts: "050" stays as typed, and unreadable text stays too, because it
  // reads as the minimum.
  if (ClampCount(value) == value) return std::nullopt;
  return CountText(value);
}

bool IsAcceptedCharacter(char16_t c, char16_t decimal_separator) {
  if (c >= u'0' && c <= u'9') return true;
  if (c == u'+' || c == u'-') return true;
  // A separator of 0 matches nothing here; a NUL character passes as a control on the next line
  // instead.
  if (c == decimal_separator && c != 0) return true;
  return c < 32 && c != u'\r';
}

}  // namespace mirelund
