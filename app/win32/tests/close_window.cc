// close_window CAPTION: closes the top-level window with that caption once it appears (within
// 20 seconds); exits 0 when it was found and gone after the close, 1 otherwise.
#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 1;
  HWND window = nullptr;
  for (int i = 0; i < 400 && window == nullptr; ++i) {
    window = FindWindowW(nullptr, argv[1]);
    if (window == nullptr) Sleep(50);
  }
  if (window == nullptr) {
    std::fwprintf(stderr, L"no window \"%ls\"\n", argv[1]);
    return 1;
  }
  PostMessageW(window, WM_CLOSE, 0, 0);
  for (int i = 0; i < 200 && IsWindow(window); ++i) Sleep(50);
  return IsWindow(window) ? 1 : 0;
}
