#pragma once
// The window on the scripted toolkit with a scratch folder, for the tests of CRYPT and DECRYPT
// (window_jobs_test.cpp and each platform's own cases in posix/ and win32/).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/controls.h"
#include "app/event_loop.h"
#include "app/main_window.h"
#include "app/recording_toolkit.h"
#include "app/support/platform.h"
#include "support/temp_dir.h"

namespace corvane {

class WindowJobsTest : public ::testing::Test {
 protected:
  using Tone = RecordingToolkit::Tone;

  WindowJobsTest() : window_(tk_, "") { window_.Open(); }

  void Click(int control) { DispatchControlEvent(window_, control, ControlEvent::kLeftClick); }
  void TypeFile(const std::string& path) { tk_.UserTypes(controls::kFileField, TextOf(path)); }
  void TypePassword(const std::u16string& password) {
    tk_.UserTypes(controls::kPasswordField, password);
  }
  void ChooseKey(int button, const std::string& path) {
    tk_.AnswerChooser(path);
    Click(button);
  }
  std::vector<std::string> English() const { return tk_.control(controls::kEnglishPane).lines; }
  std::vector<std::string> French() const { return tk_.control(controls::kFrenchPane).lines; }
  std::string LastEnglish() const { return English().back(); }
  bool PanelShown() const {
    return !tk_.control(controls::kCrushButton).hidden &&
           tk_.control(controls::kCryptButton).hidden && window_state().rename_mode;
  }
  const ShellState& window_state() const { return const_cast<MainWindow&>(window_).state(); }
  std::vector<Tone> TakeTones() {
    std::vector<Tone> tones(tk_.tones().begin() + static_cast<long>(seen_tones_),
                            tk_.tones().end());
    seen_tones_ = tk_.tones().size();
    return tones;
  }

  // Decrypts with this build's command-line tool, `extra` options before the file: the window's
  // files are ordinary .cv3 files. The tool's exit code.
  int CliDecrypt(const std::string& cv3, const std::string& out, const std::string& password,
                 const std::vector<std::string>& extra = {}) {
    const std::string password_file = dir_ / "cli.pw";
    testing::WriteFileBytes(password_file, password);
    std::vector<std::string> arguments = {"decrypt", "--password-file", password_file};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    arguments.insert(arguments.end(), {"--output", out, cv3});
    const int status = testing::RunProgram(CORVANE_CLI_PATH, arguments);
    std::filesystem::remove(password_file);
    return status;
  }

  RecordingToolkit tk_;
  MainWindow window_;
  testing::TempDir dir_;
  size_t seen_tones_ = 0;
};

inline const std::vector<RecordingToolkit::Tone> kEndTones{{1800, 100}, {1800, 90}};
inline const std::vector<RecordingToolkit::Tone> kErrorTones{{500, 100}, {1500, 200}};

}  // namespace corvane
