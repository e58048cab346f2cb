#pragma once
// What the password input needs of the platform (cli/posix, cli/win32): the terminal or console a
// password is typed on, with its echo off, and the bytes of a password file or of standard input.
// The order of the steps and the messages are password_input.cpp's, shared by both platforms.

#include <memory>
#include <string>

#include "engine/secret.h"

namespace corvane::cli {

// How a read of a password ended.
enum class ReadEnd {
  kComplete,
  kFailed,      // a read error, an end of input before the line, or a stop
  kTooLong,     // over kMaxPasswordBytes
  kCannotOpen,  // the file could not be opened (its errno is given with it)
};

// A terminal (POSIX) or console (Windows) to type a password on. Its echo, once turned off, is
// given back as it was when this is destroyed, whatever ends the prompt.
class PasswordConsole {
 public:
  enum class Where {
    // The user's own terminal, whatever the standard streams are: /dev/tty, or CONIN$/CONOUT$.
    kUserTerminal,
    // Standard input, known to be a terminal; the prompts go where the user sees them.
    kStandardInput,
  };

  explicit PasswordConsole(Where where);
  ~PasswordConsole();
  PasswordConsole(const PasswordConsole&) = delete;
  PasswordConsole& operator=(const PasswordConsole&) = delete;

  // False when there is no such terminal.
  bool opened() const;
  // False when the terminal is not opened or its echo cannot be turned off.
  bool TurnEchoOff();
  bool WritePrompt(const char* prompt);
  // Reads one line typed after the prompt (UTF-8, without its end) straight into `line`, so that
  // no copy of it is left behind in memory unwiped.
  ReadEnd ReadLine(SecretBytes& line);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Reads all of standard input (not a terminal) into `out`; stops past kMaxPasswordBytes.
ReadEnd ReadStandardInput(SecretBytes& out);
// Reads the whole file at `path` into `out`; stops past kMaxPasswordBytes. `open_error` is the
// errno of a failed open.
ReadEnd ReadWholeFile(const std::string& path, SecretBytes& out, int& open_error);

}  // namespace corvane::cli
