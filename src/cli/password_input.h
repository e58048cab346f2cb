#pragma once
// How corvane-cli obtains the password: from a file or standard input (UTF-8), or typed on the
// terminal without echo. Never from the command line, where other users could read it. The steps
// and their messages are the same on every platform; what they need of the system (the terminal or
// console, reading a file) is cli/posix's or cli/win32's (password_console.h). The password is held
// in wiping strings (engine/secret.h), read into room made once, so that no copy of it is left
// behind in memory.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "engine/secret.h"

namespace corvane::cli {

// Overwrites a string that held a secret, then empties it.
void WipeSecret(std::string& secret);

// The longest password file read, in bytes; a password is never a megabyte long.
inline constexpr size_t kMaxPasswordBytes = size_t{1} << 20;
// The error for a password file over that limit (or an endless one such as /dev/zero).
const char* PasswordTooLong(bool french);

// Turns the bytes of a password file into the password: one trailing "\n" or "\r\n" dropped;
// more than kMaxPasswordBytes, invalid UTF-8, a NUL character or an empty result are errors.
// Errors are in French when `french`, in English otherwise, as are the prompts below. The bytes
// stay the caller's to wipe.
std::optional<SecretText> PasswordFromBytes(std::string_view bytes, bool french,
                                            std::string& error);
// The same, for bytes in an ordinary string, which is wiped.
std::optional<SecretText> PasswordFromBytes(std::string bytes, bool french, std::string& error);

// Reads the password file ("-" for standard input; a terminal there is asked for one line
// without echo). Over kMaxPasswordBytes the password is too long.
std::optional<SecretText> ReadPasswordFile(const std::string& path, bool french,
                                           std::string& error);

// Asks on the controlling terminal without echo; `confirm` asks a second time and compares.
// An error when there is no terminal. A stop signal ends the prompt with an error, and the
// terminal's echo is back on whatever ends it.
std::optional<SecretText> PromptPassword(bool confirm, bool french, std::string& error);

}  // namespace corvane::cli
