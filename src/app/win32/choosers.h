#pragma once
// The two choosers of the Win32 window, a file and a folder, on the system's open dialog
// (IFileOpenDialog; needs COM on the thread). Tests give stand-ins that answer in their place.
//
// Paths are UTF-8 with the platform's "\" separator; a chosen folder ends with "\", and a
// cancelled chooser gives "".

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace corvane::win32 {

class Choosers {
 public:
  // Called with the title and the start folder instead of showing the system's chooser.
  using StandIn = std::function<std::string(std::string_view title, std::string_view start_folder)>;

  // Empty stand-ins show the real choosers.
  Choosers(StandIn choose_file, StandIn choose_folder)
      : choose_file_(std::move(choose_file)), choose_folder_(std::move(choose_folder)) {}

  // A file of `pattern` ("*.*" for any); a name typed by hand need not exist, but its folder must.
  std::string ChooseFile(HWND owner, std::string_view title, std::string_view start_folder,
                         std::string_view pattern) const;
  std::string ChooseFolder(HWND owner, std::string_view title, std::string_view start_folder) const;

 private:
  StandIn choose_file_;
  StandIn choose_folder_;
};

}  // namespace corvane::win32
