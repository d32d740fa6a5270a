#ifndef MIRELUND_APP_TESTING_WINDOW_CASES_H_
#define MIRELUND_APP_TESTING_WINDOW_CASES_H_

#include "app/form.h"

namespace mirelund::testing {

// What follows the entry in a count box row.
enum class CountBoxAction {
  kNone,
  kLeave,       // Tab to the next control
  kDeactivate,  // another window is activated
  kPopupMenu,   // the focus goes to a popup menu
  kEnter,
  kUp,  // arrow keys
  kDown,
  kUpButton,  // arrow buttons, clicked once
  kDownButton,
  kHomeDelete,  // Home, then the Delete key
};

// The count box after its text was emptied, entry typed (or pasted) and action done.
struct CountBoxCase {
  const char* name;
  const char* entry;
  bool paste;
  CountBoxAction action;
  const char* shown;
  int value;
  int beeps;
};

inline constexpr CountBoxCase kCountBoxCases[] = {
    {"digits typed", "42", false, CountBoxAction::kNone, "42", 42, 0},
    {"0 kept while focused", "0", false, CountBoxAction::kNone, "0", 0, 0},
    {"0 leaves as 1", "0", false, CountBoxAction::kLeave, "1", 1, 0},
    {"250 leaves as 100", "250", false, CountBoxAction::kLeave, "100", 100, 0},
    {"-3 leaves as 1", "-3", false, CountBoxAction::kLeave, "1", 1, 0},
    {"in range leaves as typed", "050", false, CountBoxAction::kLeave, "050", 50, 0},
    {"signs typed", "+-", false, CountBoxAction::kNone, "+-", 1, 0},
    {"letters refused", "abc", false, CountBoxAction::kNone, "", 1, 3},
    {"letter among digits", "1a2", false, CountBoxAction::kNone, "12", 12, 1},
    {"blank refused", "1 2", false, CountBoxAction::kNone, "12", 12, 1},
    {"Enter refused", "7", false, CountBoxAction::kEnter, "7", 7, 1},
    {"emptied", "", false, CountBoxAction::kLeave, "", 1, 0},
    {"garbage pasted", "x y", true, CountBoxAction::kNone, "x y", 1, 0},
    {"garbage pasted, left", "x y", true, CountBoxAction::kLeave, "x y", 1, 0},
    {"number pasted", "250", true, CountBoxAction::kLeave, "100", 100, 0},
    {"window deactivated", "250", false, CountBoxAction::kDeactivate, "250", 250, 0},
    {"popup menu opened", "250", false, CountBoxAction::kPopupMenu, "250", 250, 0},
    {"Delete deletes", "123", false, CountBoxAction::kHomeDelete, "23", 23, 0},
    {"up at 100", "100", false, CountBoxAction::kUp, "100", 100, 0},
    {"down at 1", "1", false, CountBoxAction::kDown, "1", 1, 0},
    {"up", "9", false, CountBoxAction::kUp, "10", 10, 0},
    {"down", "9", false, CountBoxAction::kDown, "8", 8, 0},
    {"up from garbage", "x", true, CountBoxAction::kUp, "2", 2, 0},
    {"down from garbage", "x", true, CountBoxAction::kDown, "1", 1, 0},
    {"down from 250", "250", false, CountBoxAction::kDown, "100", 100, 0},
    {"up from 0", "0", false, CountBoxAction::kUp, "1", 1, 0},
    {"up from -3", "-3", false, CountBoxAction::kUp, "1", 1, 0},
    {"up from largest", "2147483647", false, CountBoxAction::kUp, "100", 100, 0},
    {"down from smallest", "-2147483648", false, CountBoxAction::kDown, "1", 1, 0},
    {"up button", "9", false, CountBoxAction::kUpButton, "10", 10, 0},
    {"down button", "9", false, CountBoxAction::kDownButton, "8", 8, 0},
    {"up button at 100", "100", false, CountBoxAction::kUpButton, "100", 100, 0},
    {"down button at 1", "1", false, CountBoxAction::kDownButton, "1", 1, 0},
    {"down button from garbage", "x", true, CountBoxAction::kDownButton, "1", 1, 0},
};

// The count a run uses after the box's text was emptied, entry typed (or pasted) and Generate clicked.
struct RunCountCase {
  const char* name;
  const char* entry;
  bool paste;
  int seen;
  const char* shown;
  int beeps;
};

inline constexpr RunCountCase kRunCountCases[] = {
    {"0", "0", false, 1, "1", 0},
    {"250", "250", false, 100, "100", 0},
    {"-3", "-3", false, 1, "1", 0},
    {"42", "42", false, 42, "42", 0},
    {"letters", "ab", false, 1, "", 2},
    {"empty", "", false, 1, "", 0},
    {"pasted garbage", "nine", true, 1, "nine", 0},
    {"pasted 1000", "1000", true, 100, "100", 0},
    {"pasted with a line break", "42\r\n", true, 42, "42", 0},
    {"pasted lines", "7\n8", true, 7, "7", 0},
};

// A key pressed while a control has the focus, and whether it starts a run.
enum class Key { kEnter, kKeypadEnter, kSpace };

struct GenerateKeyCase {
  const char* name;
  Control focus;
  Key key;
  bool runs;
};

inline constexpr GenerateKeyCase kGenerateKeyCases[] = {
    {"Enter on Generate", Control::btnGenerate, Key::kEnter, true},
    {"keypad Enter on Generate", Control::btnGenerate, Key::kKeypadEnter, true},
    {"Space on Generate", Control::btnGenerate, Key::kSpace, true},
    {"Enter in the folder field", Control::txtFolder, Key::kEnter, false},
    {"Enter in the count box", Control::speNumberOfPlayers, Key::kEnter, false},
    {"Enter in the log", Control::memoLog, Key::kEnter, false},
};

// Client-size changes after which every control is checked against its anchors.
inline constexpr Size kResizes[] = {{0, 0}, {200, 0}, {0, 150}, {200, 150}, {-100, -50}};

// Each control's designed place at 96 DPI, written out apart from the design table, and which of
// its edges follow a resize of the client area.
struct AnchorCase {
  Control id;
  Rect designed;
  bool moves_right, widens, grows_down;
};

inline constexpr AnchorCase kAnchorCases[] = {
    {Control::lblFolder, {24, 21, 162, 13}, false, false, false},
    {Control::txtFolder, {24, 40, 601, 21}, false, true, false},
    {Control::btnFolder, {624, 38, 25, 25}, true, false, false},
    {Control::speNumberOfPlayers, {24, 67, 50, 22}, false, false, false},
    {Control::btnGenerate, {80, 67, 75, 25}, false, false, false},
    {Control::memoLog, {24, 104, 625, 633}, false, true, true},
};

// Where a control belongs at dpi when the client area is larger than the scaled design by change.
inline Rect ExpectedPlace(const AnchorCase& c, Size change, int dpi) {
  const Rect& b = c.designed;
  Rect r{Scale(b.left, dpi), Scale(b.top, dpi), Scale(b.width, dpi), Scale(b.height, dpi)};
  if (c.moves_right) r.left += change.width;
  if (c.widens) r.width += change.width;
  if (c.grows_down) r.height += change.height;
  return r;
}

}  // namespace mirelund::testing

#endif  // MIRELUND_APP_TESTING_WINDOW_CASES_H_
