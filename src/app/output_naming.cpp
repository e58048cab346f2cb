#include "app/output_naming.h"

#include "app/controls.h"
#include "app/key_files.h"
#include "app/main_window.h"

namespace corvane {

namespace c = controls;

void PrepareEncryption(MainWindow& window) {
  window.state().job_kind = JobKind::kEncryption;
  NormaliseDestination(window);
  // The output name, the existing-file test and the encryption job follow here.
}

void PrepareDecryption(MainWindow& window) {
  window.state().job_kind = JobKind::kDecryption;
  NormaliseDestination(window);
  // The password check, the output name, the existing-file test and the decryption job follow
  // here.
}

void ShowRenamePanel(MainWindow& window, std::string_view out_name) {
  Toolkit& tk = window.toolkit();
  window.state().rename_mode = true;
  for (int control = c::kCrushButton; control <= c::kRenameFrame; ++control) {
    tk.HideControl(control, false);
  }
  tk.SetControlText(c::kRenameField, out_name);
  tk.HideControl(c::kCryptButton, true);
  tk.HideControl(c::kDecryptButton, true);
}

void RestoreIdle(MainWindow& window) {
  Toolkit& tk = window.toolkit();
  tk.SetControlState(c::kJobProgress, 0);
  for (int control = c::kCrushButton; control <= c::kRenameFrame; ++control) {
    tk.HideControl(control, true);
  }
  tk.HideControl(c::kCryptButton, false);
  tk.HideControl(c::kDecryptButton, false);
  window.state().rename_mode = false;
}

}  // namespace corvane
