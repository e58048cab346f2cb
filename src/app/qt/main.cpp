// The window front end: starts the shell on the Qt toolkit and runs it until the window is closed.

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "app/main_window.h"
#include "app/qt/qt_toolkit.h"
#include "jobs/messages.h"
#include "runtime/process_protection.h"
#include "runtime/standard_descriptors.h"

namespace {

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// Whether Qt can be expected to find a display. Qt itself aborts with a plugin error when the
// X11 and Wayland platforms both lack their server; this looks ahead so that the user gets a
// plain line instead. A display named on the command line (-display), or a platform chosen by
// hand (QT_QPA_PLATFORM, -platform) other than xcb or wayland, such as offscreen or vnc, is left
// to Qt.
bool DisplayReachable(int argc, char** argv) {
  const bool x11 = IsSet("DISPLAY");
  const bool wayland = IsSet("WAYLAND_DISPLAY");
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "-platform" || argument == "--platform" || argument == "-display" ||
        argument == "--display") {
      return true;
    }
  }
  const char* chosen = std::getenv("QT_QPA_PLATFORM");
  if (chosen == nullptr || *chosen == '\0') return x11 || wayland;
  // A list of candidates ("wayland;xcb"), each with optional arguments after a colon.
  std::string_view rest = chosen;
  while (!rest.empty()) {
    const auto end = rest.find(';');
    std::string_view candidate = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    candidate = candidate.substr(0, candidate.find(':'));
    if (candidate == "xcb") {
      if (x11) return true;
    } else if (candidate.starts_with("wayland")) {
      if (wayland) return true;
    } else if (!candidate.empty()) {
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything is opened: a closed standard descriptor would be given to the first file
  // opened (a job's output), and the toolkit's messages on standard error would be written into it.
  if (!corvane::OpenStandardDescriptors()) return 1;
  if (!DisplayReachable(argc, argv)) {
    const auto& notice = corvane::messages::kNoDesktopSession;
    std::fprintf(stderr, "%.*s / %.*s\n", static_cast<int>(notice.french.size()),
                 notice.french.data(), static_cast<int>(notice.english.size()),
                 notice.english.data());
    return EXIT_FAILURE;
  }
  corvane::ProtectProcessMemory();  // before anything is typed into the window
  corvane::IgnoreFileSizeSignal();
  QApplication app(argc, argv);
  corvane::PrepareApplication(app);
  // QApplication has taken its own options out of argv; the first one left names the file, in
  // the file system's byte form.
  const std::string_view first_argument = argc > 1 ? argv[1] : "";

  int exit_code = 0;
  {
    corvane::QtToolkit toolkit;
    corvane::MainWindow window(toolkit, first_argument);
    window.Open();
    exit_code = window.Run();
    // The window, the toolkit and the open files (the keys among them) are released here.
  }
  return exit_code;
}
