// The window driver on the Win32 window, in-process under Wine on a virtual display: clicks and
// keys as window messages, drops as Explorer's WM_DROPFILES, the choosers replaced by the
// toolkit's stand-ins.

#include "app/window_driver.h"

#include <windows.h>

#include <commctrl.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <gtest/gtest.h>

#include <cstring>

#include "app/controls.h"
#include "app/win32/text.h"
#include "app/win32/win32_toolkit.h"

namespace corvane::testing {
namespace {

// Sizes the buffer one past the reported length for the terminator, then cuts it to the count that
// GetWindowTextW says it copied. If the text grew in between, it comes back cut at the buffer's
// end, never overrun.
std::wstring WindowText(HWND window) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(
      static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

// Puts a block of memory on the clipboard in `format`.
void PutOnClipboard(HWND owner, UINT format, HANDLE data) {
  // ASSERT_TRUE in a void function returns at once on failure, so nothing is emptied or set when
  // the clipboard cannot be opened. After SetClipboardData the memory handle belongs to the
  // system, so callers do not free it.
  ASSERT_TRUE(OpenClipboard(owner));
  EmptyClipboard();
  SetClipboardData(format, data);
  CloseClipboard();
}

// Plays the user's part on a real Win32Toolkit window through window messages. File and folder
// choosers are answered from the queue answers_, front first, and each chooser's title is kept in
// titles_. RightClickListLine hands menu_choice_ and menu_items_ to the timer callback through a
// window property.
class Win32WindowDriver final : public WindowDriver {
 public:
  explicit Win32WindowDriver(std::string_view argument) : tk_(Options()), window_(tk_, argument) {
    window_.Open();
    Pump();
  }

  std::string_view ToolkitName() const override { return "Win32"; }
  MainWindow& window() override { return window_; }
  Toolkit& toolkit() override { return tk_; }

  // The list sees changes of its folder while the window waits for the user: a close request
  // ends the wait.
  void LetWork() override {
    // The close request is posted first, so it sits behind whatever is already queued: WaitEvent
    // hands out every earlier event to Handle and stops at kClose. The short sleep and last Pump
    // catch a folder read that finishes just after.
    PostMessageW(tk_.window(), WM_CLOSE, 0, 0);
    for (EventType type = tk_.WaitEvent(); type != EventType::kClose; type = tk_.WaitEvent()) {
      Handle(type);
    }
    Sleep(20);
    Pump();
  }

  void Click(int control) override {
    // BM_CLICK is sent, not posted, so the button's handler has run before Pump.
    SendMessageW(C(control), BM_CLICK, 0, 0);
    Pump();
  }

  void Type(int control, std::u16string_view text) override {
    HWND field = C(control);
    // Selecting all and then sending one backspace clears the old text, so the typed text replaces
    // it. Each UTF-16 unit goes as its own WM_CHAR, surrogate halves included.
    SendMessageW(field, EM_SETSEL, 0, -1);
    SendMessageW(field, WM_CHAR, VK_BACK, 0);
    for (char16_t unit : text) SendMessageW(field, WM_CHAR, unit, 0);
    Pump();
  }

  void PressKey(int control, UserKey key) override {
    // Indexed by UserKey's value, so this order must follow the enum's order.
    static constexpr WPARAM kKeys[] = {VK_TAB, VK_ESCAPE, VK_RIGHT, VK_END};
    const WPARAM code = kKeys[static_cast<int>(key)];
    PostMessageW(C(control), WM_KEYDOWN, code, 0);
    // The key-up lParam has repeat count 1 and bits 30 and 31 set (key was down, is being
    // released).
    PostMessageW(C(control), WM_KEYUP, code, 0xC0000001);
    Pump();
  }

  void ClickListLine(std::string_view name) override {
    // Does what Notify does with NM_CLICK, then pumps; a missing name adds a failure instead of a
    // click.
    HWND list = C(controls::kFileList);
    const int count = ListView_GetItemCount(list);
    for (int line = 0; line < count; ++line) {
      if (tk_.GetListItemText(controls::kFileList, line) != name) continue;
      ListView_SetItemState(list, line, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
      NMITEMACTIVATE click{};
      click.hdr = {list, static_cast<UINT_PTR>(GetDlgCtrlID(list)), static_cast<UINT>(NM_CLICK)};
      click.iItem = line;
      SendMessageW(tk_.window(), WM_NOTIFY, click.hdr.idFrom, reinterpret_cast<LPARAM>(&click));
      Pump();
      return;
    }
    ADD_FAILURE() << "no line " << name;
  }

  // The tree follows the mouse in a loop of its own from the button press until the release (to
  // tell a click from a drag): the release is queued before the press is sent.
  void ClickTreeFolder(std::string_view name, bool right_button) override {
    HWND tree = C(controls::kFolderTree);
    // Looks only among the children of the selected tree item, expanding it first so they exist.
    const HTREEITEM parent = TreeView_GetSelection(tree);
    ASSERT_NE(parent, nullptr);
    TreeView_Expand(tree, parent, TVE_EXPAND);
    HTREEITEM folder = TreeView_GetChild(tree, parent);
    for (; folder != nullptr; folder = TreeView_GetNextSibling(tree, folder)) {
      wchar_t text[MAX_PATH] = {};
      TVITEMW item{};
      item.mask = TVIF_TEXT;
      item.hItem = folder;
      item.pszText = text;
      item.cchTextMax = MAX_PATH;
      TreeView_GetItem(tree, &item);
      if (Narrow(text) == name) break;
    }
    ASSERT_NE(folder, nullptr) << name;
    TreeView_EnsureVisible(tree, folder);
    RECT rect{};
    TreeView_GetItemRect(tree, folder, &rect, TRUE);
    // Aims at the middle of the item's text rectangle.
    const LPARAM at = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    if (!right_button) {
      PostMessageW(tree, WM_LBUTTONUP, 0, at);
      SendMessageW(tree, WM_LBUTTONDOWN, MK_LBUTTON, at);
    } else {
      PostMessageW(tree, WM_RBUTTONUP, 0, at);
      SendMessageW(tree, WM_RBUTTONDOWN, MK_RBUTTON, at);
      // For the right button, a second press and release with a double-click message follow the
      // first pair.
      PostMessageW(tree, WM_RBUTTONUP, 0, at);
      SendMessageW(tree, WM_RBUTTONDBLCLK, MK_RBUTTON, at);
    }
    Pump();
  }

  // The pop-up menu is modal: it runs its own message loop inside the right click's handling. A
  // timer, which that loop serves, plays the user's part in it: it reads the open menu's items
  // and chooses one with the keyboard, or closes the menu.
  std::vector<std::string> RightClickListLine(std::string_view name,
                                              std::string_view choose) override {
    // The line is looked up before anything changes, so a missing name leaves the window
    // untouched.
    const int line = LineOf(name);
    if (line < 0) {
      ADD_FAILURE() << "no line " << name;
      return {};
    }
    Notify(line, NM_RCLICK);
    menu_items_.clear();
    menu_choice_ = std::string(choose);
    // A static timer callback gets only the window, so the driver is found through this property.
    // Both the property and the timer are removed after Pump, so a later menu is not played.
    SetPropW(tk_.window(), kDriverProperty, this);
    SetTimer(tk_.window(), kMenuTimer, 50, &Win32WindowDriver::PlayInMenu);
    Pump();
    KillTimer(tk_.window(), kMenuTimer);
    RemovePropW(tk_.window(), kDriverProperty);
    Pump();
    return menu_items_;
  }

  void SetClipboardText(std::u16string_view text) override {
    // One extra unit stays zero through GMEM_ZEROINIT and ends the text; only the text itself is
    // copied. wchar_t and char16_t are both 2 bytes on Windows.
    const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    std::memcpy(GlobalLock(memory), text.data(), text.size() * sizeof(wchar_t));
    GlobalUnlock(memory);
    PutOnClipboard(tk_.window(), CF_UNICODETEXT, memory);
  }
  void SetClipboardPicture() override {
    // A 1x1 monochrome bitmap: the clipboard holds a picture and no text format.
    PutOnClipboard(tk_.window(), CF_BITMAP, CreateBitmap(1, 1, 1, 1, nullptr));
  }

  // Drops the files as Explorer does: a DROPFILES block with the wide paths, sent to the window
  // that accepts files (the shell finds it from the control under the pointer). Explorer does
  // not ask the window beforehand, so there is no acceptance to report.
  std::optional<bool> Drop(int, const std::vector<std::string>& items) override {
    // Each path ends in a NUL and one more NUL ends the list. For {"a", "bc"}: "a\0bc\0\0", 6 wide
    // units, 12 bytes after the DROPFILES header that pFiles points past.
    std::wstring list;
    for (const std::string& item : items) list += Widen(item) + L'\0';
    list += L'\0';
    const size_t bytes = sizeof(DROPFILES) + list.size() * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), list.data(),
                list.size() * sizeof(wchar_t));
    GlobalUnlock(memory);
    SendMessageW(tk_.window(), WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
    Pump();
    return std::nullopt;
  }

  // Posted, so the close is acted on only when the window next waits for events.
  void RequestClose() override { PostMessageW(tk_.window(), WM_CLOSE, 0, 0); }

  void AnswerChoosers(std::vector<std::string> answers) override { answers_ = std::move(answers); }
  std::vector<std::string> ChooserTitles() const override { return titles_; }

  // The inner size is converted to 96-DPI units; at 144 DPI, an inner width of 150 pixels reads as
  // 100. The outer frame and work area stay in pixels.
  WindowShape Shape() override {
    RECT inner{};
    GetClientRect(tk_.window(), &inner);
    RECT outer{};
    GetWindowRect(tk_.window(), &outer);
    MONITORINFO monitor{sizeof monitor, {}, {}, 0};
    GetMonitorInfoW(MonitorFromWindow(tk_.window(), MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& area = monitor.rcWork;
    const LONG_PTR style = GetWindowLongPtrW(tk_.window(), GWL_STYLE);
    const int dpi = static_cast<int>(tk_.dpi());
    return {Narrow(WindowText(tk_.window())),
            {0, 0, MulDiv(inner.right, 96, dpi), MulDiv(inner.bottom, 96, dpi)},
            {outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top},
            {area.left, area.top, area.right - area.left, area.bottom - area.top},
            (style & WS_MINIMIZEBOX) != 0,
            (style & WS_MAXIMIZEBOX) != 0,
            (style & WS_THICKFRAME) != 0,
            IsWindow(tk_.window()) && IsWindowVisible(tk_.window())};
  }

  // The stops of the dialog navigation that the window's Tab key goes through.
  std::vector<int> TabOrder() override {
    std::vector<int> order;
    // GetNextDlgTabItem wraps around, so the walk stops on coming back to the first stop, and at
    // 100 stops in any case.
    const HWND first = GetNextDlgTabItem(tk_.window(), nullptr, FALSE);
    for (HWND at = first; at != nullptr && order.size() < 100;) {
      order.push_back(NumberOf(at));
      at = GetNextDlgTabItem(tk_.window(), at, FALSE);
      if (at == first) break;
    }
    return order;
  }

  bool OptionGroupIsOneTabStop() const override { return true; }

  std::string Caption(int control) override { return Narrow(WindowText(C(control))); }

  Rect Place(int control) override {
    // MulDiv rounds; at 120 DPI, a 25-pixel width reads as 20.
    const RECT pixels = PixelPlace(control);
    const int dpi = static_cast<int>(tk_.dpi());
    return {MulDiv(pixels.left, 96, dpi), MulDiv(pixels.top, 96, dpi),
            MulDiv(pixels.right - pixels.left, 96, dpi),
            MulDiv(pixels.bottom - pixels.top, 96, dpi)};
  }

  // The caption in the control's own font; an option's check box takes room before it.
  CaptionFit FitOf(int control, int) override {
    HWND hwnd = C(control);
    // The control's own font is put into the window's DC for the measure and the old font is put
    // back before the DC is released.
    HDC dc = GetDC(tk_.window());
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)));
    const std::wstring caption = WindowText(hwnd);
    SIZE size{};
    GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(tk_.window(), dc);
    const RECT place = PixelPlace(control);
    const bool option = control == controls::kSameFolderOption || control == controls::kHereOption;
    const int check = option ? GetSystemMetrics(SM_CXMENUCHECK) : 0;
    // Width needed, width given, height needed, height given, all in pixels.
    return {size.cx + check, place.right - place.left, size.cy, place.bottom - place.top};
  }

  bool Shown(int control) override { return IsWindowVisible(C(control)) != FALSE; }
  bool Masked(int control) override {
    return SendMessageW(C(control), EM_GETPASSWORDCHAR, 0, 0) != 0;
  }
  bool ReadOnly(int control) override {
    return (GetWindowLongPtrW(C(control), GWL_STYLE) & ES_READONLY) != 0;
  }
  int Focused() override { return NumberOf(GetFocus()); }
  std::string SelectedText(int control) override {
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(C(control), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    const std::wstring text = WindowText(C(control));
    // EM_GETSEL counts UTF-16 units; an empty selection, or one past the text, gives empty text.
    if (start >= end || end > text.size()) return {};
    return Narrow(text.substr(start, end - start));
  }
  bool TaskbarShowsNoProgress() override {
    return tk_.has_taskbar() && tk_.taskbar_state() == TBPF_NOPROGRESS;
  }
  int64_t ProgressShown() override {
    return SendMessageW(C(controls::kJobProgress), PBM_GETPOS, 0, 0);
  }
  std::vector<std::string> PaneLines(int control) override {
    const std::wstring text = WindowText(C(control));
    std::vector<std::string> lines;
    size_t begin = 0;
    // Splits on CRLF. The piece after the last break is always added, so empty text gives one
    // empty line and a trailing CRLF gives an empty last line.
    for (size_t end = text.find(L"\r\n"); end != std::wstring::npos;
         begin = end + 2, end = text.find(L"\r\n", begin)) {
      lines.push_back(Narrow(text.substr(begin, end - begin)));
    }
    lines.push_back(Narrow(text.substr(begin)));
    return lines;
  }
  std::vector<ListColumn> ListColumns() override {
    std::vector<ListColumn> columns;
    HWND list = C(controls::kFileList);
    // The column count is taken from the list's header control.
    const int count = Header_GetItemCount(ListView_GetHeader(list));
    for (int column = 0; column < count; ++column) {
      wchar_t title[256] = {};
      LVCOLUMNW info{};
      info.mask = LVCF_TEXT | LVCF_WIDTH;
      info.pszText = title;
      info.cchTextMax = 256;
      ListView_GetColumn(list, column, &info);
      columns.push_back({Narrow(title), MulDiv(info.cx, 96, static_cast<int>(tk_.dpi()))});
    }
    return columns;
  }
  std::vector<std::string> ListNames() override {
    std::vector<std::string> names;
    const int count = ListView_GetItemCount(C(controls::kFileList));
    for (int line = 0; line < count; ++line) {
      names.push_back(tk_.GetListItemText(controls::kFileList, line));
    }
    return names;
  }
  std::string AccessibleName(int control) override { return Narrow(tk_.AccessibleName(control)); }
  std::string AccessibleDescription(int control) override {
    return Narrow(tk_.AccessibleDescription(control));
  }
  const void* Identity(int control) override { return C(control); }
  // A handle from Identity fails IsWindow once its control is destroyed; that is how a control
  // that was replaced is told apart from one that was kept.
  bool Exists(const void* identity) override {
    return IsWindow(static_cast<HWND>(const_cast<void*>(identity))) != FALSE;
  }

 private:
  Win32ToolkitOptions Options() {
    Win32ToolkitOptions options;
    options.choose_file = [this](std::string_view title, std::string_view) {
      return Answer(title);
    };
    // The system's folder chooser hands its folder out with a separator at the end.
    options.choose_folder = [this](std::string_view title, std::string_view) {
      std::string folder = Answer(title);
      // An empty answer stays empty, so a chooser with nothing queued still gives no folder; any
      // other answer gets exactly one trailing backslash.
      if (!folder.empty() && folder.back() != '\\') folder.push_back('\\');
      return folder;
    };
    return options;
  }
  std::string Answer(std::string_view title) {
    // The title is recorded even when no answer is queued, so ChooserTitles shows every chooser
    // that was asked.
    titles_.emplace_back(title);
    if (answers_.empty()) return {};
    std::string answer = answers_.front();
    answers_.erase(answers_.begin());
    return answer;
  }
  static constexpr wchar_t kDriverProperty[] = L"corvane-test-driver";
  // The timer's id under the window; RightClickListLine kills it by this id.
  static constexpr UINT_PTR kMenuTimer = 0x7e57;

  HWND C(int control) const { return tk_.control(control); }
  int LineOf(std::string_view name) {
    const int count = ListView_GetItemCount(C(controls::kFileList));
    for (int line = 0; line < count; ++line) {
      if (tk_.GetListItemText(controls::kFileList, line) == name) return line;
    }
    return -1;
  }
  // A click on a line as the list reports it: the line selected, then the notification.
  void Notify(int line, UINT code) {
    HWND list = C(controls::kFileList);
    ListView_SetItemState(list, line, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    NMITEMACTIVATE click{};
    click.hdr = {list, static_cast<UINT_PTR>(GetDlgCtrlID(list)), code};
    click.iItem = line;
    SendMessageW(tk_.window(), WM_NOTIFY, click.hdr.idFrom, reinterpret_cast<LPARAM>(&click));
  }
  // Fires every 50 ms until a visible pop-up menu (the system class "#32768") exists; only then
  // does it kill its own timer, so it acts once per menu. Items are read by position. From no
  // highlight, the first Down highlights item 0, so item n takes n + 1 Downs before Return. With
  // no match, the menu is closed and menu_items_ still lists what it held.
  static void CALLBACK PlayInMenu(HWND window, UINT, UINT_PTR timer, DWORD) {
    auto* driver = static_cast<Win32WindowDriver*>(GetPropW(window, kDriverProperty));
    HWND menu_window = FindWindowW(L"#32768", nullptr);
    if (driver == nullptr || menu_window == nullptr || !IsWindowVisible(menu_window)) return;
    KillTimer(window, timer);
    auto* menu = reinterpret_cast<HMENU>(SendMessageW(menu_window, MN_GETHMENU, 0, 0));
    int chosen = -1;
    for (int item = 0; item < GetMenuItemCount(menu); ++item) {
      wchar_t text[256] = {};
      GetMenuStringW(menu, static_cast<UINT>(item), text, 256, MF_BYPOSITION);
      driver->menu_items_.push_back(Narrow(text));
      if (driver->menu_items_.back() == driver->menu_choice_) chosen = item;
    }
    if (chosen < 0) {
      EndMenu();
      return;
    }
    for (int step = 0; step <= chosen; ++step) {
      PostMessageW(menu_window, WM_KEYDOWN, VK_DOWN, 0);
    }
    PostMessageW(menu_window, WM_KEYDOWN, VK_RETURN, 0);
  }
  int NumberOf(HWND child) const {
    // Scans control numbers from 0 up to kJobProgress; null or an unknown window gives -1.
    for (int number = 0; number <= controls::kJobProgress; ++number) {
      if (child != nullptr && C(number) == child) return number;
    }
    return -1;
  }
  // The control's place in the window's inner area, in pixels.
  RECT PixelPlace(int control) const {
    RECT place{};
    GetWindowRect(C(control), &place);
    // Maps both corners of the rectangle from screen coordinates to the window's inner area.
    MapWindowPoints(nullptr, tk_.window(), reinterpret_cast<POINT*>(&place), 2);
    return place;
  }

  Win32Toolkit tk_;
  MainWindow window_;
  std::vector<std::string> answers_;
  std::vector<std::string> titles_;
  std::vector<std::string> menu_items_;
  std::string menu_choice_;
};

}  // namespace

// Each call builds a new toolkit and main window, already opened and pumped.
std::unique_ptr<WindowDriver> StartWindow(std::string_view argument) {
  return std::make_unique<Win32WindowDriver>(argument);
}

}  // namespace corvane::testing
