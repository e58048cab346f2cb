#pragma once
// How corvane-cli obtains the password: from a file or standard input (UTF-8), or typed on the
// terminal without echo. Never from the command line, where other users could read it. The
// reading itself is the platform's (cli/posix, cli/win32).

#include <optional>
#include <string>

#include "engine/fingerprint.h"

namespace corvane::cli {

// Overwrites a string that held a secret, then empties it.
void WipeSecret(std::string& secret);

// Turns the bytes of a password file into the password: one trailing "\n" or "\r\n" dropped;
// invalid UTF-8, a NUL character or an empty result are errors. Errors are in French when
// `french`, in English otherwise, as are the prompts below.
std::optional<Text> PasswordFromBytes(std::string bytes, bool french, std::string& error);

// Reads the password file ("-" for standard input; a terminal there is asked for one line
// without echo).
std::optional<Text> ReadPasswordFile(const std::string& path, bool french, std::string& error);

// Asks on the controlling terminal without echo; `confirm` asks a second time and compares.
// An error when there is no terminal. A stop signal ends the prompt with an error, and the
// terminal's echo is back on whatever ends it.
std::optional<Text> PromptPassword(bool confirm, bool french, std::string& error);

}  // namespace corvane::cli
