#include "app/output_naming.h"

#include <optional>
#include <string>

#include "app/controls.h"
#include "app/key_files.h"
#include "app/main_window.h"
#include "app/window_job_host.h"
#include "engine/fingerprint.h"
#include "jobs/encryption_job.h"
#include "jobs/messages.h"
#include "jobs/naming.h"
#include "runtime/numbered_files.h"

namespace corvane {

namespace c = controls;

namespace {

// The estimate sizes the file last picked in the tree, the list or by paste (not the text of the
// file field), with the password's length and the number of keys.
int64_t Estimate(MainWindow& window) {
  ShellState& state = window.state();
  const int64_t password_length = Length(window.toolkit().GetControlText16(c::kPasswordField));
  return EstimateTime(PathSize(state.selected_path), password_length, CountKeys(state));
}

std::optional<std::string_view> TypedName(MainWindow& window, std::string& storage) {
  if (window.state().rename_choice != RenameChoice::kRename) return std::nullopt;
  storage = window.toolkit().GetControlText(c::kRenameField);
  return storage;
}

// A file found at the output path that the user did not agree to replace (one that appeared
// since the preparation looked): the panel again, as if it had been there then.
void AskAgainAboutExisting(MainWindow& window) {
  window.state().rename_choice = RenameChoice::kNone;
  ShowRenamePanel(window, window.state().out_name);
}

// Runs the encryption job on the output settled by the last preparation; `existing` says whether
// a file at the output path may be replaced (only after the panel's crush). An output that cannot
// be created leaves the window as it was (with the panel, after a crush, so the user can rename
// or cancel); every other ending returns to the idle window.
void EncryptionJob(MainWindow& window, OutputTarget::Existing existing) {
  ShellState& state = window.state();
  WindowJobHost host(window);
  JobContext context{state.files, state.generator, state.random_table, host};
  EncryptionRequest request{
      OutputTarget::File(state.out_path, existing), state.estimated_seconds, {}, nullptr};
  const JobStatus status = RunEncryptionJob(context, request);
  state.rename_choice = RenameChoice::kNone;
  if (status == JobStatus::kOutputAppeared) {
    AskAgainAboutExisting(window);
  } else if (status != JobStatus::kCannotCreate) {
    RestoreIdle(window);
  }
}

void DecryptionJobProper(MainWindow& window, OutputTarget::Existing existing) {
  ShellState& state = window.state();
  WindowJobHost host(window);
  JobContext context{state.files, state.generator, state.random_table, host};
  const JobStatus status =
      state.decryption.Run(context, OutputTarget::File(state.out_path, existing),
                           state.estimated_seconds, state.job_start_ms);
  state.rename_choice = RenameChoice::kNone;
  if (status == JobStatus::kOutputAppeared) {
    AskAgainAboutExisting(window);
  } else {
    RestoreIdle(window);
  }
}

}  // namespace

void PrepareEncryption(MainWindow& window) {
  ShellState& state = window.state();
  Toolkit& tk = window.toolkit();
  state.job_kind = JobKind::kEncryption;
  state.estimated_seconds = Estimate(window);
  NormaliseDestination(window);
  const std::string source_path = tk.GetControlText(c::kFileField);
  std::string typed;
  const auto names = EncryptionNames(source_path, state.dest_dir, TypedName(window, typed));
  // No file to name (the path ends with "/"), or a typed name that is not a usable path; the
  // output must not be the source itself either, or writing it would destroy what it encrypts.
  if (!names || SameFile(source_path, names->out_path)) {
    window.PostNotice(messages::kCannotCreate);
    return;
  }
  state.out_path = names->out_path;
  state.out_name = names->out_name;
  if (OutputExists(state.out_path)) {
    window.PostNotice(messages::kFileExists);
    ShowRenamePanel(window, names->out_name);
    return;
  }
  EncryptionJob(window, OutputTarget::Existing::kKeep);
}

void PrepareDecryption(MainWindow& window) {
  ShellState& state = window.state();
  Toolkit& tk = window.toolkit();
  state.job_kind = JobKind::kDecryption;
  state.estimated_seconds = Estimate(window);
  state.job_start_ms = tk.Milliseconds();
  NormaliseDestination(window);
  const std::string source_path = tk.GetControlText(c::kFileField);
  // The encrypted file is opened first: a path that names no file (a folder ending with "/")
  // cannot be read, which is what the user is told.
  WindowJobHost host(window);
  JobContext context{state.files, state.generator, state.random_table, host};
  if (state.decryption.Prepare(context, source_path) != JobStatus::kCompleted) return;
  const auto names = DecryptionNames(source_path, state.dest_dir, std::nullopt);
  if (!names) {
    window.PostNotice(messages::kCannotCreate);
    return;
  }

  // Writing over the encrypted file would destroy what is being decrypted: such an output is
  // refused, and never kept for a crush on the panel that stays shown (which writes the default
  // output, as after any refused name).
  const auto is_source = [&](const std::string& path) { return SameFile(source_path, path); };
  state.out_path = is_source(names->out_path) ? std::string() : names->out_path;
  std::string out_path = names->out_path;
  if (state.rename_choice == RenameChoice::kRename) {
    const auto renamed =
        RenamedOutputPath(*names, state.dest_dir, tk.GetControlText(c::kRenameField));
    if (!renamed) {
      window.PostNotice(messages::kCannotCreate);
      return;
    }
    out_path = *renamed;
  }
  if (is_source(out_path)) {
    window.PostNotice(messages::kCannotCreate);
    return;
  }
  state.out_path = std::move(out_path);
  state.out_name = names->out_name;
  if (OutputExists(state.out_path)) {
    window.PostNotice(messages::kFileExists);
    ShowRenamePanel(window, names->out_name);
    return;
  }
  DecryptionJobProper(window, OutputTarget::Existing::kKeep);
}

void RunEncryptionJobFromPanel(MainWindow& window) {
  EncryptionJob(window, OutputTarget::Existing::kReplace);
}

void RunDecryptionJobFromPanel(MainWindow& window) {
  if (!window.state().decryption.prepared()) {
    // Nothing is prepared any more (the panel outlived its preparation): start again.
    PrepareDecryption(window);
    return;
  }
  DecryptionJobProper(window, OutputTarget::Existing::kReplace);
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
  // The proposed name is ready to be typed over.
  tk.FocusField(c::kRenameField);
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
