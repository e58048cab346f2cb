#include "app/qt/display_check.h"

#include <QDir>
#include <QLibraryInfo>
#include <QStringList>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace corvane {

namespace {

std::string_view Environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string_view{} : std::string_view(value);
}

// Standard error sent to /dev/null for as long as it lives: the X client library writes the
// server's refusal there itself, and the window's own line is to be the only one.
class QuietStandardError {
 public:
  QuietStandardError() : saved_(fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0)) {
    const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null_fd >= 0) dup2(null_fd, STDERR_FILENO);
    if (null_fd >= 0) close(null_fd);
  }
  ~QuietStandardError() {
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_;
};

// Connects as Qt's X11 platform does, with DISPLAY and the authority file: a display that is dead,
// refuses this user (as after su) or names no server fails here.
bool XServerAnswers() {
  if (Environment("DISPLAY").empty()) return false;
  const QuietStandardError quiet;
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  const bool answered = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  return answered;
}

// Connects to the compositor's socket where the Wayland client library looks for it:
// WAYLAND_DISPLAY (default "wayland-0"), relative to XDG_RUNTIME_DIR unless absolute. A socket
// handed over by the parent (WAYLAND_SOCKET) is taken as it is.
bool WaylandAnswers() {
  if (!Environment("WAYLAND_SOCKET").empty()) return true;
  std::string name(Environment("WAYLAND_DISPLAY"));
  if (name.empty()) name = "wayland-0";
  std::string path = name;
  if (!name.starts_with('/')) {
    const std::string_view runtime = Environment("XDG_RUNTIME_DIR");
    if (runtime.empty()) return false;
    path = std::string(runtime) + "/" + name;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  const int socket_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket_fd < 0) return false;
  const bool answered =
      connect(socket_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(socket_fd);
  return answered;
}

// Whether one of Qt's Wayland platform plugins is installed where Qt looks for them.
bool WaylandPluginInstalled() {
  QStringList folders = {QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                         QStringLiteral("/platforms")};
  const QString extra_platforms = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH");
  if (!extra_platforms.isEmpty()) folders << extra_platforms;
  for (const QString& folder :
       qEnvironmentVariable("QT_PLUGIN_PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts)) {
    folders << folder + QStringLiteral("/platforms");
  }
  for (const QString& folder : folders) {
    if (!QDir(folder).entryList({QStringLiteral("libqwayland*")}, QDir::Files).isEmpty()) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::optional<std::string> UsableDisplayPlatforms() {
  // The candidates in Qt's order: those chosen by hand (each with optional arguments after a
  // colon), or else Wayland first in a Wayland session and X11 first elsewhere.
  std::vector<std::string> candidates;
  const std::string_view chosen = Environment("QT_QPA_PLATFORM");
  if (chosen.empty()) {
    if (Environment("XDG_SESSION_TYPE") == "wayland") {
      candidates = {"wayland", "xcb"};
    } else {
      candidates = {"xcb", "wayland"};
    }
  } else {
    std::string_view rest = chosen;
    while (!rest.empty()) {
      const size_t end = rest.find(';');
      candidates.emplace_back(rest.substr(0, end));
      rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    }
  }
  std::string usable;
  for (const std::string& candidate : candidates) {
    const std::string_view platform = std::string_view(candidate).substr(0, candidate.find(':'));
    if (platform.empty()) continue;
    bool answers = true;  // a platform without a display server (offscreen, vnc) is left to Qt
    if (platform == "xcb") {
      answers = XServerAnswers();
    } else if (platform.starts_with("wayland")) {
      answers = WaylandPluginInstalled() && WaylandAnswers();
    }
    if (!answers) continue;
    if (!usable.empty()) usable += ';';
    usable += candidate;
  }
  if (usable.empty()) return std::nullopt;
  return usable;
}

}  // namespace corvane
