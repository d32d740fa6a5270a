#ifndef MIRELUND_APP_WIN32_COUNT_BOX_EDIT_H_
#define MIRELUND_APP_WIN32_COUNT_BOX_EDIT_H_

#include <windows.h>

#include "app/form.h"

namespace mirelund {

// The count box on Win32: an edit field that follows the shared count box rules, with up and down
// arrow buttons at its right end. It owns the field's subclassing; its window hands it the arrow
// buttons' notifications.
class CountBoxEdit {
 public:
  // Creates the field (a tab stop, with control id) and then its arrow buttons in parent, showing value.
  CountBoxEdit(HWND parent, HINSTANCE instance, int id, int value);
  CountBoxEdit(const CountBoxEdit&) = delete;
  CountBoxEdit& operator=(const CountBoxEdit&) = delete;

  HWND edit() const { return edit_; }
  HWND buttons() const { return buttons_; }

  // The text read as a number; the minimum when it does not read as one. Not clamped.
  int Value() const;

  // Puts the field and its arrow buttons in r at dpi, the buttons at its right end.
  void Place(const Rect& r, int dpi);

  // Steps on an arrow button's press, moving the focus into the box; false when header is not theirs.
  bool OnNotify(const NMHDR& header);

 private:
  static LRESULT CALLBACK EditProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id, DWORD_PTR data);
  void Step(int steps);

  HWND parent_;
  HWND edit_ = nullptr;
  HWND buttons_ = nullptr;
};

}  // namespace mirelund

#endif  // MIRELUND_APP_WIN32_COUNT_BOX_EDIT_H_
