/*
 * Builds the count box from an edit control and an up-down control and sends their input through
 * the shared count box rules. Characters, arrow keys and focus changes reach the subclass
 * procedure, while arrow button presses come in through OnNotify; both arrow routes end in Step.
 * The field's text is the only record of the count, so Value parses it anew at each call.
 */
#include "app/win32/count_box_edit.h"

#include <commctrl.h>

#include <algorithm>
#include <optional>
#include <string>

#include "app/count_box.h"

namespace mirelund {
namespace {

// The pointer casts between wchar_t and char16_t below need both to be two bytes wide.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

// The width of the arrow buttons at 96 pixels per inch.
constexpr int kArrowButtonsWidth = 17;

void SystemBeep() { MessageBeep(MB_OK); }

// Shared by all count boxes; SetBeepFunction keeps it non-null, so Beep calls it unchecked.
BeepFunction current_beep = &SystemBeep;

std::u16string Text(HWND hwnd) {
  // One extra unit holds the terminator: "12" needs a buffer of 3 and ends with size 2.
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return std::u16string(reinterpret_cast<const char16_t*>(text.data()), text.size());
}

void SetText(HWND hwnd, const std::u16string& text) {
  SetWindowTextW(hwnd, reinterpret_cast<const wchar_t*>(text.c_str()));
}

char16_t DecimalSeparator() {
  wchar_t separator[8] = {};
  // The returned length includes the terminator, so 2 means a one-unit separator; anything else
  // gives a null character.
  return GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, separator, 8) == 2 ? separator[0] : u'\0';
}

}  // namespace

BeepFunction SetBeepFunction(BeepFunction beep) {
  const BeepFunction previous = current_beep;
  current_beep = beep != nullptr ? beep : &SystemBeep;
  return previous;
}

void Beep() { current_beep(); }

CountBoxEdit::CountBoxEdit(HWND parent, HINSTANCE instance, int id, int value) : parent_(parent) {
  const std::u16string initial = CountText(value);
  edit_ = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", reinterpret_cast<const wchar_t*>(initial.c_str()),
                          WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL, 0, 0, 0, 0, parent,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
  // The subclass keeps this raw pointer, so the object must outlive the field's messages.
  SetWindowSubclass(edit_, &CountBoxEdit::EditProc, 0, reinterpret_cast<DWORD_PTR>(this));
  // The arrow buttons never count for themselves: their steps come back as UDN_DELTAPOS.
  buttons_ = CreateWindowExW(0, UPDOWN_CLASSW, L"", WS_CHILD | WS_VISIBLE | UDS_NOTHOUSANDS, 0, 0, 0, 0, parent,
                             nullptr, instance, nullptr);
  // Position 1 in a range of 0 to 2 leaves a step free either way.
  SendMessageW(buttons_, UDM_SETRANGE32, 0, 2);
  SendMessageW(buttons_, UDM_SETPOS32, 0, 1);
}

int CountBoxEdit::Value() const { return CountValue(Text(edit_)); }

void CountBoxEdit::Place(const Rect& r, int dpi) {
  // In a box 100 wide at 96 per inch the arrows get 17 and the field 83; the minimum keeps the
  // field's width from going negative.
  const int arrows = std::min(r.width, Scale(kArrowButtonsWidth, dpi));
  SetWindowPos(buttons_, nullptr, r.left + r.width - arrows, r.top, arrows, r.height, SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowPos(edit_, nullptr, r.left, r.top, r.width - arrows, r.height, SWP_NOZORDER | SWP_NOACTIVATE);
}

bool CountBoxEdit::OnNotify(const NMHDR& header) {
  if (header.hwndFrom != buttons_ || header.code != UDN_DELTAPOS) return false;
  const auto& change = reinterpret_cast<const NMUPDOWN&>(header);
  if (GetFocus() != edit_) SetFocus(edit_);
  // Only the sign counts, so an accelerated delta of 5 is still one step.
  Step(change.iDelta > 0 ? 1 : -1);
  return true;
}

void CountBoxEdit::Step(int steps) {
  const std::u16string text = SteppedText(Text(edit_), steps);
  SetText(edit_, text);
  // Setting the text resets the caret, so it is put back at the end.
  SendMessageW(edit_, EM_SETSEL, text.size(), static_cast<LPARAM>(text.size()));
}

LRESULT CALLBACK CountBoxEdit::EditProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR /*id*/,
                                        DWORD_PTR data) {
  auto* box = reinterpret_cast<CountBoxEdit*>(data);
  switch (message) {
    case WM_CHAR:
      if (!IsAcceptedCharacter(static_cast<char16_t>(wparam), DecimalSeparator())) {
        Beep();
        return 0;
      }
      break;
    case WM_KEYDOWN:
      if (wparam == VK_UP || wparam == VK_DOWN) {
        box->Step(wparam == VK_UP ? 1 : -1);
        return 0;
      }
      break;
    case WM_KILLFOCUS: {
      const HWND to = reinterpret_cast<HWND>(wparam);
      // wparam is the window gaining the focus; null or one outside parent_ means the whole window
      // was left.
      const bool in_window = to != nullptr && IsChild(box->parent_, to);
      const FocusLoss loss = in_window ? FocusLoss::kToControl : FocusLoss::kWindowLeft;
      if (const std::optional<std::u16string> set = TextOnLeaving(Text(hwnd), loss)) SetText(hwnd, *set);
      break;
    }
    case WM_NCDESTROY:
      RemoveWindowSubclass(hwnd, &CountBoxEdit::EditProc, 0);
      break;
    default:
      break;
  }
  return DefSubclassProc(hwnd, message, wparam, lparam);
}

}  // namespace mirelund
