// The window front end on Windows: starts the shell on the Win32 toolkit and runs it until the
// window is closed.

#include <windows.h>

#include "app/main_window.h"
#include "app/win32/command_line.h"
#include "app/win32/text.h"
#include "app/win32/win32_toolkit.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  const std::string first_argument = corvane::Narrow(corvane::FirstArgument(GetCommandLineW()));
  int exit_code = 0;
  {
    corvane::Win32Toolkit toolkit;
    corvane::MainWindow window(toolkit, first_argument);
    window.Open();
    exit_code = window.Run();
    // The window, the toolkit and the open files (the keys among them) are released here.
  }
  return exit_code;
}
