#pragma once
// How corvane-cli obtains the password: from a file or standard input (UTF-8), or typed on the
// terminal without echo. Never from the command line, where other users could read it.

#include <optional>
#include <string>

#include "engine/fingerprint.h"

namespace corvane::cli {

// Turns the bytes of a password file into the password: one trailing "\n" or "\r\n" dropped;
// invalid UTF-8, a NUL character or an empty result are errors.
std::optional<Text> PasswordFromBytes(std::string bytes, std::string& error);

// Reads the password file ("-" for standard input).
std::optional<Text> ReadPasswordFile(const std::string& path, std::string& error);

// Asks on the controlling terminal without echo; `confirm` asks a second time and compares.
// An error when there is no terminal.
std::optional<Text> PromptPassword(bool confirm, std::string& error);

}  // namespace corvane::cli
