#pragma once
// The one window of the program: start-up, the controls in their creation order, the two message
// panes, the error tone, and the event loop that runs until the window is closed. The shell state
// lives here and is handed to the preparations and the jobs.

#include <functional>
#include <string_view>

#include "app/shell_state.h"
#include "app/toolkit.h"
#include "jobs/messages.h"

namespace corvane {

class MainWindow;

// The steps that CRYPT, DECRYPT and the existing-file panel hand over to. Each starts out bound to
// the program's own implementation (see output_naming.h); an empty one does nothing.
struct JobActions {
  std::function<void(MainWindow&)> prepare_encryption;
  std::function<void(MainWindow&)> prepare_decryption;
  std::function<void(MainWindow&)> run_encryption_job;
  std::function<void(MainWindow&)> run_decryption_job;
};

class MainWindow {
 public:
  // Reads the first command-line argument (empty when there is none) and builds the seed pool.
  MainWindow(Toolkit& toolkit, std::string_view first_argument);
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Opens the window with every control, binds the folder-change handler and creates the taskbar
  // indicator.
  void Open();
  // Waits for events and dispatches them until the window is closed; returns the exit code.
  int Run();

  // Appends a line to each pane, French first, and clears each pane's selection.
  void PostNotice(std::string_view french, std::string_view english);
  void PostNotice(const Notice& notice) { PostNotice(notice.french, notice.english); }
  // 500 Hz for 100 ms, then 1500 Hz for 200 ms.
  void ErrorBeep();

  Toolkit& toolkit() { return toolkit_; }
  ShellState& state() { return state_; }
  JobActions& actions() { return actions_; }

 private:
  void CreatePasswordRow();
  void CreateRenamePanel();
  void CreateDestinationRow();
  void CreatePanes();
  void CreateEngineRow();
  void CreateKeyRows();

  Toolkit& toolkit_;
  ShellState state_;
  JobActions actions_;
};

// Splits a path at its last separator ("/", and on Windows "\" too): the folder part keeps the
// separator, the file part is the rest.
struct SplitPath {
  std::string folder;
  std::string file;
};
SplitPath SplitAtLastSeparator(std::string_view path);

// The path that the first command-line argument names: its double quotes removed (a name quoted
// as a whole, or with quotes left in by a launcher). An argument that names an existing file as
// it is given is taken unchanged, since a double quote is an ordinary character in a file name
// here.
std::string ArgumentPath(std::string_view argument);

// Puts a chosen path into the File field; a path whose name is not UTF-8 text, which the field
// cannot show as it is, is said so in both panes.
void ShowChosenPath(MainWindow& window, std::string_view path);

// Where the file list starts and where "*.*" brings it back: the folder of the first argument, or
// the current folder when there is none (a bare pattern names the current folder).
std::string StartListLocation(const ShellState& state);

}  // namespace corvane
