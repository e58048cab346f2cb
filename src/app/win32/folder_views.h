#pragma once
// The folder tree and the file list of the Win32 window, on the system's tree and list view
// controls, and the shell facts they show (drives, folders, type names, icons).

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>
#include <shlwapi.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/win32/text.h"
#include "app/window_rules.h"

namespace corvane::win32 {

// The folder ending with "\".
std::wstring WithSeparator(std::wstring folder);
// The process's current folder, ending with "\".
std::wstring CurrentFolder();
bool IsFolder(const std::wstring& path);
// Whether two names are the same to the file system (case-insensitively).
bool SameName(std::wstring_view a, std::wstring_view b);
// The system image list's index of the small (open) folder icon.
int SmallFolderIcon(bool open);
HIMAGELIST SystemSmallImages();
// The sub-folders of a folder, sorted as the shell sorts them.
std::vector<std::wstring> Subfolders(const std::wstring& folder);
// The titles of the list's four columns, in the system's words.
std::vector<std::wstring> ShellColumnTitles();

// ---------------------------------------------------------------------------------------------
// The folder tree: the drives, and below them the folders, filled in when a branch is opened.

class FolderTree {
 public:
  explicit FolderTree(HWND tree) : tree_(tree) {
    TreeView_SetImageList(tree_, SystemSmallImages(), TVSIL_NORMAL);
    folder_icon_ = SmallFolderIcon(false);
    open_folder_icon_ = SmallFolderIcon(true);
    wchar_t drives[512] = {};
    const DWORD length = GetLogicalDriveStringsW(512, drives);
    for (const wchar_t* drive = drives; drive < drives + length && *drive != L'\0';
         drive += wcslen(drive) + 1) {
      std::wstring label = drive;
      SHFILEINFOW info{};
      const UINT type = GetDriveTypeW(drive);
      UINT flags = SHGFI_SYSICONINDEX | SHGFI_SMALLICON;
      // Asking a removable or network drive for its name may wait for the medium.
      if (type == DRIVE_FIXED || type == DRIVE_RAMDISK) flags |= SHGFI_DISPLAYNAME;
      SHGetFileInfoW(drive, 0, &info, sizeof info, flags);
      if ((flags & SHGFI_DISPLAYNAME) != 0 && info.szDisplayName[0] != L'\0') {
        label = info.szDisplayName;
      }
      Add(TVI_ROOT, label, drive, info.iIcon, info.iIcon);
    }
  }

  // Fills the branch the first time it is opened.
  void Fill(HTREEITEM item) {
    const size_t index = IndexOf(item);
    if (index >= filled_.size() || filled_[index]) return;
    filled_[index] = true;
    const std::wstring folder = paths_[index];
    const std::vector<std::wstring> names = Subfolders(folder);
    for (const std::wstring& name : names) {
      Add(item, name, folder + name + L"\\", folder_icon_, open_folder_icon_);
    }
    if (names.empty()) {
      TVITEMW update{};
      update.mask = TVIF_CHILDREN | TVIF_HANDLE;
      update.hItem = item;
      update.cChildren = 0;
      TreeView_SetItem(tree_, &update);
    }
  }

  // The selected folder ending with "\", or "" with no selection.
  std::wstring Folder() const {
    const HTREEITEM item = TreeView_GetSelection(tree_);
    return item == nullptr ? std::wstring() : paths_[IndexOf(item)];
  }

  // Opens the branches down to the folder of `path` (the path itself when it is a folder) and
  // selects it. A folder the tree leaves out (a hidden one) is added on the way.
  void Select(std::wstring path) {
    std::replace(path.begin(), path.end(), L'/', L'\\');
    if (!path.empty() && path.back() != L'\\' && !IsFolder(path)) {
      const size_t last = path.rfind(L'\\');
      path.erase(last == std::wstring::npos ? 0 : last + 1);
    }
    path = WithSeparator(path);
    HTREEITEM found = nullptr;
    for (HTREEITEM root = TreeView_GetRoot(tree_); root != nullptr;
         root = TreeView_GetNextSibling(tree_, root)) {
      const std::wstring& drive = paths_[IndexOf(root)];
      if (path.size() >= drive.size() && SameName(path.substr(0, drive.size()), drive)) {
        found = root;
        break;
      }
    }
    if (found == nullptr) {
      TreeView_SelectItem(tree_, nullptr);
      return;
    }
    size_t done = paths_[IndexOf(found)].size();
    while (done < path.size()) {
      const size_t end = path.find(L'\\', done);
      const std::wstring name = path.substr(done, end - done);
      Fill(found);
      HTREEITEM child = TreeView_GetChild(tree_, found);
      while (child != nullptr && !SameName(Label(child), name)) {
        child = TreeView_GetNextSibling(tree_, child);
      }
      const std::wstring child_path = path.substr(0, end + 1);
      if (child == nullptr) {
        if (!IsFolder(child_path)) break;
        child = Add(found, name, child_path, folder_icon_, open_folder_icon_);
      }
      TreeView_Expand(tree_, found, TVE_EXPAND);
      found = child;
      done = end + 1;
    }
    TreeView_SelectItem(tree_, found);
    TreeView_EnsureVisible(tree_, found);
  }

 private:
  HTREEITEM Add(HTREEITEM parent, const std::wstring& label, const std::wstring& path, int icon,
                int open_icon) {
    paths_.push_back(path);
    filled_.push_back(false);
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    insert.item.pszText = const_cast<wchar_t*>(label.c_str());
    insert.item.lParam = static_cast<LPARAM>(paths_.size() - 1);
    insert.item.cChildren = 1;  // until the branch is opened and found empty
    insert.item.iImage = icon;
    insert.item.iSelectedImage = open_icon;
    return TreeView_InsertItem(tree_, &insert);
  }

  size_t IndexOf(HTREEITEM item) const {
    TVITEMW query{};
    query.mask = TVIF_PARAM | TVIF_HANDLE;
    query.hItem = item;
    TreeView_GetItem(tree_, &query);
    return static_cast<size_t>(query.lParam);
  }

  std::wstring Label(HTREEITEM item) const {
    wchar_t text[MAX_PATH] = {};
    TVITEMW query{};
    query.mask = TVIF_TEXT | TVIF_HANDLE;
    query.hItem = item;
    query.pszText = text;
    query.cchTextMax = MAX_PATH;
    TreeView_GetItem(tree_, &query);
    return text;
  }

  HWND tree_;
  std::vector<std::wstring> paths_;  // by item parameter: the folder, ending with "\"
  std::vector<bool> filled_;
  int folder_icon_ = 0;
  int open_folder_icon_ = 0;
};

// ---------------------------------------------------------------------------------------------
// The file list: the files of one folder matching a pattern, in four columns, with the shell's
// type names and icons taken from the names alone (no file is opened).

class FileList {
 public:
  explicit FileList(HWND list) : list_(list), titles_(ShellColumnTitles()) {
    ListView_SetExtendedListViewStyle(list_, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
    ListView_SetImageList(list_, SystemSmallImages(), LVSIL_SMALL);
    for (int column = 0; column < 4; ++column) {
      LVCOLUMNW column_info{};
      column_info.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
      column_info.fmt = column == 1 ? LVCFMT_RIGHT : LVCFMT_LEFT;
      column_info.cx = 100;
      column_info.pszText = titles_[static_cast<size_t>(column)].data();
      ListView_InsertColumn(list_, column, &column_info);
    }
  }

  FileList(const FileList&) = delete;
  FileList& operator=(const FileList&) = delete;
  ~FileList() { StopWatching(); }

  // Shows the location's folder (the current folder when it names none) with its pattern.
  void SetLocation(const ListLocation& location) {
    StopWatching();
    if (!location.shows_folder) {
      folder_.clear();
    } else {
      folder_ = location.folder.empty() ? CurrentFolder() : Widen(location.folder);
      std::replace(folder_.begin(), folder_.end(), L'/', L'\\');
      if (!location.pattern.empty()) pattern_ = Widen(location.pattern);
      // Files that appear, go or change in the folder (a job's output) show without a refresh.
      watch_ = FindFirstChangeNotificationW(
          folder_.c_str(), FALSE,
          FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE);
      if (watch_ == INVALID_HANDLE_VALUE) watch_ = nullptr;
    }
    Refresh();
  }

  // Signalled when the shown folder changed since it was last read; nullptr when not watched.
  HANDLE ChangeSignal() const { return watch_; }
  // Reads the folder again, keeping the selected file selected and the lines scrolled as they
  // were, and waits for its next change. The program does this, not the user: the caller keeps
  // the re-selection from counting as a choice.
  void Reread() {
    const Place place = Remember();
    Refresh();
    Restore(place, false);
    if (watch_ != nullptr && !FindNextChangeNotification(watch_)) StopWatching();
  }

  // Sorts by a column (the same one again reverses the order); the selected file stays selected
  // and in view.
  void SortBy(int column) {
    const Place place = Remember();
    ascending_ = column == sort_column_ ? !ascending_ : true;
    sort_column_ = column;
    Sort();
    Show();
    Restore(place, true);
  }

  const std::wstring& Folder() const { return folder_; }
  int SelectedLine() const { return ListView_GetNextItem(list_, -1, LVNI_SELECTED); }
  std::wstring LineName(int line) const {
    if (line < 0) return titles_[0];
    if (static_cast<size_t>(line) >= entries_.size()) return {};
    return entries_[static_cast<size_t>(line)].name;
  }
  int LineCount() const { return static_cast<int>(entries_.size()); }

 private:
  struct Entry {
    std::wstring name;
    ULONGLONG size = 0;
    FILETIME modified{};
    std::wstring type;
    int icon = 0;
  };

  // What a re-read or a new order keeps: the selected file and the first line in view.
  struct Place {
    std::wstring selected;
    int top = 0;
  };

  Place Remember() const {
    const int selected = SelectedLine();
    return {selected >= 0 ? LineName(selected) : std::wstring(), ListView_GetTopIndex(list_)};
  }

  void Restore(const Place& place, bool show_selected) {
    RECT line{};
    if (place.top > 0 && LineCount() > 0 && ListView_GetItemRect(list_, 0, &line, LVIR_BOUNDS)) {
      ListView_Scroll(list_, 0, place.top * (line.bottom - line.top));
    }
    for (int index = 0; !place.selected.empty() && index < LineCount(); ++index) {
      if (entries_[static_cast<size_t>(index)].name == place.selected) {
        ListView_SetItemState(list_, index, LVIS_SELECTED | LVIS_FOCUSED,
                              LVIS_SELECTED | LVIS_FOCUSED);
        if (show_selected) ListView_EnsureVisible(list_, index, FALSE);
        break;
      }
    }
  }

  void Refresh() {
    entries_.clear();
    if (!folder_.empty()) {
      WIN32_FIND_DATAW data{};
      const std::wstring pattern = folder_ + pattern_;
      HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                     nullptr, FIND_FIRST_EX_LARGE_FETCH);
      if (find != INVALID_HANDLE_VALUE) {
        do {
          if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
          Entry entry;
          entry.name = data.cFileName;
          entry.size = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
          entry.modified = data.ftLastWriteTime;
          Describe(entry);
          entries_.push_back(std::move(entry));
        } while (FindNextFileW(find, &data));
        FindClose(find);
      }
    }
    Sort();
    Show();
  }

  // The type name and icon the shell gives files of this name, from the name alone.
  void Describe(Entry& entry) {
    const size_t dot = entry.name.rfind(L'.');
    const std::wstring extension = dot == std::wstring::npos ? L"" : entry.name.substr(dot);
    auto known = types_.find(extension);
    if (known == types_.end()) {
      SHFILEINFOW info{};
      SHGetFileInfoW(
          entry.name.c_str(), FILE_ATTRIBUTE_NORMAL, &info, sizeof info,
          SHGFI_USEFILEATTRIBUTES | SHGFI_TYPENAME | SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
      known = types_.emplace(extension, std::make_pair(std::wstring(info.szTypeName), info.iIcon))
                  .first;
    }
    entry.type = known->second.first;
    entry.icon = known->second.second;
  }

  void Sort() {
    const int column = sort_column_;
    const bool ascending = ascending_;
    std::stable_sort(entries_.begin(), entries_.end(), [&](const Entry& a, const Entry& b) {
      int order = 0;
      switch (column) {
        case 1:
          order = a.size < b.size ? -1 : (a.size > b.size ? 1 : 0);
          break;
        case 2:
          order = StrCmpLogicalW(a.type.c_str(), b.type.c_str());
          break;
        case 3:
          order = CompareFileTime(&a.modified, &b.modified);
          break;
        default:
          break;
      }
      if (order == 0) order = StrCmpLogicalW(a.name.c_str(), b.name.c_str());
      return ascending ? order < 0 : order > 0;
    });
  }

  static std::wstring SizeText(ULONGLONG size) {
    wchar_t text[64] = {};
    StrFormatKBSizeW(static_cast<LONGLONG>(size), text, 64);
    return text;
  }

  static std::wstring DateText(const FILETIME& time) {
    FILETIME local{};
    SYSTEMTIME parts{};
    if (!FileTimeToLocalFileTime(&time, &local) || !FileTimeToSystemTime(&local, &parts)) return {};
    wchar_t date[80] = {};
    wchar_t clock[80] = {};
    GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &parts, nullptr, date, 80);
    GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &parts, nullptr, clock, 80);
    return std::wstring(date) + L" " + clock;
  }

  void Show() {
    SendMessageW(list_, WM_SETREDRAW, FALSE, 0);
    ListView_DeleteAllItems(list_);
    int line = 0;
    for (const Entry& entry : entries_) {
      LVITEMW item{};
      item.mask = LVIF_TEXT | LVIF_IMAGE;
      item.iItem = line;
      item.pszText = const_cast<wchar_t*>(entry.name.c_str());
      item.iImage = entry.icon;
      ListView_InsertItem(list_, &item);
      std::wstring size = SizeText(entry.size);
      std::wstring date = DateText(entry.modified);
      ListView_SetItemText(list_, line, 1, size.data());
      ListView_SetItemText(list_, line, 2, const_cast<wchar_t*>(entry.type.c_str()));
      ListView_SetItemText(list_, line, 3, date.data());
      ++line;
    }
    SendMessageW(list_, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list_, nullptr, TRUE);
  }

  void StopWatching() {
    if (watch_ != nullptr) FindCloseChangeNotification(watch_);
    watch_ = nullptr;
  }

  HWND list_;
  HANDLE watch_ = nullptr;
  std::vector<std::wstring> titles_;
  std::wstring folder_;
  std::wstring pattern_ = L"*.*";
  std::vector<Entry> entries_;
  std::map<std::wstring, std::pair<std::wstring, int>> types_;
  int sort_column_ = 0;
  bool ascending_ = true;
};

}  // namespace corvane::win32
