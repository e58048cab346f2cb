#pragma once
// The step between a validated CRYPT or DECRYPT and its job: the output name, the test for an
// existing output and the existing-file panel with its crush, rename and cancel choices.

#include <string_view>

namespace corvane {

class MainWindow;

// Called with the destination of the job set (ShellState::dest_dir) and the panel choice at its
// current value; either posts a message, shows the panel or runs the job.
void PrepareEncryption(MainWindow& window);
void PrepareDecryption(MainWindow& window);
// "Ecraser (crush)": the job of the last preparation, writing over the existing output (which is
// replaced only once the new one is complete).
void RunEncryptionJobFromPanel(MainWindow& window);
void RunDecryptionJobFromPanel(MainWindow& window);

// Shows the existing-file panel in place of the CRYPT and DECRYPT faces, with the default output
// name in its field.
void ShowRenamePanel(MainWindow& window, std::string_view out_name);
// Back to the idle window: the bar at 0, the panel hidden, the faces shown.
void RestoreIdle(MainWindow& window);

}  // namespace corvane
