// The password's rules and the order of its steps, for both platforms: which source is read,
// the prompts, the confirmation, and the message of each way it can fail. What each step needs of
// the system is in cli/posix or cli/win32 (password_console.h).

#include "cli/password_input.h"

#include <cstring>

#include "cli/console.h"
#include "cli/password_console.h"
#include "cli/tool_messages.h"
#include "jobs/printable_name.h"

namespace corvane::cli {
namespace {

// Writes `prompt` and reads the line typed after it; false with the error otherwise.
bool ReadTypedLine(PasswordConsole& terminal, const text::Phrase& prompt, bool french,
                   SecretBytes& line, std::string& error) {
  // A prompt that cannot be written counts as a failed read, so no line is read after it and the
  // user gets the terminal-read message.
  const ReadEnd end =
      terminal.WritePrompt(prompt.In(french)) ? terminal.ReadLine(line) : ReadEnd::kFailed;
  if (end == ReadEnd::kComplete) return true;
  // Only an over-long line has its own message; every other ending of the read (a read error, an
  // early end, a stop) is reported as a terminal that cannot be read.
  error =
      end == ReadEnd::kTooLong ? PasswordTooLong(french) : text::kCannotReadFromTerminal.In(french);
  return false;
}

}  // namespace

void WipeSecret(std::string& secret) {
  WipeString(secret);
}

const char* PasswordTooLong(bool french) {
  return text::kPasswordTooLong.In(french);
}

std::optional<SecretText> PasswordFromBytes(std::string_view bytes, bool french,
                                            std::string& error) {
  // The limit is checked on the raw bytes, before the line end is dropped, so a file of
  // kMaxPasswordBytes + 1 bytes is refused even when its last byte is "\n".
  if (bytes.size() > kMaxPasswordBytes) {
    error = PasswordTooLong(french);
    return std::nullopt;
  }
  // "\r\n" is tested first, so "pw\r\n" gives "pw" and not "pw\r". Only one line end is dropped,
  // so "pw\n\n" gives "pw\n".
  if (bytes.size() >= 2 && bytes.substr(bytes.size() - 2) == "\r\n") {
    bytes.remove_suffix(2);
  } else if (!bytes.empty() && bytes.back() == '\n') {
    bytes.remove_suffix(1);
  }
  Text units;
  units.reserve(bytes.size());  // never more units than bytes: the text is not moved as it grows
  const bool valid = FromUtf8(bytes, units);
  // The decoded units are taken into the secret type before validity is tested, so they are held
  // by it on the error return too.
  SecretText password = TakeSecret(std::move(units));
  if (!valid) {
    error = text::kPasswordNotUtf8.In(french);
    return std::nullopt;
  }
  // The checks run in this order: invalid UTF-8 is reported before a NUL, and a NUL before
  // emptiness.
  if (password.find(u'\0') != SecretText::npos) {
    error = text::kPasswordHasNul.In(french);
    return std::nullopt;
  }
  // A file holding only "\n" or "\r\n" reaches this point empty.
  if (password.empty()) {
    error = text::kPasswordEmpty.In(french);
    return std::nullopt;
  }
  return password;
}

std::optional<SecretText> PasswordFromBytes(std::string bytes, bool french, std::string& error) {
  std::optional<SecretText> password = PasswordFromBytes(std::string_view(bytes), french, error);
  // The wipe comes after the parse, which only reads through the view, so the result and the error
  // are unaffected by it.
  WipeSecret(bytes);
  return password;
}

std::optional<SecretText> ReadPasswordFile(const std::string& path, bool french,
                                           std::string& error) {
  SecretBytes bytes;
  if (path == "-" && console::InputIsTerminal()) {
    // Typed on a terminal: one line, never echoed.
    PasswordConsole terminal(PasswordConsole::Where::kStandardInput);
    if (!terminal.TurnEchoOff()) {
      error = text::kCannotTurnOffEcho.In(french);
      return std::nullopt;
    }
    if (!ReadTypedLine(terminal, text::kPasswordPrompt, french, bytes, error)) return std::nullopt;
  } else if (path == "-") {
    // Standard input that is not a terminal is read to its end, with the same line-end trimming as
    // a file.
    if (const ReadEnd end = ReadStandardInput(bytes); end != ReadEnd::kComplete) {
      error = end == ReadEnd::kTooLong ? PasswordTooLong(french)
                                       : text::kCannotReadFromStandardInput.In(french);
      return std::nullopt;
    }
  } else {
    int open_error = 0;
    const ReadEnd end = ReadWholeFile(path, bytes, open_error);
    // Only a failed open carries an errno into the message. A later read failure names the file
    // alone.
    if (end == ReadEnd::kCannotOpen) {
      error = std::string(text::kCannotOpenPasswordFile.In(french)) + PrintableName(path) +
              "': " + std::strerror(open_error);
      return std::nullopt;
    }
    if (end == ReadEnd::kTooLong) {
      error = PasswordTooLong(french);
      return std::nullopt;
    }
    if (end == ReadEnd::kFailed) {
      error = std::string(text::kCannotReadPasswordFile.In(french)) + PrintableName(path) + "'";
      return std::nullopt;
    }
  }
  // All three sources end here. The bytes are passed as a view and are left in `bytes` to be
  // wiped.
  return PasswordFromBytes(bytes.view(), french, error);
}

std::optional<SecretText> PromptPassword(bool confirm, bool french, std::string& error) {
  PasswordConsole terminal(PasswordConsole::Where::kUserTerminal);
  if (!terminal.opened()) {
    error = text::kNoTerminalForPassword.In(french);
    return std::nullopt;
  }
  if (!terminal.TurnEchoOff()) {
    error = text::kCannotTurnOffEcho.In(french);
    return std::nullopt;
  }
  SecretBytes first, second;
  if (!ReadTypedLine(terminal, text::kPasswordPrompt, french, first, error)) return std::nullopt;
  if (confirm) {
    if (!ReadTypedLine(terminal, text::kPasswordAgainPrompt, french, second, error)) {
      return std::nullopt;
    }
    // The two lines are compared as raw bytes, before any UTF-8 check. Only the first line is then
    // converted, so an empty or invalid password is reported after both prompts.
    if (first != second) {
      error = text::kPasswordsDiffer.In(french);
      return std::nullopt;
    }
  }
  return PasswordFromBytes(first.view(), french, error);
}

}  // namespace corvane::cli
