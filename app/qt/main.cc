#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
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

// True when platform names the X platform, or nothing.
bool ToolkitMayUseX(const char* platform) {
  return platform == nullptr || std::string_view(platform).starts_with("xcb");
}

// The display the toolkit is told to use by Qt's own options, if any; *other_platform set when one
// of them names a platform other than X.
std::string DisplayOption(int argc, char* argv[], bool* other_platform) {
  std::string display;
  for (int i = 1; i + 1 < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-platform" || arg == "--platform") *other_platform = !ToolkitMayUseX(argv[i + 1]);
    if (arg == "-display" || arg == "--display") display = argv[i + 1];
  }
  return display;
}

// True when a Wayland compositor answers at display (a socket name in $XDG_RUNTIME_DIR, or a path).
bool WaylandReachable(const std::string& display) {
  std::string path = display;
  if (!path.starts_with('/')) {
    const char* runtime = Environment("XDG_RUNTIME_DIR");
    if (runtime == nullptr) return false;
    path = std::string(runtime) + "/" + display;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof(address.sun_path)) return false;
  path.copy(address.sun_path, path.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool reached = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  close(fd);
  return reached;
}

// True when an X server answers at display.
bool XReachable(const std::string& display) {
  xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
  const bool reached = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  return reached;
}

// The display named that no server answers at, or empty when the toolkit can open one (or goes a
// way not checked here: another platform named, or a Wayland compositor answering).
std::string UnreachableDisplay(int argc, char* argv[]) {
  bool other_platform = !ToolkitMayUseX(Environment("QT_QPA_PLATFORM"));
  std::string x_display = DisplayOption(argc, argv, &other_platform);
  if (other_platform) return {};
  const char* wayland = Environment("WAYLAND_DISPLAY");
  if (Environment("QT_QPA_PLATFORM") == nullptr && wayland != nullptr && WaylandReachable(wayland)) return {};
  if (x_display.empty() && Environment("DISPLAY") != nullptr) x_display = Environment("DISPLAY");
  if (!x_display.empty()) return XReachable(x_display) ? std::string() : x_display;
  return wayland != nullptr ? wayland : "";
}

}  // namespace

int main(int argc, char* argv[]) {
  mirelund::PrepareProcessForWriting();
  if (!HasDisplay(argc, argv)) {
    std::fputs("mirelund: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are unset)\n", stderr);
    return 1;
  }
  if (const std::string display = UnreachableDisplay(argc, argv); !display.empty()) {
    std::fprintf(stderr, "mirelund: cannot connect to the display %s\n", display.c_str());
    return 1;
  }
  QApplication Application(argc, argv);
  QGuiApplication::setDesktopFileName("mirelund");
  TfrmMain frmMain;
  frmMain.show();
  return QApplication::exec();
}
