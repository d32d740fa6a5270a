/*
 * Puts up a popup that disables its owner during a wait and tells the caller whether the user gave
 * up. The constructor builds the window hidden and without a size; Show measures the text, lays
 * out the controls and makes it visible. The caller has to keep calling Pump, whose dispatching
 * lets WindowProc set cancelled_ for Pump to report.
 */
#include "app/win32/wait_display.h"

#include <algorithm>

#include "app/form.h"
#include "app/win32/fonts.h"

namespace mirelund {
namespace {

constexpr wchar_t kWaitClass[] = L"MirelundWait";
// Margins, button size and the window's least text width at 96 pixels per inch.
constexpr int kMargin = 12;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kLeastTextWidth = 240;

}  // namespace

WaitDisplay::WaitDisplay(HWND owner, HINSTANCE instance, HFONT font, int dpi)
    : owner_(owner), focus_(GetFocus()), font_(font), dpi_(dpi) {
  WNDCLASSEXW wc{};
  if (!GetClassInfoExW(instance, kWaitClass, &wc)) {
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &WaitDisplay::WindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    wc.lpszClassName = kWaitClass;
    RegisterClassExW(&wc);
  }
  wchar_t caption[64] = {};
  GetWindowTextW(owner, caption, 64);
  // Passing this lets WindowProc find the object from WM_NCCREATE on.
  window_ = CreateWindowExW(WS_EX_DLGMODALFRAME, kWaitClass, caption, WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 0, 0,
                            owner, nullptr, instance, this);
  text_ = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, 0, 0, 0, window_,
                          nullptr, instance, nullptr);
  // IsDialogMessageW turns Escape into a WM_COMMAND with IDCANCEL, so this id makes the key and
  // the button arrive alike.
  cancel_ = CreateWindowExW(0, L"BUTTON", L"Cancel", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 0, 0, 0,
                            window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDCANCEL)), instance, nullptr);
  for (HWND control : {text_, cancel_}) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  EnableWindow(owner_, FALSE);
}

WaitDisplay::~WaitDisplay() {
  // The owner is enabled before the window goes; while it is still disabled, Windows would
  // activate some other window instead.
  EnableWindow(owner_, TRUE);
  DestroyWindow(window_);
  if (focus_ != nullptr && IsWindow(focus_)) SetFocus(focus_);
  // Pump took WM_QUIT off the queue, so it is posted again with its exit code for the outer
  // message loop.
  if (quit_) PostQuitMessage(quit_code_);
}

void WaitDisplay::Show(const std::wstring& text, bool cancellable) {
  SetWindowTextW(text_, text.c_str());
  const SIZE extent = TextExtent(text_, font_, text);
  const int margin = Scale(kMargin, dpi_);
  const int width = std::max(static_cast<int>(extent.cx), Scale(kLeastTextWidth, dpi_));
  const int button_width = Scale(kButtonWidth, dpi_);
  const int button_height = Scale(kButtonHeight, dpi_);
  // At 96 pixels per inch, a text of 300 by 15 with Cancel gives a height of 12 + 15 + 12 + 23 +
  // 12 = 74 and puts the button at x = 12 + 300 - 75 = 237.
  const int height = margin + extent.cy + (cancellable ? margin + button_height : 0) + margin;
  SetWindowPos(text_, nullptr, margin, margin, width, extent.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowPos(cancel_, nullptr, margin + width - button_width, margin + extent.cy + margin, button_width,
               button_height, SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(cancel_, cancellable ? SW_SHOWNA : SW_HIDE);
  RECT frame{0, 0, margin + width + margin, height};
  AdjustWindowRectExForDpi(&frame, static_cast<DWORD>(GetWindowLongW(window_, GWL_STYLE)), FALSE,
                           static_cast<DWORD>(GetWindowLongW(window_, GWL_EXSTYLE)), static_cast<UINT>(dpi_));
  RECT over{};
  GetWindowRect(owner_, &over);
  const int w = frame.right - frame.left;
  const int h = frame.bottom - frame.top;
  SetWindowPos(window_, nullptr, over.left + (over.right - over.left - w) / 2,
               over.top + (over.bottom - over.top - h) / 2, w, h, SWP_NOZORDER | SWP_SHOWWINDOW);
  if (cancellable) SetFocus(cancel_);
  UpdateWindow(window_);
}

bool WaitDisplay::Pump() {
  MSG msg{};
  // There is no window filter, so the owner's paint messages are handled too. Once quit_ is set,
  // no more messages are taken and Pump returns false.
  while (!quit_ && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      quit_ = true;
      quit_code_ = static_cast<int>(msg.wParam);
      break;
    }
    // A message accepted here has already been dispatched and must not be dispatched again.
    if (IsDialogMessageW(window_, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return !cancelled_ && !quit_;
}

LRESULT CALLBACK WaitDisplay::WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams));
  }
  auto* display = reinterpret_cast<WaitDisplay*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (display != nullptr) {
    const bool cancel = (message == WM_COMMAND && LOWORD(wparam) == IDCANCEL) || message == WM_CLOSE;
    if (cancel) {
      // While Cancel is hidden the request is swallowed. Returning 0 also keeps WM_CLOSE from
      // destroying the window, which is left to the destructor.
      if (IsWindowVisible(display->cancel_)) display->cancelled_ = true;
      return 0;
    }
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace mirelund
