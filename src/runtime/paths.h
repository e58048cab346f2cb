#pragma once
// How the platform writes paths: its separators and what makes a path absolute. Paths are UTF-8
// byte strings everywhere in the program; only these rules differ between platforms.
//  - POSIX: "/" separates folders ("\" is an ordinary file-name character); a path is absolute
//    when it starts with "/".
//  - Windows: "\" separates folders and "/" is accepted as well (users type either); a path is
//    absolute when it starts at a drive's root ("C:\", "C:/": the third character is a separator)
//    or names a network share ("\\server\share\..."). "C:name" is relative to the drive's current
//    folder.

#include <string>
#include <string_view>

namespace corvane::paths {

// The separator the platform writes when it joins a folder and a name.
char Separator();
// True for a character that separates folders.
bool IsSeparator(char c);
// Where the file name begins: just past the last separator (or past "C:" on Windows), 0 when the
// path has no folder part.
size_t NameStart(std::string_view path);
// True for a path that starts at a root (see above).
bool IsAbsolute(std::string_view path);

// The path of `name` inside `folder`: the separator between them, unless the folder already ends
// where a name starts (with a separator, or "C:" on Windows, which names the drive's current
// folder).
inline std::string Join(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (NameStart(folder) != folder.size()) path += Separator();
  path += name;
  return path;
}

}  // namespace corvane::paths
