#include "app/win32/command_line.h"

#include "app/win32/text.h"
#include "app/window_rules.h"

namespace corvane {

namespace {
bool IsBlank(wchar_t c) {
  return c == L' ' || c == L'\t';
}
}  // namespace

std::wstring FirstArgument(std::wstring_view command_line) {
  size_t at = 0;
  // The program's name: quoted up to the closing quote, or up to the first blank.
  if (at < command_line.size() && command_line[at] == L'"') {
    const size_t closing = command_line.find(L'"', at + 1);
    at = closing == std::wstring_view::npos ? command_line.size() : closing + 1;
  } else {
    while (at < command_line.size() && !IsBlank(command_line[at])) ++at;
  }
  while (at < command_line.size() && IsBlank(command_line[at])) ++at;
  // A first word that ends the options is dropped, as on every platform (see StartFileArgument).
  size_t word_end = at;
  while (word_end < command_line.size() && !IsBlank(command_line[word_end])) ++word_end;
  if (Narrow(command_line.substr(at, word_end - at)) == kEndOfOptions) {
    at = word_end;
    while (at < command_line.size() && IsBlank(command_line[at])) ++at;
  }
  std::wstring argument;
  for (; at < command_line.size(); ++at) {
    if (command_line[at] != L'"') argument.push_back(command_line[at]);
  }
  while (!argument.empty() && IsBlank(argument.back())) argument.pop_back();
  return argument;
}

}  // namespace corvane
