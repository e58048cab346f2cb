// The real Win32 window's own tests, in-process (what a user must find alike on every toolkit is
// in the shared window suite, window_suite.cpp): every control scaled to the display's density,
// the events the controls raise (and the ones the program's own writes must not raise), the folder
// tree and the file list on a scratch folder, the clipboard, dropped files, Escape, the taskbar
// indicator, and whole jobs driven through the controls: CRYPT, the existing-file panel with
// cancel, rename and crush, and DECRYPT back to the source, byte for byte.
#include <windows.h>

#include <commctrl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "app/accessible_names.h"
#include "app/controls.h"
#include "app/event_loop.h"
#include "app/key_files.h"
#include "app/main_window.h"
#include "app/toolkit_contract.h"
#include "app/win32/command_line.h"
#include "app/win32/text.h"
#include "app/win32/win32_toolkit.h"
#include "app/window_layout.h"

namespace corvane {
namespace {

namespace c = controls;
namespace fs = std::filesystem;

// A scratch folder of the test's own, removed afterwards.
class Scratch {
 public:
  Scratch() {
    // Process ids repeat under Wine: the clock tells runs apart.
    static std::atomic<int> counter{0};
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    path_ = fs::temp_directory_path() /
            (L"corvane-win32-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
             std::to_wstring(now.QuadPart) + L"-" + std::to_wstring(counter++));
    fs::create_directories(path_);
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  // The folder, ending with "\", and a file in it, as the window's UTF-8 paths.
  std::string Folder() const { return Narrow(path_.wstring()) + "\\"; }
  std::string operator/(std::string_view name) const { return Folder() + std::string(name); }

 private:
  fs::path path_;
};

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream out(fs::path(Widen(path)), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Read(const std::string& path) {
  std::ifstream in(fs::path(Widen(path)), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

bool Exists(const std::string& path) {
  return GetFileAttributesW(Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string Pattern(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (char& byte : bytes) {
    x = x * 1103515245u + 12345u;
    byte = static_cast<char>(x >> 23);
  }
  return bytes;
}

std::wstring Text(HWND window) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(
      static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

class Win32WindowTest : public ::testing::Test {
 protected:
  explicit Win32WindowTest(std::string_view argument = "")
      : tk_(Options()), window_(tk_, argument) {
    window_.Open();
    Settle();
  }

  Win32ToolkitOptions Options() {
    Win32ToolkitOptions options;
    options.choose_file = [this](std::string_view, std::string_view) { return Answer(); };
    options.choose_folder = [this](std::string_view, std::string_view) { return Answer(); };
    return options;
  }
  std::string Answer() {
    if (answers_.empty()) return {};
    std::string answer = answers_.front();
    answers_.erase(answers_.begin());
    return answer;
  }

  HWND Control(int number) const { return tk_.control(number); }
  // The control's place in the window's inner area, in pixels.
  RECT PlaceOf(int number) const {
    RECT place{};
    GetWindowRect(Control(number), &place);
    MapWindowPoints(nullptr, tk_.window(), reinterpret_cast<POINT*>(&place), 2);
    return place;
  }
  bool Shown(int number) const { return IsWindowVisible(Control(number)) != FALSE; }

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
  // Presses a button as the user would (a click queues its event) and handles what follows.
  void Press(int number) {
    SendMessageW(Control(number), BM_CLICK, 0, 0);
    Settle();
  }
  // Types into a field as the user would: the old text selected and replaced key by key.
  void Type(int number, const std::wstring& text) {
    HWND field = Control(number);
    SendMessageW(field, EM_SETSEL, 0, -1);
    SendMessageW(field, WM_CHAR, VK_BACK, 0);
    for (wchar_t unit : text) SendMessageW(field, WM_CHAR, unit, 0);
    Settle();
  }
  std::string LastEnglish() const {
    const std::wstring text = Text(Control(c::kEnglishPane));
    const size_t last = text.rfind(L"\r\n");
    return Narrow(last == std::wstring::npos ? text : text.substr(last + 2));
  }
  bool PanelShown() const {
    return Shown(c::kCrushButton) && Shown(c::kRenameField) && !Shown(c::kCryptButton);
  }

  Win32Toolkit tk_;
  MainWindow window_;
  std::vector<std::string> answers_;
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
  EXPECT_EQ(Text(tk_.window()), L"Corvane");
  const LONG_PTR style = GetWindowLongPtrW(tk_.window(), GWL_STYLE);
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  EXPECT_FALSE(style & (WS_MAXIMIZEBOX | WS_THICKFRAME));

  for (const testing::Placed& placed : testing::kLayout) {
    SCOPED_TRACE("control " + std::to_string(placed.control));
    ASSERT_NE(Control(placed.control), nullptr);
    const RECT place = PlaceOf(placed.control);
    const RECT expected = tk_.Scale(placed.place);
    EXPECT_EQ(std::tie(place.left, place.top, place.right, place.bottom),
              std::tie(expected.left, expected.top, expected.right, expected.bottom));
  }
}

TEST_F(Win32WindowTest, TheTitleBarIsInTheWorkArea) {
  RECT outer{};
  GetWindowRect(tk_.window(), &outer);
  MONITORINFO monitor{sizeof monitor, {}, {}, 0};
  GetMonitorInfoW(MonitorFromWindow(tk_.window(), MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& area = monitor.rcWork;
  EXPECT_GE(outer.left, area.left);
  EXPECT_GE(outer.top, area.top);
  EXPECT_LT(outer.top, area.bottom);
  // Centred across where it fits.
  if (outer.right - outer.left < area.right - area.left) {
    EXPECT_LE(std::abs((outer.left - area.left) - (area.right - outer.right)), 1);
  }
}

// The start-up state a user sees is in the shared window suite; these are the Win32 window's own
// menu and taskbar indicator.
TEST_F(Win32WindowTest, StartsWithItsMenuAndAnIdleTaskbarIndicator) {
  EXPECT_EQ(tk_.MenuItemText(c::kFileMenu, c::kDeleteItem), L"Supprimer");
  EXPECT_TRUE(tk_.has_taskbar());
  EXPECT_EQ(tk_.taskbar_state(), 0);
}

TEST_F(Win32WindowTest, TabVisitsTheControlsTopToBottom) {
  std::vector<HWND> visited;
  HWND first = GetNextDlgTabItem(tk_.window(), nullptr, FALSE);
  for (HWND at = first; at != nullptr && visited.size() < 60;) {
    visited.push_back(at);
    at = GetNextDlgTabItem(tk_.window(), at, FALSE);
    if (at == first) break;
  }
  ASSERT_GE(visited.size(), 20u);
  std::pair<LONG, LONG> before{-1, -1};
  for (HWND control : visited) {
    RECT place{};
    GetWindowRect(control, &place);
    MapWindowPoints(nullptr, tk_.window(), reinterpret_cast<POINT*>(&place), 2);
    // Options in a group share one stop; every other stop comes at or below the one before.
    const std::pair<LONG, LONG> at{place.top, place.left};
    EXPECT_TRUE(at.first > before.first || (at.first == before.first && at.second > before.second))
        << Narrow(Text(control));
    before = at;
  }
}

TEST_F(Win32WindowTest, OnlyTheUsersActionsRaiseEvents) {
  tk_.SetControlText(c::kFileField, "C:\\written\\by\\the\\program.txt");
  tk_.SetControlState(c::kPasswordHide, 0);
  tk_.SetControlState(c::kEngineSlider, 5);
  EXPECT_EQ(tk_.PollEvent(), EventType::kNone);

  SendMessageW(Control(c::kPasteButton), BM_CLICK, 0, 0);
  ASSERT_EQ(tk_.PollEvent(), EventType::kControl);
  EXPECT_EQ(tk_.EventControl(), c::kPasteButton);
  EXPECT_EQ(tk_.EventKind(), ControlEvent::kLeftClick);

  SendMessageW(Control(c::kFileField), WM_CHAR, L'x', 0);
  ASSERT_EQ(tk_.PollEvent(), EventType::kControl);
  EXPECT_EQ(tk_.EventControl(), c::kFileField);
  EXPECT_EQ(tk_.EventKind(), ControlEvent::kContentChanged);

  SendMessageW(Control(c::kEngineSlider), WM_KEYDOWN, VK_RIGHT, 0);
  ASSERT_EQ(tk_.PollEvent(), EventType::kControl);
  EXPECT_EQ(tk_.EventControl(), c::kEngineSlider);
  EXPECT_EQ(tk_.GetControlState(c::kEngineSlider), 6);
  EXPECT_EQ(tk_.PollEvent(), EventType::kNone);

  PostMessageW(tk_.window(), WM_CLOSE, 0, 0);
  EXPECT_EQ(tk_.PollEvent(), EventType::kClose);
  EXPECT_TRUE(IsWindow(tk_.window()));  // closing is the shell's decision

  // Alt+F4 asks the same, whichever control has the keyboard.
  for (int focused : {c::kFolderTree, c::kFileList, c::kPasswordField}) {
    PostMessageW(Control(focused), WM_SYSKEYDOWN, VK_F4, 1 << 29);
    EXPECT_EQ(tk_.PollEvent(), EventType::kClose) << focused;
    EXPECT_TRUE(IsWindow(Control(focused)));
  }
}

// What a user sees of the list is in the shared window suite; here its header, and "Supprimer"
// chosen in its menu (the menu itself is modal: the item is chosen as the user would).
TEST_F(Win32WindowTest, TheListsHeaderAndItsMenuDeletingTheChosenFile) {
  Scratch scratch;
  Write(scratch / "b.txt", "bb");
  Write(scratch / "a.doc", std::string(3000, 'a'));
  tk_.SetControlText(c::kFileList, scratch.Folder());
  HWND list = Control(c::kFileList);
  ASSERT_EQ(ListView_GetItemCount(list), 2);
  EXPECT_FALSE(tk_.GetListItemText(c::kFileList, -1).empty());
  EXPECT_EQ(Header_GetItemCount(ListView_GetHeader(list)), 4);

  ListView_SetItemState(list, 1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  NMITEMACTIVATE click{};
  click.hdr = {list, static_cast<UINT_PTR>(GetDlgCtrlID(list)), static_cast<UINT>(NM_CLICK)};
  click.iItem = 1;
  SendMessageW(tk_.window(), WM_NOTIFY, click.hdr.idFrom, reinterpret_cast<LPARAM>(&click));
  Settle();
  EXPECT_EQ(window_.state().selected_path, scratch / "b.txt");
  tk_.ChooseMenuItem(c::kFileMenu, c::kDeleteItem);
  Settle();
  EXPECT_FALSE(Exists(scratch / "b.txt"));
  EXPECT_TRUE(Exists(scratch / "a.doc"));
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
  };
  for (const auto& [line, expected] : cases)
    EXPECT_EQ(FirstArgument(line), expected) << Narrow(line);
}

// Whole jobs through the controls.
TEST_F(Win32WindowTest, CryptAndDecryptWithTheExistingFilePanel) {
  Scratch scratch;
  const std::string source = Pattern(100003, 7);
  Write(scratch / "secret.doc", source);
  Write(scratch / "red.key", Pattern(2048, 8));
  Write(scratch / "green.key", Pattern(5000, 9));

  Type(c::kPasswordField, L"correct horse");
  answers_ = {scratch / "red.key", scratch / "green.key"};
  Press(c::kRedKeyButton);
  Press(c::kGreenKeyButton);
  EXPECT_EQ(CountKeys(window_.state()), 2);
  tk_.SetControlState(c::kEngineSlider, 40);
  Type(c::kFileField, Widen(scratch / "secret.doc"));

  Press(c::kCryptButton);
  ASSERT_TRUE(Exists(scratch / "secret.doc.cv3")) << LastEnglish();
  const std::string first = Read(scratch / "secret.doc.cv3");
  EXPECT_GT(first.size(), source.size());
  EXPECT_FALSE(PanelShown());
  EXPECT_EQ(tk_.GetControlState(c::kJobProgress), 0);
  EXPECT_EQ(tk_.taskbar_state(), 0);

  // The output exists: the panel. Cancel writes nothing.
  Press(c::kCryptButton);
  ASSERT_TRUE(PanelShown());
  EXPECT_EQ(LastEnglish(), "The file exists...");
  EXPECT_EQ(Text(Control(c::kRenameField)), L"secret.doc.cv3");
  // The proposed name has the keyboard, wholly selected so that typing replaces it.
  EXPECT_EQ(GetFocus(), Control(c::kRenameField));
  DWORD selection_start = 1;
  DWORD selection_end = 0;
  SendMessageW(Control(c::kRenameField), EM_GETSEL, reinterpret_cast<WPARAM>(&selection_start),
               reinterpret_cast<LPARAM>(&selection_end));
  EXPECT_EQ(selection_start, 0u);
  EXPECT_EQ(selection_end, std::wstring_view(L"secret.doc.cv3").size());
  Press(c::kCancelButton);
  EXPECT_FALSE(PanelShown());
  EXPECT_EQ(Read(scratch / "secret.doc.cv3"), first);

  // Rename: a second file under the typed name.
  Press(c::kCryptButton);
  Type(c::kRenameField, L"copy.cv3");
  Press(c::kRenameButton);
  EXPECT_FALSE(PanelShown());
  ASSERT_TRUE(Exists(scratch / "copy.cv3"));

  // Crush: the first one is replaced by a new encryption.
  Press(c::kCryptButton);
  Press(c::kCrushButton);
  EXPECT_FALSE(PanelShown());
  EXPECT_NE(Read(scratch / "secret.doc.cv3"), first);

  // A wrong password changes nothing.
  Type(c::kFileField, Widen(scratch / "copy.cv3"));
  Type(c::kPasswordField, L"wrong horse");
  Press(c::kDecryptButton);
  EXPECT_FALSE(Exists(scratch / "copy"));
  EXPECT_FALSE(PanelShown());

  // Back with the right password; secret.doc exists, so the panel; renamed output.
  Type(c::kPasswordField, L"correct horse");
  Type(c::kFileField, Widen(scratch / "secret.doc.cv3"));
  Press(c::kDecryptButton);
  ASSERT_TRUE(PanelShown()) << LastEnglish();
  Type(c::kRenameField, L"restored.doc");
  Press(c::kRenameButton);
  ASSERT_TRUE(Exists(scratch / "restored.doc")) << LastEnglish();
  EXPECT_EQ(Read(scratch / "restored.doc"), source);
  Type(c::kFileField, Widen(scratch / "copy.cv3"));
  Press(c::kDecryptButton);
  ASSERT_TRUE(Exists(scratch / "copy")) << LastEnglish();
  EXPECT_EQ(Read(scratch / "copy"), source);
  EXPECT_EQ(Read(scratch / "secret.doc"), source);  // never touched

  // Clear lets the key files go.
  Press(c::kRedKeyClear);
  Press(c::kGreenKeyClear);
  EXPECT_EQ(CountKeys(window_.state()), 0);
  EXPECT_EQ(Text(Control(c::kRedKeyField)), L"");
}

}  // namespace
}  // namespace corvane

namespace corvane::testing {

struct Win32Maker {
  static std::unique_ptr<Toolkit> Make() { return std::make_unique<Win32Toolkit>(); }
};
INSTANTIATE_TYPED_TEST_SUITE_P(Win32, ToolkitContract, Win32Maker);

}  // namespace corvane::testing
