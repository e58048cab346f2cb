#include "app/win32/choosers.h"

#include <shobjidl.h>

#include "app/win32/folder_views.h"
#include "app/win32/text.h"

namespace corvane::win32 {

namespace {

// Shows the system's open dialog; `folders` picks a folder instead of a file. "" when cancelled.
std::wstring ShowOpenDialog(HWND owner, const std::wstring& title, const std::wstring& start,
                            const std::wstring& pattern, bool folders) {
  IFileOpenDialog* dialog = nullptr;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IFileOpenDialog, reinterpret_cast<void**>(&dialog)))) {
    // When the dialog cannot be created, the result is "", as for a cancelled chooser.
    return {};
  }
  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  // The program's current folder stays; a file name typed by hand need not exist yet, but its
  // folder must.
  options |= FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR | FOS_PATHMUSTEXIST;
  // Clearing this default lets a typed name of a file that does not exist yet be accepted.
  options &= ~static_cast<FILEOPENDIALOGOPTIONS>(FOS_FILEMUSTEXIST);
  if (folders) options |= FOS_PICKFOLDERS;
  dialog->SetOptions(options);
  dialog->SetTitle(title.c_str());
  if (!folders) {
    // The single filter is labelled by its pattern in parentheses, so "*.txt" shows as "(*.txt)".
    const std::wstring label = L"(" + pattern + L")";
    const COMDLG_FILTERSPEC filter{label.c_str(), pattern.c_str()};
    dialog->SetFileTypes(1, &filter);
  }
  IShellItem* start_item = nullptr;
  // An empty or unparseable start folder leaves the dialog's own starting folder.
  if (!start.empty() &&
      SUCCEEDED(SHCreateItemFromParsingName(start.c_str(), nullptr, IID_IShellItem,
                                            reinterpret_cast<void**>(&start_item)))) {
    dialog->SetFolder(start_item);
    start_item->Release();
  }
  std::wstring chosen;
  IShellItem* result = nullptr;
  // A cancelled dialog fails Show, so chosen stays empty.
  if (SUCCEEDED(dialog->Show(owner)) && SUCCEEDED(dialog->GetResult(&result))) {
    wchar_t* path = nullptr;
    // The shell allocates this string, which must be freed with CoTaskMemFree once it has been
    // copied.
    if (SUCCEEDED(result->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
      chosen = path;
      CoTaskMemFree(path);
    }
    result->Release();
  }
  dialog->Release();
  return chosen;
}

}  // namespace

std::string Choosers::ChooseFile(HWND owner, std::string_view title, std::string_view start_folder,
                                 std::string_view pattern) const {
  if (choose_file_) return choose_file_(title, start_folder);
  return Narrow(ShowOpenDialog(owner, Widen(title), Widen(start_folder), Widen(pattern), false));
}

std::string Choosers::ChooseFolder(HWND owner, std::string_view title,
                                   std::string_view start_folder) const {
  if (choose_folder_) return choose_folder_(title, start_folder);
  const std::wstring folder =
      ShowOpenDialog(owner, Widen(title), Widen(start_folder), L"*.*", true);
  // The folder gets its trailing separator before it is converted back to UTF-8.
  return Narrow(WithSeparator(folder));
}

}  // namespace corvane::win32
