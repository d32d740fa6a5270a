#ifndef MIRELUND_APP_WIN32_WAIT_DISPLAY_H_
#define MIRELUND_APP_WIN32_WAIT_DISPLAY_H_

#include <windows.h>

#include <string>

namespace mirelund {

// A small window over its owner that says what a run waits for, with Cancel while the wait can be
// given up. The owner takes no input while it is open, and keeps painting as long as Pump is called.
class WaitDisplay {
 public:
  WaitDisplay(HWND owner, HINSTANCE instance, HFONT font, int dpi);
  // Closes it; the owner takes input again, its focus where it was.
  ~WaitDisplay();
  WaitDisplay(const WaitDisplay&) = delete;
  WaitDisplay& operator=(const WaitDisplay&) = delete;

  HWND Handle() const { return window_; }

  // Shows text, with Cancel when cancellable.
  void Show(const std::wstring& text, bool cancellable);

  // Handles every message that came meanwhile; false once Cancel was chosen (button, Escape, close).
  bool Pump();

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

  HWND owner_;
  HWND focus_;
  HFONT font_;
  int dpi_;
  HWND window_ = nullptr;
  HWND text_ = nullptr;
  HWND cancel_ = nullptr;
  bool cancelled_ = false;
  bool quit_ = false;
  int quit_code_ = 0;
};

}  // namespace mirelund

#endif  // MIRELUND_APP_WIN32_WAIT_DISPLAY_H_
