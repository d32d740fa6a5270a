#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "cli/generate_command.h"
#include "engine/platform/file_system.h"
#include "engine/platform/process.h"

#ifdef _WIN32
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>

namespace {

// The arguments as UTF-8, from the wide command line: ANSI argv would lose characters outside the code page.
std::vector<std::string> WideArguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv + 1, argv + argc);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) {
    std::string arg;
    mirelund::AppendUtf16AsUtf8(
        std::string_view(reinterpret_cast<const char*>(wide[i]), std::wcslen(wide[i]) * sizeof(wchar_t)), false, &arg);
    args.push_back(std::move(arg));
  }
  LocalFree(wide);
  return args;
}

// While alive, a console shows the program's UTF-8 output as UTF-8; its earlier code page returns after.
class Utf8Console {
 public:
  Utf8Console() : earlier_(GetConsoleOutputCP()) {
    if (earlier_ != 0) SetConsoleOutputCP(CP_UTF8);
  }
  ~Utf8Console() {
    std::cout.flush();
    std::cerr.flush();
    if (earlier_ != 0) SetConsoleOutputCP(earlier_);
  }

 private:
  UINT earlier_;
};

}  // namespace
#endif

int main(int argc, char** argv) {
  mirelund::PrepareProcessForWriting();
#ifndef _WIN32
  // A reader that goes away is a lost log, told at the end, never the end of a half-written output.
  signal(SIGPIPE, SIG_IGN);
#endif
  std::ios::sync_with_stdio(false);
#ifdef _WIN32
  const Utf8Console console;
  const std::vector<std::string> args = WideArguments(argc, argv);
  // A diff keeps its bytes: standard output would otherwise turn each LF into CR LF.
  if (mirelund::WritesExactBytes(args)) _setmode(_fileno(stdout), _O_BINARY);
#else
  const std::vector<std::string> args(argv + 1, argv + argc);
#endif
  return mirelund::RunGenerateCommand(args, std::cout, std::cerr, mirelund::RealFileSystem(),
                                      mirelund::SystemAnsiCodePage());
}
