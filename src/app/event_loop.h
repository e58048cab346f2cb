#pragma once
// The event loop and its two dispatch tables: the idle table while the existing-file panel is
// hidden, the panel table while it is shown. Every matching row of a table acts, in table order;
// after any control event the engine value is rewritten with the slider position.

#include <span>
#include <string_view>

#include "app/toolkit.h"
#include "jobs/progress_report.h"

namespace corvane {

class MainWindow;

enum class Condition { kAny, kLeftClick, kRightClick };

struct DispatchRow {
  int control;
  Condition condition;
  void (*action)(MainWindow& window, int argument);
  int argument;  // the key colour's index for the key rows, else unused
};

std::span<const DispatchRow> IdleTable();
std::span<const DispatchRow> PanelTable();

// Waits for and handles events until the window is closed; returns the exit code (0).
int RunEventLoop(MainWindow& window);

// One control event, through the table of the current mode.
void DispatchControlEvent(MainWindow& window, int control, ControlEvent kind);
// One menu choice; "Supprimer" deletes the file named by the selected path, in both modes.
void HandleMenuItem(MainWindow& window, int item);

// The folder tree's change handler: the list, the selected path and the file field follow the
// tree's folder.
void OnFolderChange(MainWindow& window);
// Takes the clipboard's text as the file to process (ChoosePathText).
void PasteFromClipboard(MainWindow& window);
// A file dropped on the window: chosen as if its path were pasted, unless the existing-file panel
// is shown, where the paste button does nothing either.
void HandleDrop(MainWindow& window);
// Takes `text` as the file to process, unless it is 500 characters or longer or holds a control
// character: the file field, the selected path, the folder tree and the file list follow it.
void ChoosePathText(MainWindow& window, std::u16string_view text);
// The checks shared by CRYPT and DECRYPT (a password the job of that kind cannot serve is one);
// sets the destination of the job. False after a message.
bool ValidateJobRequest(MainWindow& window, JobKind kind);
// Writes the slider position into the engine value field.
void ShowEngineLevel(MainWindow& window);

}  // namespace corvane
