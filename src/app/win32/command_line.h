#pragma once
// The file the window starts with, from the program's command line.

#include <string>
#include <string_view>

namespace corvane {

// Everything after the program's own name, as one path: leading blanks skipped, every double
// quote removed, trailing blanks dropped. So `corvane.exe "C:\My files\a.cv3"` (as Explorer's
// "open" verb passes a file) and the unquoted `corvane.exe C:\My files\a.cv3` both give
// C:\My files\a.cv3. The program's name itself may be quoted. A first word "--" ends the options,
// as StartFileArgument says: `corvane.exe -- -reverse` names the file -reverse.
std::wstring FirstArgument(std::wstring_view command_line);

}  // namespace corvane
