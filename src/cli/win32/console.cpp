// The Windows console of corvane-cli: UTF-16 text on a console and UTF-8 bytes when redirected,
// the user's interface language, and a control handler for Ctrl+C, Ctrl+Break and closing the
// console.

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdio>

#include "cli/console.h"
#include "runtime/win32/wide_text.h"

namespace corvane::cli::console {
namespace {

std::atomic<bool> g_stopped{false};

bool IsConsole(DWORD which) {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(which), &mode) != 0;
}

BOOL WINAPI OnControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      g_stopped.store(true);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // The process ends when this returns: give the job the time the system allows to stop at
      // its next refresh and clean up; the tool exits meanwhile, which ends this thread too.
      g_stopped.store(true);
      ::Sleep(4000);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

void Initialise() {
  // The bytes as written: "\n" stays "\n" in a redirected output, as on other platforms.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  _setmode(_fileno(stdin), _O_BINARY);
}

bool ErrorIsTerminal() {
  return IsConsole(STD_ERROR_HANDLE);
}

bool InputIsTerminal() {
  return IsConsole(STD_INPUT_HANDLE);
}

bool OutputReaderGone() {
  HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == INVALID_HANDLE_VALUE || out == nullptr || ::GetFileType(out) != FILE_TYPE_PIPE) {
    return false;
  }
  // An empty write to a pipe whose reader closed it fails as a full one does.
  DWORD written = 0;
  if (::WriteFile(out, "", 0, &written, nullptr) != 0) return false;
  const DWORD error = ::GetLastError();
  return error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE;
}

void WriteError(std::string_view utf8) {
  std::fflush(stderr);
  if (ErrorIsTerminal()) {
    const std::wstring wide = win32::Widen(utf8);
    DWORD written = 0;
    ::WriteConsoleW(::GetStdHandle(STD_ERROR_HANDLE), wide.data(), static_cast<DWORD>(wide.size()),
                    &written, nullptr);
    return;
  }
  std::fwrite(utf8.data(), 1, utf8.size(), stderr);
  std::fflush(stderr);
}

bool UserPrefersFrench() {
  return PRIMARYLANGID(::GetUserDefaultUILanguage()) == LANG_FRENCH;
}

void InstallStopHandlers() {
  ::SetConsoleCtrlHandler(OnControl, TRUE);
}

bool StopSignalled() {
  return g_stopped.load();
}

void StartThreadsWithoutStopSignals(const std::function<void()>& start) {
  start();
}

struct Terminal::State {
  HANDLE input = INVALID_HANDLE_VALUE;
  HANDLE output = INVALID_HANDLE_VALUE;
};

Terminal::Terminal() : state_(std::make_unique<State>()) {
  // The console itself, whatever the standard streams are redirected to.
  state_->input =
      ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
  state_->output =
      ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
}

Terminal::~Terminal() {
  if (state_->input != INVALID_HANDLE_VALUE) ::CloseHandle(state_->input);
  if (state_->output != INVALID_HANDLE_VALUE) ::CloseHandle(state_->output);
}

bool Terminal::valid() const {
  DWORD mode = 0;
  return state_->input != INVALID_HANDLE_VALUE && state_->output != INVALID_HANDLE_VALUE &&
         ::GetConsoleMode(state_->input, &mode) != 0;
}

bool Terminal::Write(std::string_view utf8) {
  const std::wstring wide = win32::Widen(utf8);
  DWORD written = 0;
  return ::WriteConsoleW(state_->output, wide.data(), static_cast<DWORD>(wide.size()), &written,
                         nullptr) != 0;
}

bool Terminal::ReadLine(std::string& line) {
  line.clear();
  std::wstring wide;
  for (;;) {
    if (StopSignalled()) return false;
    wchar_t c = 0;
    DWORD got = 0;
    if (::ReadConsoleW(state_->input, &c, 1, &got, nullptr) == 0 || got == 0) {
      return false;  // also when Ctrl+C ends the read
    }
    if (StopSignalled()) return false;
    if (c == L'\n') break;
    if (c != L'\r') wide.push_back(c);
  }
  line = win32::Narrow(wide);
  return true;
}

}  // namespace corvane::cli::console
