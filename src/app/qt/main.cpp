// The window front end: starts the shell on the Qt toolkit and runs it until the window is closed.

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/main_window.h"
#include "app/qt/display_check.h"
#include "app/qt/qt_toolkit.h"
#include "app/window_rules.h"
#include "jobs/messages.h"
#include "runtime/process_protection.h"
#include "runtime/standard_descriptors.h"

int main(int argc, char** argv) {
  // Before anything is opened: a closed standard descriptor would be given to the first file
  // opened (a job's output), and the toolkit's messages on standard error would be written into it.
  if (!corvane::OpenStandardDescriptors()) return 1;
  // The program's own arguments are read here, in the file system's byte form, before Qt sees
  // anything: a file named like one of Qt's options (-reverse, -style) is a file to choose.
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const std::string_view start_file = corvane::StartFileArgument(arguments);

  std::optional<std::string> platforms = corvane::UsableDisplayPlatforms();
  if (!platforms) {
    const auto& notice = corvane::messages::kNoDesktopSession;
    std::fprintf(stderr, "%.*s / %.*s\n", static_cast<int>(notice.french.size()),
                 notice.french.data(), static_cast<int>(notice.english.size()),
                 notice.english.data());
    return EXIT_FAILURE;
  }
  corvane::ProtectProcessMemory();  // before anything is typed into the window
  corvane::IgnoreFileSizeSignal();
  // Qt is given the program's name and only the platforms that answered.
  std::string program = argc > 0 ? argv[0] : "corvane";
  std::string platform_option = "-platform";
  std::vector<char*> qt_argv = {program.data(), platform_option.data(), platforms->data(), nullptr};
  int qt_argc = static_cast<int>(qt_argv.size()) - 1;
  QApplication app(qt_argc, qt_argv.data());
  corvane::PrepareApplication(app);

  int exit_code = 0;
  {
    corvane::QtToolkit toolkit;
    corvane::MainWindow window(toolkit, start_file);
    window.Open();
    exit_code = window.Run();
    // The window, the toolkit and the open files (the keys among them) are released here.
  }
  return exit_code;
}
