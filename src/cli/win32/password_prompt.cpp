// The password on Windows: a file or standard input read as bytes, and the console with its echo
// off (console mode without ENABLE_ECHO_INPUT, ReadConsoleW), given back as it was on every way
// out.

#include <windows.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "cli/console.h"
#include "cli/password_input.h"
#include "cli/tool_messages.h"
#include "jobs/printable_name.h"
#include "runtime/win32/system_error.h"
#include "runtime/win32/wide_text.h"

namespace corvane::cli {
namespace {

void WipeWide(std::wstring& secret) {
  volatile wchar_t* p = secret.data();
  for (size_t i = 0; i < secret.size(); ++i) p[i] = 0;
  secret.clear();
}

enum class ReadEnd { kComplete, kFailed, kTooLong };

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

  // Reads one line (UTF-8, without its end) after writing `prompt`. False on a read error, an end
  // of input or a stop (Ctrl+C ends the read).
  bool ReadLine(const char* prompt, std::string& line) {
    if (!Write(prompt)) return false;
    std::wstring wide;
    bool ended = false;
    while (!ended) {
      wchar_t buffer[256];
      DWORD got = 0;
      if (console::StopSignalled()) break;
      if (::ReadConsoleW(input_, buffer, 256, &got, nullptr) == 0 || got == 0) break;
      if (console::StopSignalled()) break;
      for (DWORD i = 0; i < got && !ended; ++i) {
        if (buffer[i] == L'\r' || buffer[i] == L'\n') {
          ended = true;
        } else {
          wide.push_back(buffer[i]);
        }
      }
      ::SecureZeroMemory(buffer, sizeof buffer);
    }
    if (ended) line = win32::Narrow(wide);
    WipeWide(wide);
    Write("\n");
    return ended;
  }

 private:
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

std::optional<SecretText> ReadPasswordFile(const std::string& path, bool french,
                                           std::string& error) {
  if (path == "-" && console::InputIsTerminal()) {
    // Typed on the console: one line, never echoed.
    std::string line;
    ConsoleHandles console_handles;
    QuietConsole quiet(::GetStdHandle(STD_INPUT_HANDLE), console_handles.output);
    if (!console_handles.valid() || !quiet.TurnEchoOff()) {
      error = text::kCannotTurnOffEcho.In(french);
      return std::nullopt;
    }
    if (!quiet.ReadLine(text::kPasswordPrompt.In(french), line)) {
      WipeSecret(line);
      error = text::kCannotReadFromTerminal.In(french);
      return std::nullopt;
    }
    return PasswordFromBytes(std::move(line), french, error);
  }
  SecretBytes bytes;
  if (path == "-") {
    if (const ReadEnd end = ReadAll(::GetStdHandle(STD_INPUT_HANDLE), bytes);
        end != ReadEnd::kComplete) {
      error = end == ReadEnd::kTooLong ? PasswordTooLong(french)
                                       : text::kCannotReadFromStandardInput.In(french);
      return std::nullopt;
    }
  } else {
    HANDLE file = ::CreateFileW(win32::WidePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      const int code = win32::ErrnoFromLastError();
      error = std::string(text::kCannotOpenPasswordFile.In(french)) + PrintableName(path) +
              "': " + std::strerror(code);
      return std::nullopt;
    }
    const ReadEnd end = ReadAll(file, bytes);
    ::CloseHandle(file);
    if (end == ReadEnd::kTooLong) {
      error = PasswordTooLong(french);
      return std::nullopt;
    }
    if (end == ReadEnd::kFailed) {
      error = std::string(text::kCannotReadPasswordFile.In(french)) + PrintableName(path) + "'";
      return std::nullopt;
    }
  }
  return PasswordFromBytes(bytes.view(), french, error);
}

std::optional<SecretText> PromptPassword(bool confirm, bool french, std::string& error) {
  ConsoleHandles console_handles;
  DWORD mode = 0;
  if (!console_handles.valid() || ::GetConsoleMode(console_handles.input, &mode) == 0) {
    error = text::kNoTerminalForPassword.In(french);
    return std::nullopt;
  }
  QuietConsole quiet(console_handles.input, console_handles.output);
  if (!quiet.TurnEchoOff()) {
    error = text::kCannotTurnOffEcho.In(french);
    return std::nullopt;
  }
  const char* cannot_read = text::kCannotReadFromTerminal.In(french);
  std::string first, second;
  if (!quiet.ReadLine(text::kPasswordPrompt.In(french), first)) {
    WipeSecret(first);
    error = cannot_read;
    return std::nullopt;
  }
  if (confirm) {
    if (!quiet.ReadLine(text::kPasswordAgainPrompt.In(french), second)) {
      WipeSecret(first);
      WipeSecret(second);
      error = cannot_read;
      return std::nullopt;
    }
    const bool same = first == second;
    WipeSecret(second);
    if (!same) {
      WipeSecret(first);
      error = text::kPasswordsDiffer.In(french);
      return std::nullopt;
    }
  }
  return PasswordFromBytes(std::move(first), french, error);
}

}  // namespace corvane::cli
