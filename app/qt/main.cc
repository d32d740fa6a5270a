#include <QApplication>

#include <cstdio>
#include <cstdlib>

#include "app/qt/Frm_MainVCL.h"

namespace {

bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (!HasDisplay()) {
    std::fputs("mirelund: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are unset)\n", stderr);
    return 1;
  }
  QApplication Application(argc, argv);
  QGuiApplication::setDesktopFileName("mirelund");
  TfrmMain frmMain;
  frmMain.show();
  return QApplication::exec();
}
