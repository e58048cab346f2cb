// The password's system side on Windows: a file or standard input read as bytes, and the console
// with its echo off (console mode without ENABLE_ECHO_INPUT, ReadConsoleW), given back as it was on
// every way out. A typed line is read straight into a wiping buffer made once at its full size,
// which never grows: no piece of the password is left in memory given back unwiped.

#include <windows.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "cli/console.h"
#include "cli/password_console.h"
#include "cli/password_input.h"
#include "runtime/win32/system_error.h"
#include "runtime/win32/wide_text.h"

namespace corvane::cli {
namespace {

// A typed line as the console gives it, in UTF-16 units, wiped when it goes.
using SecretWide = SecretString<wchar_t>;

// The room for a typed line: one unit more than the longest password has bytes, so that a line
// that fills it is too long whatever its characters.
constexpr size_t kLineRoom = kMaxPasswordBytes + 1;

// The most asked of the console in one read: a larger read may be refused for want of the
// console's own memory.
constexpr size_t kReadUnits = 16384;

bool IsLineEnd(wchar_t c) {
  return c == L'\r' || c == L'\n';
}

// The UTF-8 of `units` in `out`, sized once.
void ToSecretUtf8(std::wstring_view units, SecretBytes& out) {
  out.clear();
  if (units.empty()) return;
  const int size = static_cast<int>(units.size());
  const int length =
      ::WideCharToMultiByte(CP_UTF8, 0, units.data(), size, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return;
  out.resize(static_cast<size_t>(length));
  ::WideCharToMultiByte(CP_UTF8, 0, units.data(), size, out.data(), length, nullptr, nullptr);
}

// Reads a whole handle straight into `out`, whose room is made once for the longest password so
// that no smaller copy of it is left behind in memory. A closed pipe is the end of the input.
// Stops past the limit: an endless pipe ends too.
ReadEnd ReadAll(HANDLE handle, SecretBytes& out) {
  out.clear();
  out.reserve(kMaxPasswordBytes + 1);
  for (;;) {
    const size_t used = out.size();
    out.resize(kMaxPasswordBytes + 1);
    DWORD got = 0;
    const bool ok = ::ReadFile(handle, out.data() + used, static_cast<DWORD>(out.size() - used),
                               &got, nullptr) != 0;
    const DWORD failure = ok ? ERROR_SUCCESS : ::GetLastError();
    out.resize(used + got);
    if (!ok) return failure == ERROR_BROKEN_PIPE ? ReadEnd::kComplete : ReadEnd::kFailed;
    if (got == 0) return ReadEnd::kComplete;
    if (out.size() > kMaxPasswordBytes) return ReadEnd::kTooLong;
  }
}

// A console input with its echo off for as long as this lives.
class QuietConsole {
 public:
  QuietConsole(HANDLE input, HANDLE output) : input_(input), output_(output) {}
  ~QuietConsole() {
    if (quiet_) ::SetConsoleMode(input_, saved_);
  }
  QuietConsole(const QuietConsole&) = delete;
  QuietConsole& operator=(const QuietConsole&) = delete;

  // False when the input is no console or its echo cannot be turned off.
  bool TurnEchoOff() {
    if (::GetConsoleMode(input_, &saved_) == 0) return false;
    const DWORD quiet = (saved_ & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT |
                        ENABLE_PROCESSED_INPUT;
    quiet_ = ::SetConsoleMode(input_, quiet) != 0;
    return quiet_;
  }

  bool WritePrompt(const char* prompt) { return Write(prompt); }

  // Reads one line (UTF-8, without its end) typed after the prompt. kFailed on a read error, an
  // end of input or a stop (Ctrl+C ends the read); kTooLong for a line that fills the room, whose
  // rest is read and dropped (left there, the shell would take it for a command).
  ReadEnd ReadLine(SecretBytes& line) {
    line.clear();
    SecretWide units(kLineRoom, L'\0');
    size_t used = 0;
    ReadEnd end = ReadEnd::kFailed;
    while (used < units.size()) {
      DWORD got = 0;
      if (console::StopSignalled()) break;
      const size_t ask = std::min(units.size() - used, kReadUnits);
      if (::ReadConsoleW(input_, units.data() + used, static_cast<DWORD>(ask), &got, nullptr) ==
              0 ||
          got == 0) {
        break;
      }
      if (console::StopSignalled()) break;
      const auto* first = units.data() + used;
      const auto* line_end = std::find_if(first, first + got, IsLineEnd);
      used += static_cast<size_t>(line_end - first);
      if (line_end != first + got) {
        end = ReadEnd::kComplete;
        break;
      }
    }
    if (used == units.size()) end = DropRestOfLine() ? ReadEnd::kTooLong : ReadEnd::kFailed;
    if (end == ReadEnd::kComplete) ToSecretUtf8({units.data(), used}, line);
    Write("\n");
    return end;
  }

 private:
  // Reads what is left of a line, up to its end, and wipes it. False when the read failed first.
  bool DropRestOfLine() {
    wchar_t rest[256];
    bool ended = false;
    while (!ended && !console::StopSignalled()) {
      DWORD got = 0;
      if (::ReadConsoleW(input_, rest, 256, &got, nullptr) == 0 || got == 0) break;
      ended = std::find_if(rest, rest + got, IsLineEnd) != rest + got;
      ::SecureZeroMemory(rest, sizeof rest);
    }
    return ended;
  }

  bool Write(const char* text) {
    const std::wstring wide = win32::Widen(text);
    DWORD written = 0;
    return ::WriteConsoleW(output_, wide.data(), static_cast<DWORD>(wide.size()), &written,
                           nullptr) != 0;
  }

  HANDLE input_;
  HANDLE output_;
  DWORD saved_ = 0;
  bool quiet_ = false;
};

// The console's own input and output, whatever the standard streams are.
struct ConsoleHandles {
  ConsoleHandles() {
    input = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    output = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  }
  ~ConsoleHandles() {
    if (input != INVALID_HANDLE_VALUE) ::CloseHandle(input);
    if (output != INVALID_HANDLE_VALUE) ::CloseHandle(output);
  }
  ConsoleHandles(const ConsoleHandles&) = delete;
  ConsoleHandles& operator=(const ConsoleHandles&) = delete;
  bool valid() const { return input != INVALID_HANDLE_VALUE && output != INVALID_HANDLE_VALUE; }

  HANDLE input;
  HANDLE output;
};

}  // namespace

// The console's own handles, and the input whose echo is turned off: the console's, or standard
// input when the password is typed there.
struct PasswordConsole::State {
  explicit State(Where where)
      : quiet(where == Where::kStandardInput ? ::GetStdHandle(STD_INPUT_HANDLE) : handles.input,
              handles.output),
        where(where) {}

  ConsoleHandles handles;  // closed after `quiet` has given the echo back
  QuietConsole quiet;
  Where where;
};

PasswordConsole::PasswordConsole(Where where) : state_(std::make_unique<State>(where)) {}
PasswordConsole::~PasswordConsole() = default;

bool PasswordConsole::opened() const {
  if (!state_->handles.valid()) return false;
  // Standard input is known to be the console; the user's console must be one.
  DWORD mode = 0;
  return state_->where == Where::kStandardInput ||
         ::GetConsoleMode(state_->handles.input, &mode) != 0;
}

bool PasswordConsole::TurnEchoOff() {
  return state_->handles.valid() && state_->quiet.TurnEchoOff();
}

bool PasswordConsole::WritePrompt(const char* prompt) {
  return state_->quiet.WritePrompt(prompt);
}

ReadEnd PasswordConsole::ReadLine(SecretBytes& line) {
  return state_->quiet.ReadLine(line);
}

ReadEnd ReadStandardInput(SecretBytes& out) {
  return ReadAll(::GetStdHandle(STD_INPUT_HANDLE), out);
}

ReadEnd ReadWholeFile(const std::string& path, SecretBytes& out, int& open_error) {
  HANDLE file = ::CreateFileW(win32::WidePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    open_error = win32::ErrnoFromLastError();
    return ReadEnd::kCannotOpen;
  }
  const ReadEnd end = ReadAll(file, out);
  ::CloseHandle(file);
  return end;
}

}  // namespace corvane::cli
