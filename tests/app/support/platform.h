#pragma once
// What the window's tests need from the system they run on, one implementation per platform
// (posix/, win32/), chosen by CMake.

#include <string>
#include <vector>

namespace corvane::testing {

// Runs `program` with `arguments` as a process of its own, with no shell between (each argument
// reaches it as it is), its standard input and error on the null device. Its exit code, or -1
// when it could not be started or did not exit normally.
int RunProgram(const std::string& program, const std::vector<std::string>& arguments);

// Makes `link` a symbolic link to `target` (a name relative to the link's folder). False when the
// system or this user cannot make one.
bool MakeSymbolicLink(const std::string& target, const std::string& link);

// False where the file system forbids double quotes in file names (Windows).
bool NamesMayHoldDoubleQuotes();

}  // namespace corvane::testing
