// The window front end: starts the shell on the Qt toolkit and runs it until the window is closed.

#include <QApplication>

#include "app/main_window.h"
#include "app/qt/qt_toolkit.h"
#include "runtime/posix/standard_descriptors.h"
#include "runtime/process_protection.h"

int main(int argc, char** argv) {
  // Before anything is opened: a closed standard descriptor would be given to the first file
  // opened (a job's output), and the toolkit's messages on standard error would be written into it.
  if (!corvane::OpenStandardDescriptors()) return 1;
  corvane::ProtectProcessMemory();  // before anything is typed into the window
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
