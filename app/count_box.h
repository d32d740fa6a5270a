#ifndef MIRELUND_APP_COUNT_BOX_H_
#define MIRELUND_APP_COUNT_BOX_H_

#include <optional>
#include <string>
#include <string_view>

namespace mirelund {

// text as a whole signed 32-bit decimal (leading blanks, one sign), or fallback if it is not one.
int ReadInteger(std::u16string_view text, int fallback);

// The count box's value: its text read as a number, else the minimum player count; not clamped.
int CountValue(std::u16string_view text);

// value limited to the player range.
int ClampCount(int value);

// value clamped and written in plain decimal, as the box shows it once set.
std::u16string CountText(int value);

// The text after an arrow key or arrow button: the value read plus steps, clamped.
std::u16string SteppedText(std::u16string_view text, int steps);

// How the input focus left the box.
enum class FocusLoss {
  kToControl,   // another control of the window took it
  kWindowLeft,  // another window was activated; the focus stays with the box
  kPopupMenu,   // a popup menu opened over it
};

// The text to set as the focus leaves the box: only when it went to a control and clamping changes the value.
std::optional<std::u16string> TextOnLeaving(std::u16string_view text, FocusLoss loss);

// Whether a typed character passes: digits, "+", "-", the decimal separator, controls but Enter.
bool IsAcceptedCharacter(char16_t c, char16_t decimal_separator);

// The sound of a refused character, by default the system's beep. Each window defines these two
// beside its count box.
using BeepFunction = void (*)();

// Sets the sound (nullptr: the system's beep); returns the one before. Tests count the beeps this way.
BeepFunction SetBeepFunction(BeepFunction beep);

// Plays the sound of a refused character.
void Beep();

}  // namespace mirelund

#endif  // MIRELUND_APP_COUNT_BOX_H_
