#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "app/qt/Frm_MainVCL.h"
#include "engine/platform/process.h"

namespace {

// A display named by the environment, or by Qt's own -display or -platform option.
bool HasDisplay(int argc, char* argv[]) {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-display" || arg == "--display" || arg == "-platform" || arg == "--platform") return true;
  }
  return false;
}

}  // namespace

int main(int argc, char* argv[]) {
  mirelund::PrepareProcessForWriting();
  if (!HasDisplay(argc, argv)) {
    std::fputs("mirelund: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are unset)\n", stderr);
    return 1;
  }
  QApplication Application(argc, argv);
  QGuiApplication::setDesktopFileName("mirelund");
  TfrmMain frmMain;
  frmMain.show();
  return QApplication::exec();
}
