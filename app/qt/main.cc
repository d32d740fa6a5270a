#include <xcb/xcb.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/qt/Frm_MainVCL.h"
#include "engine/platform/process.h"

namespace {

const char* Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// A display named by the environment, or by Qt's own -display or -platform option.
bool HasDisplay(int argc, char* argv[]) {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    if (Environment(name) != nullptr) return true;
  }
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-display" || arg == "--display" || arg == "-platform" || arg == "--platform") return true;
  }
  return false;
}

// The X display the toolkit will open, or empty when it goes another way (Wayland, a platform
// option, an X display it is given to find itself).
std::string XDisplay(int argc, char* argv[]) {
  const char* platform = Environment("QT_QPA_PLATFORM");
  if (platform != nullptr && !std::string_view(platform).starts_with("xcb")) return {};
  if (platform == nullptr && Environment("WAYLAND_DISPLAY") != nullptr) return {};
  std::string display = Environment("DISPLAY") != nullptr ? Environment("DISPLAY") : "";
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-platform" || arg == "--platform") return {};
    if ((arg == "-display" || arg == "--display") && i + 1 < argc) display = argv[i + 1];
  }
  return display;
}

// True when an X server answers at display.
bool Reachable(const std::string& display) {
  xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
  const bool reached = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  return reached;
}

}  // namespace

int main(int argc, char* argv[]) {
  mirelund::PrepareProcessForWriting();
  if (!HasDisplay(argc, argv)) {
    std::fputs("mirelund: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are unset)\n", stderr);
    return 1;
  }
  if (const std::string display = XDisplay(argc, argv); !display.empty() && !Reachable(display)) {
    std::fprintf(stderr, "mirelund: cannot connect to the display %s\n", display.c_str());
    return 1;
  }
  QApplication Application(argc, argv);
  QGuiApplication::setDesktopFileName("mirelund");
  TfrmMain frmMain;
  frmMain.show();
  return QApplication::exec();
}
