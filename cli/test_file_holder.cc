// A test program for Windows: holds a file open as another program would, for a given time.
//   test_file_holder PATH MODE MILLISECONDS
// MODE is the sharing granted to others: none, R, RW or RWD (the file is opened for reading), or W
// (opened for writing, sharing reading and writing). Prints "held" once the file is open, then
// waits and exits 0; exits 1 with the system's error when the file cannot be opened.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    std::fputs("usage: test_file_holder PATH none|R|RW|RWD|W MILLISECONDS\n", stderr);
    return 2;
  }
  const std::wstring mode = argv[2];
  DWORD access = GENERIC_READ, share = 0;
  if (mode == L"R") {
    share = FILE_SHARE_READ;
  } else if (mode == L"RW") {
    share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  } else if (mode == L"RWD") {
    share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  } else if (mode == L"W") {
    access = GENERIC_WRITE;
    share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  } else if (mode != L"none") {
    std::fputs("test_file_holder: unknown mode\n", stderr);
    return 2;
  }
  const HANDLE file = CreateFileW(argv[1], access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "test_file_holder: cannot open the file: error %lu\n", GetLastError());
    return 1;
  }
  std::fputs("held\n", stdout);
  std::fflush(stdout);
  Sleep(static_cast<DWORD>(std::wcstoul(argv[3], nullptr, 10)));
  CloseHandle(file);
  return 0;
}
