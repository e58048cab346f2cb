#pragma once
// The separators of the platform's paths. On POSIX systems only "/" separates folders (a "\" is an
// ordinary character of a name); on Windows "\" is the separator and "/" is accepted as well, as
// the system itself accepts it.

namespace corvane {

bool IsPathSeparator(char c);
// The separator the program writes when it adds one to a path.
char PathSeparator();

}  // namespace corvane
