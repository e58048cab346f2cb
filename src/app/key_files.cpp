#include "app/key_files.h"

#include <string>

#include "app/main_window.h"
#include "jobs/job_context.h"
#include "jobs/key_file_check.h"
#include "runtime/paths.h"

namespace corvane {

namespace c = controls;

namespace {
constexpr std::string_view kAnyFile = "*.*";
}  // namespace

void ChooseKey(MainWindow& window, const KeyColour& colour) {
  Toolkit& tk = window.toolkit();
  ShellState& state = window.state();
  NumberedFiles& files = state.files;
  // The old key is let go first, so a cancelled choice leaves the colour without a key.
  if (files.IsOpenNumber(colour.file_number)) files.CloseNumber(colour.file_number);
  tk.SetControlText(colour.field, "");

  std::string path = tk.ChooseFile(colour.chooser_title, tk.HomeFolder(), kAnyFile);
  if (path.empty()) return;
  if (!files.OpenForReading(colour.file_number, path)) {
    const OpenFailure failure = files.LastOpenFailure();
    window.PostNotice(failure == OpenFailure::kInUse           ? KeyInUseNotice(colour.file_number)
                      : failure == OpenFailure::kNoDescriptors ? messages::kNoDescriptors
                                                               : colour.cannot_open);
    window.ErrorBeep();
    return;
  }
  if (files.LengthOf(colour.file_number) < state.min_key_size) {
    window.PostNotice(colour.too_small);
    window.ErrorBeep();
    files.CloseNumber(colour.file_number);
    return;
  }
  tk.SetControlText(colour.field, path);
  // Kept all the same (a file made with it needs it to decrypt), but the user hears of it.
  if (KeyFileAddsNothing(files, colour.file_number)) {
    window.PostNotice(KeyAddsNothingNotice(colour.file_number));
  }
}

void ForgetKey(MainWindow& window, const KeyColour& colour) {
  NumberedFiles& files = window.state().files;
  if (files.IsOpenNumber(colour.file_number)) files.CloseNumber(colour.file_number);
  window.toolkit().SetControlText(colour.field, "");
}

int64_t CountKeys(const ShellState& state) {
  int64_t count = 0;
  for (const KeyColour& colour : kKeyColours) {
    if (state.files.IsOpenNumber(colour.file_number)) ++count;
  }
  return count;
}

void ChooseDestination(MainWindow& window) {
  Toolkit& tk = window.toolkit();
  // The chooser gives "" when cancelled, which empties the field.
  tk.SetControlText(c::kDestField, tk.ChooseFolder(c::kDestChooserTitle, tk.HomeFolder()));
}

void NormaliseDestination(MainWindow& window) {
  // With "Crypter/Décrypter dans le même répertoire." the output goes next to the source: the
  // field is not used, and keeps whatever it holds.
  std::string& dest_dir = window.state().dest_dir;
  if (dest_dir.empty()) return;
  Toolkit& tk = window.toolkit();
  std::string dest = tk.GetControlText(c::kDestField);
  if (dest.empty() || paths::IsSeparator(dest.back())) return;
  dest.push_back(paths::Separator());
  tk.SetControlText(c::kDestField, dest);
  dest_dir = std::move(dest);
}

}  // namespace corvane
