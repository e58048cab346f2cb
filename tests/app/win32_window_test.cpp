// The Win32 window's own tests, in-process under Wine (what a user must find alike on every
// toolkit is in the shared window suite, window_suite.cpp, which this program runs too): every
// control scaled to the display's density, Alt+F4 from every control, the taskbar indicator's
// values, the progress bar's scaled range, the command line.
#include <windows.h>

#include <commctrl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "app/controls.h"
#include "app/event_loop.h"
#include "app/main_window.h"
#include "app/toolkit_contract.h"
#include "app/win32/command_line.h"
#include "app/win32/text.h"
#include "app/win32/win32_toolkit.h"
#include "app/window_layout.h"

namespace corvane {
namespace {

namespace c = controls;

class Win32WindowTest : public ::testing::Test {
 protected:
  Win32WindowTest() : window_(tk_, "") {
    window_.Open();
    Settle();
  }

  HWND Control(int number) const { return tk_.control(number); }
  // The control's place in the window's inner area, in pixels.
  RECT PlaceOf(int number) const {
    RECT place{};
    GetWindowRect(Control(number), &place);
    MapWindowPoints(nullptr, tk_.window(), reinterpret_cast<POINT*>(&place), 2);
    return place;
  }
  // Handles every pending event as the event loop would; returns the kinds handed out.
  std::vector<std::pair<EventType, int>> Settle() {
    std::vector<std::pair<EventType, int>> seen;
    for (EventType type = tk_.PollEvent(); type != EventType::kNone; type = tk_.PollEvent()) {
      seen.emplace_back(type, tk_.EventControl());
      switch (type) {
        case EventType::kControl:
          DispatchControlEvent(window_, tk_.EventControl(), tk_.EventKind());
          break;
        case EventType::kMenu:
          HandleMenuItem(window_, tk_.EventControl());
          break;
        case EventType::kDrop:
          HandleDrop(window_);
          break;
        default:
          break;
      }
    }
    return seen;
  }
  Win32Toolkit tk_;
  MainWindow window_;
};

// The places in units are in the shared window suite; here every control is at its place scaled
// to the display's density, to the pixel.
TEST_F(Win32WindowTest, EveryControlIsScaledToTheDensity) {
  // The density the run is made for, when it is not the plain 96 DPI.
  if (const char* expected = std::getenv("CORVANE_EXPECT_DPI")) {
    EXPECT_EQ(tk_.dpi(), std::stoul(expected));
  }
  RECT inner{};
  GetClientRect(tk_.window(), &inner);
  const RECT expected_inner = tk_.Scale({0, 0, c::kWindowWidth, c::kWindowHeight});
  EXPECT_EQ(inner.right, expected_inner.right);
  EXPECT_EQ(inner.bottom, expected_inner.bottom);

  for (const testing::Placed& placed : testing::kLayout) {
    SCOPED_TRACE("control " + std::to_string(placed.control));
    ASSERT_NE(Control(placed.control), nullptr);
    const RECT place = PlaceOf(placed.control);
    const RECT expected = tk_.Scale(placed.place);
    EXPECT_EQ(std::tie(place.left, place.top, place.right, place.bottom),
              std::tie(expected.left, expected.top, expected.right, expected.bottom));
  }
}

// A close request is queued for the shell (the shared window suite); Alt+F4 asks the same,
// whichever control has the keyboard (the tree and the list keep keys to themselves otherwise).
TEST_F(Win32WindowTest, AltF4AsksToCloseFromEveryControl) {
  for (int focused : {c::kFolderTree, c::kFileList, c::kPasswordField}) {
    PostMessageW(Control(focused), WM_SYSKEYDOWN, VK_F4, 1 << 29);
    EXPECT_EQ(tk_.PollEvent(), EventType::kClose) << focused;
    EXPECT_TRUE(IsWindow(Control(focused)));
  }
}

TEST_F(Win32WindowTest, TaskbarValuesAreClampedAndStatesMapped) {
  ASSERT_TRUE(tk_.has_taskbar());
  tk_.TaskbarSetValue(-5);
  EXPECT_EQ(tk_.taskbar_value(), 0);
  tk_.TaskbarSetValue(250);
  EXPECT_EQ(tk_.taskbar_value(), 100);
  tk_.TaskbarSetState(TaskbarState::kError);
  EXPECT_EQ(tk_.taskbar_state(), static_cast<int>(TBPF_ERROR));
  tk_.TaskbarSetState(TaskbarState::kNormal);
  EXPECT_EQ(tk_.taskbar_state(), static_cast<int>(TBPF_NORMAL));
}

TEST_F(Win32WindowTest, TheProgressBarShowsItsValueAndItsJobRange) {
  tk_.SetControlState(c::kJobProgress, 40);
  EXPECT_EQ(SendMessageW(Control(c::kJobProgress), PBM_GETPOS, 0, 0), 40);
  // A job's range beyond 32 bits is shown scaled.
  tk_.CreateProgressBar(c::kJobProgress, c::kJobProgressRect, 0, int64_t{1} << 40);
  tk_.SetControlState(c::kJobProgress, int64_t{1} << 39);
  EXPECT_EQ(tk_.GetControlState(c::kJobProgress), int64_t{1} << 39);
  const LRESULT top = SendMessageW(Control(c::kJobProgress), PBM_GETRANGE, FALSE, 0);
  EXPECT_EQ(SendMessageW(Control(c::kJobProgress), PBM_GETPOS, 0, 0), top / 2);
}

TEST(Win32CommandLine, TheFirstArgumentIsTheRestWithoutQuotes) {
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"corvane.exe", L""},
      {L"\"C:\\Program Files\\corvane.exe\"", L""},
      {L"\"C:\\P\\corvane.exe\" \"C:\\My files\\a.cv3\"", L"C:\\My files\\a.cv3"},
      {L"corvane.exe C:\\My files\\a.cv3  ", L"C:\\My files\\a.cv3"},
      {L"corvane.exe \"C:\\a\"\"b.txt\"", L"C:\\ab.txt"},
      {L"corvane.exe   \t\"\u65e5\u672c\\\u00e9.txt\"", L"\u65e5\u672c\\\u00e9.txt"},
      // "--" ends the options; a leading dash is a file's name.
      {L"corvane.exe -- notes.txt", L"notes.txt"},
      {L"corvane.exe -- \"C:\\My files\\-reverse\"", L"C:\\My files\\-reverse"},
      {L"corvane.exe --", L""},
      {L"corvane.exe -- --", L"--"},
      {L"corvane.exe -reverse", L"-reverse"},
      {L"corvane.exe --x.txt", L"--x.txt"},
  };
  for (const auto& [line, expected] : cases)
    EXPECT_EQ(FirstArgument(line), expected) << Narrow(line);
}

}  // namespace
}  // namespace corvane

namespace corvane::testing {

struct Win32Maker {
  static std::unique_ptr<Toolkit> Make() { return std::make_unique<Win32Toolkit>(); }
  static void UserClosesWindow(Toolkit& tk) {
    PostMessageW(static_cast<Win32Toolkit&>(tk).window(), WM_CLOSE, 0, 0);
  }
  // Posted messages wait in the window's queue until the event loop takes them.
  static void UserTypesThenCloses(Toolkit& tk, int field, std::u16string_view text) {
    auto& win32 = static_cast<Win32Toolkit&>(tk);
    for (char16_t unit : text) PostMessageW(win32.control(field), WM_CHAR, unit, 0);
    PostMessageW(win32.window(), WM_CLOSE, 0, 0);
  }
  static bool PutNoTextOnClipboard(Toolkit& tk) {
    HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, 2);
    if (data == nullptr) return false;
    if (auto* bytes = static_cast<unsigned char*>(GlobalLock(data))) {
      bytes[0] = 1;
      bytes[1] = 2;
      GlobalUnlock(data);
    }
    if (!OpenClipboard(static_cast<Win32Toolkit&>(tk).window())) {
      GlobalFree(data);
      ADD_FAILURE() << "the clipboard cannot be opened";
      return true;
    }
    EmptyClipboard();
    SetClipboardData(RegisterClipboardFormatW(L"application/octet-stream"), data);
    CloseClipboard();
    return true;
  }
  // As the window driver clicks a line: the line selected, then the click told to the window.
  static void UserPicksListLine(Toolkit& tk, int list, std::string_view name) {
    auto& win32 = static_cast<Win32Toolkit&>(tk);
    HWND view = win32.control(list);
    for (int line = 0; line < ListView_GetItemCount(view); ++line) {
      if (tk.GetListItemText(list, line) != name) continue;
      ListView_SetItemState(view, line, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
      NMITEMACTIVATE click{};
      click.hdr = {view, static_cast<UINT_PTR>(GetDlgCtrlID(view)), static_cast<UINT>(NM_CLICK)};
      click.iItem = line;
      SendMessageW(win32.window(), WM_NOTIFY, click.hdr.idFrom, reinterpret_cast<LPARAM>(&click));
      return;
    }
    ADD_FAILURE() << "no line " << name;
  }
  static void UserTypes(Toolkit& tk, int field, std::u16string_view text) {
    HWND edit = static_cast<Win32Toolkit&>(tk).control(field);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    SendMessageW(edit, WM_CHAR, VK_BACK, 0);
    for (char16_t unit : text) SendMessageW(edit, WM_CHAR, unit, 0);
  }
  // The toolkit waits as the event loop does (a listed folder's change wakes it) until the close
  // request posted here comes round.
  static std::vector<EventType> LetWork(Toolkit& tk) {
    PostMessageW(static_cast<Win32Toolkit&>(tk).window(), WM_CLOSE, 0, 0);
    std::vector<EventType> seen;
    for (EventType type = tk.WaitEvent(); type != EventType::kClose; type = tk.WaitEvent()) {
      seen.push_back(type);
    }
    Sleep(20);
    for (EventType type = tk.PollEvent(); type != EventType::kNone; type = tk.PollEvent()) {
      seen.push_back(type);
    }
    return seen;
  }
};
INSTANTIATE_TYPED_TEST_SUITE_P(Win32, ToolkitContract, Win32Maker);

}  // namespace corvane::testing
