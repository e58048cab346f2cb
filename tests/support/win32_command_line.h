#pragma once
// A Windows command line as the C runtime's splitter reads it back into the same arguments, for
// tests that start a program with CreateProcessW and no shell between.

#include <string>
#include <vector>

#include "runtime/win32/wide_text.h"

namespace corvane::testing {

// One argument: quoted when it is empty or holds a blank or a quote; inside quotes, a quote is
// escaped with a backslash, and so are the backslashes that come before a quote (or before the
// closing one).
inline std::wstring QuotedArgument(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    return argument;
  }
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    quoted += c;
    backslashes = 0;
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

// The program and its arguments (UTF-8) as one command line.
inline std::wstring CommandLine(const std::string& program, const std::vector<std::string>& args) {
  std::wstring command = QuotedArgument(win32::Widen(program));
  for (const std::string& argument : args) command += L" " + QuotedArgument(win32::Widen(argument));
  return command;
}

}  // namespace corvane::testing
