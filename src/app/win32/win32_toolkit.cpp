/*
 * The program's window toolkit on Win32: one top-level window, child controls keyed by the shell's
 * numbers, a pop-up menu, choosers, clipboard, Escape tracking, tones and taskbar progress. The
 * window procedure turns control messages into queued events, which WaitEvent and PollEvent hand
 * out one at a time while pumping messages and watching listed folders. Layout is in 96-DPI units
 * scaled by dpi_, chosen by FitToMonitor for the monitor's work area; fonts, places and images are
 * rebuilt when the density changes. The programmatic_ counter, raised by Quiet, keeps the
 * program's own writes from being reported as user changes. Controls are children of window_, so
 * OpenMainWindow comes first.
 */
#include "app/win32/win32_toolkit.h"

#include <commctrl.h>
#include <initguid.h>
#include <oleacc.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <windowsx.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

#include "app/win32/folder_views.h"
#include "app/win32/text.h"
#include "app/window_rules.h"
#include "runtime/platform_clock.h"

namespace corvane {

namespace {

constexpr wchar_t kWindowClass[] = L"CorvaneWindow";
// A control's window id: its number moved clear of the ids dialog navigation uses (IDOK, IDCANCEL).
constexpr int kIdBase = 1000;
// A click on the tree or the list, posted to the window so that it is queued after the selection
// change that the same click makes.
constexpr UINT kDeferredEvent = WM_APP + 1;
// The font's height in pixels at 96 DPI, and the smallest it may shrink to so that every caption
// fits its control.
constexpr int kFontHeight = 12;
constexpr int kSmallestFontHeight = 9;
// The resource id of the program's icon, loaded at the large and the small system size for the
// window class.
constexpr int kIconResource = 1;

// Sets a flag for as long as the program itself writes to a control.
class Quiet {
 public:
  // A counter rather than a flag, so nested Quiet scopes (SetControlText16 calling SetEditText)
  // keep it raised until the outermost one ends; the handlers test it against 0.
  explicit Quiet(int& counter) : counter_(counter) { ++counter_; }
  ~Quiet() { --counter_; }
  Quiet(const Quiet&) = delete;
  Quiet& operator=(const Quiet&) = delete;

 private:
  int& counter_;
};

template <typename T>
void Release(T*& object) {
  if (object != nullptr) object->Release();
  object = nullptr;
}

std::wstring WindowText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  // One more character than the length, for the terminating null GetWindowTextW writes; the string
  // is then cut to the count actually copied.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const int copied = GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<size_t>(std::max(copied, 0)));
  return text;
}

LRESULT CALLBACK ReadOnlyPaneProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                                  DWORD_PTR) {
  // The edit control's own answer is taken first and only the bits claiming these keys are
  // cleared, so it keeps its other codes.
  LRESULT result = DefSubclassProc(window, message, wparam, lparam);
  // A read-only pane has nothing to do with Tab, Enter or Escape: they move on in the window.
  if (message == WM_GETDLGCODE) result &= ~(DLGC_WANTALLKEYS | DLGC_WANTTAB | DLGC_WANTMESSAGE);
  return result;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

struct Win32Toolkit::Control {
  // The shell's number for the control; its window id is kIdBase plus this number.
  int number = 0;
  Kind kind = Kind::kLabel;
  Rect rect;
  HWND hwnd = nullptr;
  // 1-based index into images_ of the original bitmap; 0 means none, which PlaceAll tests before
  // rescaling.
  int image = 0;
  HBITMAP shown_image = nullptr;  // the image at the window's density, owned
  int group = 0;                  // options: their group
  int64_t minimum = 0;            // progress bar and slider
  int64_t maximum = 0;
  int64_t value = 0;
  // Set only for a folder tree or a file list; OnNotify, the text accessors and WaitEvent test
  // these pointers rather than the kind.
  std::unique_ptr<win32::FolderTree> tree;
  std::unique_ptr<win32::FileList> list;

  Control() = default;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;
  ~Control() {
    // The tree and list wrappers hold the control's HWND, so they go before DestroyWindow and
    // never outlive the window they talk to.
    tree.reset();
    list.reset();
    if (hwnd != nullptr) DestroyWindow(hwnd);
    if (shown_image != nullptr) DeleteObject(shown_image);
  }
};

// COM is started on the constructing thread, where the taskbar indicator, the accessibility
// service and the shell calls of the tree and list use it.
Win32Toolkit::Win32Toolkit(Win32ToolkitOptions options)
    : instance_(GetModuleHandleW(nullptr)),
      choosers_(std::move(options.choose_file), std::move(options.choose_folder)),
      taskbar_(std::make_unique<win32::TaskbarIndicator>()) {
  // Registers the common control classes that Install later creates by name, among them tree view,
  // list view, trackbar and progress bar.
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_TREEVIEW_CLASSES |
                                                     ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES |
                                                     ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  StartCom();
  // The tones and delays rely on a 1 ms timer.
  timer_resolution_ = timeBeginPeriod(1) == TIMERR_NOERROR;
}

// Controls go first, while window_ still exists as their parent and before the font they use is
// deleted; COM is uninitialised last, after the taskbar indicator and accessibility_ have released
// their objects.
Win32Toolkit::~Win32Toolkit() {
  controls_.clear();
  for (auto& [number, menu] : menus_) DestroyMenu(menu);
  for (HBITMAP image : images_) DeleteObject(image);
  if (font_ != nullptr) DeleteObject(font_);
  taskbar_.reset();
  Release(accessibility_);
  if (window_ != nullptr) DestroyWindow(window_);
  if (timer_resolution_) timeEndPeriod(1);
  if (com_started_) CoUninitialize();
}

void Win32Toolkit::StartCom() {
  // S_FALSE, COM already started on this thread, also counts as success and is balanced by
  // CoUninitialize in the destructor; a different threading mode on the thread leaves com_started_
  // false.
  const HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  com_started_ = SUCCEEDED(result);
  // On failure accessibility_ stays null and ApplyAccessibleName sets no names.
  CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                   reinterpret_cast<void**>(&accessibility_));
}

// ---------------------------------------------------------------------------------------------
// The window.

void Win32Toolkit::OpenMainWindow(int width, int height, std::string_view title) {
  // Creates the window at the unscaled size, learns its monitor's density, chooses dpi_ from it,
  // then sizes and places the window for that density.
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = &Win32Toolkit::WindowProc;
  window_class.hInstance = instance_;
  window_class.hIcon = static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(kIconResource),
                                                     IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                                     GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
  window_class.hIconSm = static_cast<HICON>(
      LoadImageW(instance_, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON,
                 GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // A system colour index plus one, cast to a brush, is how a window class names a system colour;
  // here the dialog face colour.
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  window_class.lpszClassName = kWindowClass;
  RegisterClassExW(&window_class);  // fails harmlessly when a previous toolkit registered it

  // window_units_ keeps the inner size in 96-DPI units; FitToMonitor and OuterRect scale from it.
  window_units_ = {0, 0, width, height};
  constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  window_ = CreateWindowExW(0, kWindowClass, Widen(title).c_str(), kStyle, CW_USEDEFAULT,
                            CW_USEDEFAULT, width, height, nullptr, nullptr, instance_, this);
  if (window_ == nullptr) return;
  monitor_dpi_ = GetDpiForWindow(window_);
  // GetDpiForWindow answers 0 for an invalid window; 96 is the unscaled density.
  if (monitor_dpi_ == 0) monitor_dpi_ = 96;
  HMONITOR monitor_handle = MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY);
  // dpi_ must be chosen before ApplyFont and OuterRect, which both scale by it.
  FitToMonitor(monitor_handle);
  font_height_ = kFontHeight;
  ApplyFont();

  // The inner area has the scaled size exactly; the whole window is placed in the work area of
  // its monitor.
  const RECT outer = OuterRect();
  MONITORINFO monitor{sizeof monitor, {}, {}, 0};
  GetMonitorInfoW(monitor_handle, &monitor);
  const RECT& area = monitor.rcWork;
  const Rect place =
      PlaceWindow({area.left, area.top, area.right - area.left, area.bottom - area.top},
                  outer.right - outer.left, outer.bottom - outer.top);
  SetWindowPos(window_, nullptr, place.x, place.y, place.width, place.height,
               SWP_NOZORDER | SWP_NOACTIVATE);
  // Files dropped from Explorer then arrive as WM_DROPFILES, which OnDrop handles.
  DragAcceptFiles(window_, TRUE);
}

void Win32Toolkit::AddWindowIcon(std::span<const std::uint8_t>) {
  // The window's icon comes from the program's resources, where Explorer, the taskbar and the
  // Start menu find it too: see OpenMainWindow.
}

// Returns a 1-based image number, or 0 when ReadBitmap24 rejects the data or the bitmap cannot be
// made.
int Win32Toolkit::DecodeBitmap(std::span<const std::uint8_t> bmp) {
  // A BMP file: a 14-byte file header, then the bitmap's own header, and its rows where
  // ReadBitmap24 finds them.
  constexpr size_t kFileHeader = 14;
  const std::optional<Bitmap24> layout = ReadBitmap24(bmp);
  if (!layout) return 0;
  BITMAPINFOHEADER header{};
  // Copied out with memcpy because the bytes after the 14-byte file header need not be aligned for
  // a BITMAPINFOHEADER.
  std::memcpy(&header, bmp.data() + kFileHeader, sizeof header);
  BITMAPINFO info{};
  info.bmiHeader = header;
  // biSize is forced to the basic header size, so the header is read as the plain variant, and
  // biSizeImage 0 lets the system compute the image size.
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biSizeImage = 0;
  void* bits = nullptr;
  HBITMAP image = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (image == nullptr) return 0;
  // The DIB section takes the file's width, height and depth, so the rows ReadBitmap24 located
  // copy straight into its bits.
  std::memcpy(bits, bmp.data() + layout->pixels_offset, static_cast<size_t>(layout->pixels_size));
  images_.push_back(image);
  // The number is the new count, so the first image is 1 and 0 stays free to mean no image.
  return static_cast<int>(images_.size());
}

// Chooses dpi_, the density the window is drawn at, from the monitor's density, its work area, the
// window's units and its frame; without a usable monitor dpi_ is the monitor's density.
void Win32Toolkit::FitToMonitor(HMONITOR monitor) {
  MONITORINFO info{sizeof info, {}, {}, 0};
  if (monitor == nullptr || !GetMonitorInfoW(monitor, &info)) {
    dpi_ = monitor_dpi_;
    return;
  }
  RECT frame{0, 0, 0, 0};
  // The frame is measured at the monitor's density, since the system draws the frame for the
  // monitor, not at dpi_.
  AdjustWindowRectExForDpi(&frame, static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_STYLE)), FALSE,
                           0, monitor_dpi_);
  const RECT& area = info.rcWork;
  dpi_ = static_cast<UINT>(
      FittingDensity({area.left, area.top, area.right - area.left, area.bottom - area.top},
                     window_units_.width, window_units_.height, frame.right - frame.left,
                     frame.bottom - frame.top, static_cast<int>(monitor_dpi_)));
}

RECT Win32Toolkit::OuterRect() const {
  // The inner area at dpi_ grown by the frame at monitor_dpi_: AdjustWindowRectExForDpi on an
  // empty rectangle yields negative left and top and positive right and bottom extents. For
  // 400x300 units at 144 DPI the inner area is 600x450 plus the frame.
  RECT outer = Scale(window_units_);
  RECT frame{0, 0, 0, 0};
  AdjustWindowRectExForDpi(&frame, static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_STYLE)), FALSE,
                           0, monitor_dpi_);
  outer.left += frame.left;
  outer.top += frame.top;
  outer.right += frame.right;
  outer.bottom += frame.bottom;
  return outer;
}

RECT Win32Toolkit::Scale(Rect rect) const {
  const int dpi = static_cast<int>(dpi_);
  // MulDiv rounds to nearest: at 120 DPI, 10 units are 12.5 and become 13; the width is scaled on
  // its own, so equal widths stay equal wherever they start.
  const int left = MulDiv(rect.x, dpi, 96);
  const int top = MulDiv(rect.y, dpi, 96);
  return RECT{left, top, left + MulDiv(rect.width, dpi, 96), top + MulDiv(rect.height, dpi, 96)};
}

void Win32Toolkit::ApplyFont() {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  LOGFONTW font{};
  // The system's message font at dpi_ gives face and style; its height is replaced just below.
  if (SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi_)) {
    font = metrics.lfMessageFont;
  } else {
    wcscpy(font.lfFaceName, L"Segoe UI");
  }
  // A negative lfHeight asks for that character height without internal leading: 12 units at 144
  // DPI give -18.
  font.lfHeight = -MulDiv(font_height_, static_cast<int>(dpi_), 96);
  font.lfWidth = 0;
  HFONT old = font_;
  font_ = CreateFontIndirectW(&font);
  SendMessageW(window_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  for (auto& [number, control] : controls_) {
    // TRUE redraws each control with the new font at once.
    SendMessageW(control->hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
  }
  // The old font is deleted only after the window and every control hold the new one, so none is
  // left with a deleted font.
  if (old != nullptr) DeleteObject(old);
}

// Shrinks the shared font one pixel at a time until the control's caption fits its scaled width
// less a margin, stopping at kSmallestFontHeight. The font is shared, so one long caption shrinks
// every control's text, and FitFont never grows it back.
void Win32Toolkit::FitFont(const Control& control) {
  int margin = 0;
  switch (control.kind) {
    case Kind::kLabel:
      break;
    case Kind::kButton:
      margin = 8;
      break;
    case Kind::kOption:
      // An option's caption starts after its check mark plus a gap of 6 units; a button leaves 8
      // pixels for its edges.
      margin = GetSystemMetricsForDpi(SM_CXMENUCHECK, dpi_) + MulDiv(6, static_cast<int>(dpi_), 96);
      break;
    default:
      // Other kinds have no caption that must fit.
      return;
  }
  const std::wstring text = WindowText(control.hwnd);
  if (text.empty()) return;
  const RECT place = Scale(control.rect);
  const int room = place.right - place.left - margin;
  HDC dc = GetDC(control.hwnd);
  for (;;) {
    // The font is selected anew each pass because ApplyFont replaces font_ inside the loop.
    HGDIOBJ old = SelectObject(dc, font_);
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    // With room 100 and a caption 110 wide at height 12, the height drops to 11, 10 and so on
    // until the caption fits or the height reaches 9.
    if (size.cx <= room || font_height_ <= kSmallestFontHeight) break;
    --font_height_;
    ApplyFont();
  }
  ReleaseDC(control.hwnd, dc);
}

// After a density change, moves and sizes every control to its rectangle at the new dpi_ and gives
// image controls a freshly scaled bitmap.
void Win32Toolkit::PlaceAll() {
  for (auto& [number, control] : controls_) {
    const RECT place = Scale(control->rect);
    SetWindowPos(control->hwnd, nullptr, place.left, place.top, place.right - place.left,
                 place.bottom - place.top, SWP_NOZORDER | SWP_NOACTIVATE);
    if (control->image > 0) {
      HBITMAP image = ScaledImage(control->image);
      const UINT message = control->kind == Kind::kImage ? STM_SETIMAGE : BM_SETIMAGE;
      SendMessageW(control->hwnd, message, IMAGE_BITMAP, reinterpret_cast<LPARAM>(image));
      // The old scaled bitmap is deleted only after the control has been handed the new one.
      if (control->shown_image != nullptr) DeleteObject(control->shown_image);
      control->shown_image = image;
      // Set again after the image, which may have resized the control (see CreateImage).
      SetWindowPos(control->hwnd, nullptr, place.left, place.top, place.right - place.left,
                   place.bottom - place.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
}

void Win32Toolkit::OnDpiChanged(UINT dpi, const RECT* suggested) {
  // The new density comes from the message; 0 falls back to 96.
  monitor_dpi_ = dpi == 0 ? 96 : dpi;
  // The suggested rectangle locates the monitor the window is moving to.
  FitToMonitor(MonitorFromRect(suggested, MONITOR_DEFAULTTONEAREST));
  const RECT outer = OuterRect();
  // The window keeps the suggested position but takes its own size from OuterRect at the new
  // density, not the suggested size.
  SetWindowPos(window_, nullptr, suggested->left, suggested->top, outer.right - outer.left,
               outer.bottom - outer.top, SWP_NOZORDER | SWP_NOACTIVATE);
  ApplyFont();
  PlaceAll();
  InvalidateRect(window_, nullptr, TRUE);
}

// WM_NCCREATE is the first message carrying lpCreateParams; messages sent before it, such as
// WM_GETMINMAXINFO, find no toolkit and go to DefWindowProcW.
LRESULT CALLBACK Win32Toolkit::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    auto* toolkit = static_cast<Win32Toolkit*>(create->lpCreateParams);
    // Set here, before CreateWindowExW returns, because Handle passes window_ to DefWindowProcW
    // for the messages sent during creation.
    toolkit->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(toolkit));
  }
  auto* toolkit = reinterpret_cast<Win32Toolkit*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (toolkit == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  return toolkit->Handle(message, wparam, lparam);
}

// Turns window messages into queued events or layout changes; whatever it does not consume goes to
// DefWindowProcW.
LRESULT Win32Toolkit::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CLOSE:
      // Closing is the shell's decision: the request is queued and the window stays until then.
      events_.Push({EventType::kClose, -1, {}});
      return 0;
    case WM_COMMAND:
      // lparam is 0 for menu and accelerator commands; only control notifications carry the child
      // window.
      if (lparam != 0) OnCommand(reinterpret_cast<HWND>(lparam), HIWORD(wparam));
      return 0;
    case WM_NOTIFY:
      return OnNotify(*reinterpret_cast<const NMHDR*>(lparam));
    case WM_HSCROLL:
      if (Control* slider = FindByWindow(reinterpret_cast<HWND>(lparam));
          slider != nullptr && slider->kind == Kind::kSlider) {
        const int64_t position = SendMessageW(slider->hwnd, TBM_GETPOS, 0, 0);
        // A slider sends WM_HSCROLL for each step of a drag and on release; an event is queued
        // only when the position differs from the one last recorded.
        if (position != slider->value) {
          slider->value = position;
          events_.Push({EventType::kControl, slider->number, ControlEvent::kContentChanged});
        }
      }
      return 0;
    case WM_CTLCOLORSTATIC: {
      // The message panes are read-only but show their text on the window colour.
      const Control* pane = FindByWindow(reinterpret_cast<HWND>(lparam));
      if (pane != nullptr && pane->kind == Kind::kLogPane) {
        HDC dc = reinterpret_cast<HDC>(wparam);
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(dc, GetSysColor(COLOR_WINDOW));
        // The returned brush paints the pane's background; a system colour brush is never deleted.
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
      }
      // Other static controls keep the default colours.
      break;
    }
    case WM_GETMINMAXINFO: {
      // The window has one size: the scaled inner size with its frame, also where the screen is
      // smaller.
      auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
      const RECT outer = OuterRect();
      limits->ptMaxTrackSize = {outer.right - outer.left, outer.bottom - outer.top};
      limits->ptMaxSize = limits->ptMaxTrackSize;
      return 0;
    }
    case WM_DROPFILES:
      OnDrop(reinterpret_cast<HDROP>(wparam));
      return 0;
    case WM_DPICHANGED:
      OnDpiChanged(HIWORD(wparam), reinterpret_cast<const RECT*>(lparam));
      return 0;
    case kDeferredEvent:
      // The control number and the event kind travel in wparam and lparam, as OnNotify posted
      // them.
      events_.Push(
          {EventType::kControl, static_cast<int>(wparam), static_cast<ControlEvent>(lparam)});
      return 0;
    default:
      // The indicator is gone while the window is destroyed at the end.
      if (taskbar_ != nullptr && taskbar_->Handle(message)) return 0;
      break;
  }
  return DefWindowProcW(window_, message, wparam, lparam);
}

void Win32Toolkit::OnCommand(HWND child, UINT code) {
  Control* control = FindByWindow(child);
  if (control == nullptr) return;
  switch (control->kind) {
    case Kind::kButton:
    case Kind::kImageButton:
      // BN_CLICKED also comes from Space, Enter and mnemonics, so those count as clicks too.
      if (code == BN_CLICKED)
        events_.Push({EventType::kControl, control->number, ControlEvent::kLeftClick});
      break;
    case Kind::kOption:
      if (code == BN_CLICKED) {
        // A BS_RADIOBUTTON does not check itself, so the click checks this option and clears its
        // group before the event is queued.
        SetControlState(control->number, 1);
        events_.Push({EventType::kControl, control->number, ControlEvent::kLeftClick});
      }
      break;
    case Kind::kEditField:
      // Writes made under Quiet, such as SetEditText, raise programmatic_, so only the user's
      // typing is reported.
      if (code == EN_CHANGE && programmatic_ == 0) {
        events_.Push({EventType::kControl, control->number, ControlEvent::kContentChanged});
      }
      break;
    default:
      break;
  }
}

LRESULT Win32Toolkit::OnNotify(const NMHDR& header) {
  Control* control = FindByWindow(header.hwndFrom);
  if (control == nullptr) return 0;
  // Only the control number travels with the posted message; the event itself is queued when
  // kDeferredEvent reaches Handle.
  const auto defer = [&](ControlEvent kind) {
    PostMessageW(window_, kDeferredEvent, static_cast<WPARAM>(control->number),
                 static_cast<LPARAM>(kind));
  };
  switch (header.code) {
    case NM_CLICK:
      defer(ControlEvent::kLeftClick);
      return 0;
    case NM_RCLICK:
      defer(ControlEvent::kRightClick);
      return 0;
    case NM_DBLCLK:
      defer(ControlEvent::kLeftDoubleClick);
      return 0;
    case NM_RDBLCLK:
      defer(ControlEvent::kRightDoubleClick);
      return 0;
    default:
      // Clicks stop here; every other code goes on to the tree- or list-specific handling below.
      break;
  }
  if (control->tree) {
    if (header.code == TVN_ITEMEXPANDINGW) {
      const auto& change = reinterpret_cast<const NMTREEVIEWW&>(header);
      // Fill builds a branch on its first opening and ignores later ones.
      if ((change.action & TVE_EXPAND) != 0) control->tree->Fill(change.itemNew.hItem);
    } else if (header.code == TVN_SELCHANGEDW && programmatic_ == 0) {
      const auto& change = reinterpret_cast<const NMTREEVIEWW&>(header);
      // Only mouse and keyboard changes count; a selection made in code, as FolderTree::Select
      // makes, arrives as TVC_UNKNOWN and is ignored.
      if (change.action == TVC_BYMOUSE || change.action == TVC_BYKEYBOARD) {
        auto handler = change_handlers_.find(control->number);
        if (handler != change_handlers_.end() && handler->second) {
          // The bound handler runs under Quiet, so controls it updates do not report changes of
          // their own; the tree's event is queued after it.
          Quiet quiet(programmatic_);
          handler->second();
        }
        events_.Push({EventType::kControl, control->number, ControlEvent::kContentChanged});
      }
    }
  } else if (control->list) {
    if (header.code == LVN_ITEMCHANGED && programmatic_ == 0) {
      const auto& change = reinterpret_cast<const NMLISTVIEW&>(header);
      // Only a line becoming selected counts: losing the selection, or focus and other state bits
      // changing, queues nothing.
      if ((change.uChanged & LVIF_STATE) != 0 && (change.uNewState & LVIS_SELECTED) != 0 &&
          (change.uOldState & LVIS_SELECTED) == 0) {
        events_.Push({EventType::kControl, control->number, ControlEvent::kContentChanged});
      }
    } else if (header.code == LVN_COLUMNCLICK) {
      const auto& click = reinterpret_cast<const NMLISTVIEW&>(header);
      // Sorting rebuilds the lines and re-selects the selected file; Quiet keeps that from being
      // reported as a choice.
      Quiet quiet(programmatic_);
      control->list->SortBy(click.iSubItem);
    }
  }
  return 0;
}

// Reads the first dropped path and queues a drop when AcceptsDrop allows the count and the kind of
// path.
void Win32Toolkit::OnDrop(HDROP drop) {
  // The shell hands a drop only files of the file system (local ones or on shares).
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  std::wstring path;
  bool regular = false;
  if (count >= 1) {
    // With a null buffer the call returns the name's length without its terminator; room for one
    // more is made and cut off after.
    const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
    path.assign(length + 1, L'\0');
    DragQueryFileW(drop, 0, path.data(), length + 1);
    path.resize(length);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // A missing path or a folder leaves `regular` false.
    regular = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  }
  if (AcceptsDrop(static_cast<int>(count), true, regular)) events_.PushDrop(ToU16(path));
  // The drop's memory is released whether or not the drop was accepted.
  DragFinish(drop);
}

// ---------------------------------------------------------------------------------------------
// Controls.

Win32Toolkit::Control* Win32Toolkit::Find(int number) {
  auto found = controls_.find(number);
  return found == controls_.end() ? nullptr : found->second.get();
}

const Win32Toolkit::Control* Win32Toolkit::Find(int number) const {
  auto found = controls_.find(number);
  return found == controls_.end() ? nullptr : found->second.get();
}

// A linear scan over all controls, run for every command and notification.
Win32Toolkit::Control* Win32Toolkit::FindByWindow(HWND child) {
  if (child == nullptr) return nullptr;
  for (auto& [number, control] : controls_) {
    if (control->hwnd == child) return control.get();
  }
  return nullptr;
}

HWND Win32Toolkit::control(int number) const {
  const Control* found = Find(number);
  return found == nullptr ? nullptr : found->hwnd;
}

// Creates or replaces the control with this number: the old window goes with its Control and the
// new one inherits the focus if the old had it. It then fits the font, applies any stored
// accessible name and re-stacks every control for Tab.
Win32Toolkit::Control& Win32Toolkit::Install(int number, Kind kind, Rect rect,
                                             const wchar_t* window_class, const std::wstring& text,
                                             DWORD style, DWORD extended_style) {
  bool had_focus = false;
  if (Control* old = Find(number)) had_focus = GetFocus() == old->hwnd;
  // Erasing destroys the old window before the new one is created, so two windows never carry the
  // same child id.
  controls_.erase(number);
  auto control = std::make_unique<Control>();
  control->number = number;
  control->kind = kind;
  control->rect = rect;
  // Every creation, option or not, goes to option_groups_, which answers with the group and
  // whether this option opens it.
  const OptionGroups::Membership membership = option_groups_.Created(kind == Kind::kOption);
  control->group = membership.group;
  // The first option of a group starts it in the dialog navigation: Tab reaches it, and the arrows
  // move between the options up to the next group.
  if (membership.first) style |= WS_GROUP | WS_TABSTOP;
  const RECT place = Scale(rect);
  {
    // Quiet covers the notifications the new control sends while it is created and given its font.
    Quiet quiet(programmatic_);
    control->hwnd = CreateWindowExW(
        extended_style, window_class, text.c_str(), WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | style,
        place.left, place.top, place.right - place.left, place.bottom - place.top, window_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kIdBase + number)), instance_, nullptr);
    SendMessageW(control->hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  }
  Control& installed = *control;
  // `installed` stays valid after the move: the map owns the Control through a unique_ptr, so its
  // address does not change.
  controls_[number] = std::move(control);
  FitFont(installed);
  ApplyAccessibleName(installed);
  // Re-stacking after each creation keeps the Tab order right in whatever order the shell creates
  // controls.
  OrderTabs();
  if (had_focus) SetFocus(installed.hwnd);
  return installed;
}

void Win32Toolkit::OrderTabs() {
  // Tab visits the windows in their stacking order, which is the tab order of the places (the
  // frames last, below everything they surround).
  const auto role = [](Kind kind) {
    switch (kind) {
      case Kind::kFrame:
        return TabRole::kFrame;
      case Kind::kLabel:
      case Kind::kImage:
      case Kind::kProgressBar:
        return TabRole::kDisplay;
      default:
        return TabRole::kFocusable;
    }
  };
  std::vector<TabStop> stops;
  for (const auto& [number, control] : controls_) {
    stops.push_back({number, control->rect, role(control->kind)});
  }
  // TabOrder sorts the stops; each window is then put just below the previous one, starting at the
  // top, so the stacking order equals the returned order.
  HWND after = HWND_TOP;
  for (int number : TabOrder(std::move(stops))) {
    const HWND hwnd = Find(number)->hwnd;
    SetWindowPos(hwnd, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    after = hwnd;
  }
}

void Win32Toolkit::ApplyAccessibleName(const Control& control) {
  const AccessibleTexts::Text* text = accessible_.Find(control.number);
  // Without a stored text, the accessibility service or a window there is nothing to set;
  // SetAccessibleName applies it again when the text arrives later.
  if (text == nullptr || accessibility_ == nullptr || control.hwnd == nullptr) return;
  accessibility_->SetHwndPropStr(control.hwnd, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                                 PROPID_ACC_NAME, Widen(text->name).c_str());
  if (!text->description.empty()) {
    accessibility_->SetHwndPropStr(control.hwnd, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                                   PROPID_ACC_DESCRIPTION, Widen(text->description).c_str());
  }
}

void Win32Toolkit::CreateLabel(int control, Rect rect, std::string_view text) {
  Install(control, Kind::kLabel, rect, WC_STATICW, Widen(text), SS_LEFT | SS_NOPREFIX);
}

void Win32Toolkit::CreateEditField(int control, Rect rect, std::string_view text, EditStyle style) {
  // WS_GROUP on each focusable control starts a new group, so the arrow keys that move between
  // options stop before it.
  DWORD flags = WS_TABSTOP | WS_GROUP | ES_AUTOHSCROLL;
  // Masked styles show a placeholder character in place of each typed one.
  if (style == EditStyle::kMasked || style == EditStyle::kMaskedReadOnly) flags |= ES_PASSWORD;
  if (style == EditStyle::kReadOnly || style == EditStyle::kMaskedReadOnly) flags |= ES_READONLY;
  Control& edit =
      Install(control, Kind::kEditField, rect, WC_EDITW, Widen(text), flags, WS_EX_CLIENTEDGE);
  // EM_SETLIMITTEXT caps what the user can type; text set in code is not cut by it.
  SendMessageW(edit.hwnd, EM_SETLIMITTEXT, kEditFieldMaxLength, 0);
}

void Win32Toolkit::CreateButton(int control, Rect rect, std::string_view text, ButtonStyle style) {
  DWORD flags = WS_TABSTOP | WS_GROUP;
  switch (style) {
    case ButtonStyle::kPlain:
      flags |= BS_PUSHBUTTON;
      break;
    case ButtonStyle::kToggle:
      // A push-like auto check box stays down after a click; SetControlState and GetControlState
      // reach its state through BM_SETCHECK and BM_GETCHECK.
      flags |= BS_AUTOCHECKBOX | BS_PUSHLIKE;
      break;
    case ButtonStyle::kLeftAligned:
      flags |= BS_PUSHBUTTON | BS_LEFT;
      break;
  }
  Install(control, Kind::kButton, rect, WC_BUTTONW, Widen(text), flags);
}

// Returns a new 24-bit bitmap of image number `image` stretched from 96 DPI to dpi_, owned by the
// caller, or null for a number outside 1 to images_.size().
HBITMAP Win32Toolkit::ScaledImage(int image) {
  if (image <= 0 || image > static_cast<int>(images_.size())) return nullptr;
  HBITMAP original = images_[static_cast<size_t>(image - 1)];
  BITMAP size{};
  GetObjectW(original, sizeof size, &size);
  // At 144 DPI a 32x32 image becomes 48x48.
  const int width = MulDiv(size.bmWidth, static_cast<int>(dpi_), 96);
  const int height = MulDiv(size.bmHeight, static_cast<int>(dpi_), 96);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP scaled = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (scaled == nullptr) return nullptr;
  HDC source = CreateCompatibleDC(nullptr);
  HDC target = CreateCompatibleDC(nullptr);
  HGDIOBJ old_source = SelectObject(source, original);
  HGDIOBJ old_target = SelectObject(target, scaled);
  // HALFTONE averages source pixels instead of dropping them, and needs the brush origin set after
  // the mode is chosen.
  SetStretchBltMode(target, HALFTONE);
  SetBrushOrgEx(target, 0, 0, nullptr);
  StretchBlt(target, 0, 0, width, height, source, 0, 0, size.bmWidth, size.bmHeight, SRCCOPY);
  // The original is selected out of its DC before the DCs are deleted, so it stays usable for the
  // next density change.
  SelectObject(source, old_source);
  SelectObject(target, old_target);
  DeleteDC(source);
  DeleteDC(target);
  return scaled;
}

void Win32Toolkit::CreateImageButton(int control, Rect rect, int image) {
  Control& button = Install(control, Kind::kImageButton, rect, WC_BUTTONW, L"",
                            WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON | BS_BITMAP);
  button.image = image;
  // The Control owns the scaled copy and deletes it on destruction or when PlaceAll replaces it;
  // images_ keeps the original.
  button.shown_image = ScaledImage(image);
  SendMessageW(button.hwnd, BM_SETIMAGE, IMAGE_BITMAP,
               reinterpret_cast<LPARAM>(button.shown_image));
}

void Win32Toolkit::CreateOption(int control, Rect rect, std::string_view text) {
  Install(control, Kind::kOption, rect, WC_BUTTONW, Widen(text), BS_RADIOBUTTON);
}

void Win32Toolkit::CreateFrame(int control, Rect rect, std::string_view text, FrameStyle style) {
  if (style == FrameStyle::kCaptioned) {
    Install(control, Kind::kFrame, rect, WC_BUTTONW, Widen(text), BS_GROUPBOX);
  } else {
    // Without a caption the frame is an empty static control with a sunken edge.
    Install(control, Kind::kFrame, rect, WC_STATICW, L"", SS_LEFT, WS_EX_STATICEDGE);
  }
}

void Win32Toolkit::CreateLogPane(int control, Rect rect) {
  Control& pane =
      Install(control, Kind::kLogPane, rect, WC_EDITW, L"",
              WS_TABSTOP | WS_GROUP | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL,
              WS_EX_CLIENTEDGE);
  SendMessageW(pane.hwnd, EM_SETLIMITTEXT, 0, 0);  // no limit but memory
  // ReadOnlyPaneProc takes Tab, Enter and Escape away from the pane so that dialog navigation gets
  // them.
  SetWindowSubclass(pane.hwnd, ReadOnlyPaneProc, 0, 0);
}

void Win32Toolkit::CreateProgressBar(int control, Rect rect, int64_t minimum, int64_t maximum) {
  Control& bar = Install(control, Kind::kProgressBar, rect, PROGRESS_CLASSW, L"", PBS_SMOOTH);
  bar.minimum = minimum;
  bar.maximum = maximum;
  // The bar starts at its minimum, through the same path as every later value.
  SetProgress(bar, minimum);
}

// The bar shows the value at once: the themed bar animates only a rise, so it is set just past the
// value and brought back, which it shows without an animation.
void Win32Toolkit::SetProgress(Control& bar, int64_t value) {
  bar.value = value;
  // ScaleProgress maps the 64-bit range onto the int range PBM_SETRANGE32 takes; bar.value keeps
  // the exact value, which GetControlState returns.
  const BarSteps steps = ScaleProgress(bar.minimum, bar.maximum, value);
  const int low = steps.minimum;
  const int high = steps.maximum;
  const int shown = steps.position;
  // The range is widened by one first so that shown + 1 is a legal position even when shown is the
  // maximum.
  SendMessageW(bar.hwnd, PBM_SETRANGE32, static_cast<WPARAM>(low), high + 1);
  SendMessageW(bar.hwnd, PBM_SETPOS, static_cast<WPARAM>(shown + 1), 0);
  SendMessageW(bar.hwnd, PBM_SETPOS, static_cast<WPARAM>(shown), 0);
  // The real range comes back last; the position, already inside it, is kept.
  SendMessageW(bar.hwnd, PBM_SETRANGE32, static_cast<WPARAM>(low), high);
}

void Win32Toolkit::CreateSlider(int control, Rect rect, int minimum, int maximum) {
  Control& slider = Install(control, Kind::kSlider, rect, TRACKBAR_CLASSW, L"",
                            WS_TABSTOP | WS_GROUP | TBS_HORZ | TBS_AUTOTICKS | TBS_BOTTOM);
  slider.minimum = minimum;
  slider.maximum = maximum;
  slider.value = minimum;
  // FALSE skips a redraw for each range change; the final TBM_SETPOS with TRUE repaints once.
  SendMessageW(slider.hwnd, TBM_SETRANGEMIN, FALSE, minimum);
  SendMessageW(slider.hwnd, TBM_SETRANGEMAX, FALSE, maximum);
  SendMessageW(slider.hwnd, TBM_SETTICFREQ, 1, 0);
  // Page Up and Page Down move an eighth of the range, at least 1: a range of 0 to 20 gives pages
  // of 2.
  SendMessageW(slider.hwnd, TBM_SETPAGESIZE, 0, std::max(1, (maximum - minimum) / 8));
  // The slider starts at minimum, as slider.value does, so WM_HSCROLL reports the first real move
  // as a change.
  SendMessageW(slider.hwnd, TBM_SETPOS, TRUE, minimum);
}

void Win32Toolkit::CreateImage(int control, Rect rect, int image) {
  Control& picture =
      Install(control, Kind::kImage, rect, WC_STATICW, L"", SS_BITMAP | SS_CENTERIMAGE);
  picture.image = image;
  picture.shown_image = ScaledImage(image);
  SendMessageW(picture.hwnd, STM_SETIMAGE, IMAGE_BITMAP,
               reinterpret_cast<LPARAM>(picture.shown_image));
  // Setting a bitmap sizes the control to it; the control keeps its own place.
  const RECT place = Scale(rect);
  SetWindowPos(picture.hwnd, nullptr, place.left, place.top, place.right - place.left,
               place.bottom - place.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Toolkit::CreateFolderTree(int control, Rect rect, std::string_view start_path) {
  Control& tree = Install(
      control, Kind::kFolderTree, rect, WC_TREEVIEWW, L"",
      WS_TABSTOP | WS_GROUP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS,
      WS_EX_CLIENTEDGE);
  // Listing the drives and opening the start path select items in code; Quiet keeps those
  // notifications from being reported.
  Quiet quiet(programmatic_);
  tree.tree = std::make_unique<win32::FolderTree>(tree.hwnd);
  // An empty start path leaves the tree with nothing selected.
  if (!start_path.empty()) tree.tree->Select(Widen(start_path));
}

void Win32Toolkit::CreateFileList(int control, Rect rect, std::string_view location) {
  Control& list = Install(
      control, Kind::kFileList, rect, WC_LISTVIEWW, L"",
      WS_TABSTOP | WS_GROUP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_SHAREIMAGELISTS,
      WS_EX_CLIENTEDGE);
  Quiet quiet(programmatic_);
  list.list = std::make_unique<win32::FileList>(list.hwnd);
  // The location text is read by ReadListLocation, the same reader SetControlText16 uses for a
  // list.
  list.list->SetLocation(ReadListLocation(location));
}

void Win32Toolkit::SetColumnWidth(int control, int column, int width) {
  if (Control* list = Find(control); list != nullptr && list->list) {
    // The width is given in 96-DPI units and scaled to dpi_ here.
    ListView_SetColumnWidth(list->hwnd, column, MulDiv(width, static_cast<int>(dpi_), 96));
  }
}

// ---------------------------------------------------------------------------------------------
// Texts and states.

std::u16string Win32Toolkit::GetControlText16(int number) {
  const Control* control = Find(number);
  if (control == nullptr) return {};
  // A tree's or a list's text is its folder, not its window text: the selected folder or the
  // listed one.
  if (control->tree) return ToU16(control->tree->Folder());
  if (control->list) return ToU16(control->list->Folder());
  return ToU16(WindowText(control->hwnd));
}

std::string Win32Toolkit::GetControlText(int number) {
  // Goes through UTF-16 and then the program's converter to UTF-8.
  return Narrow(FromU16(GetControlText16(number)));
}

void Win32Toolkit::SetEditText(HWND edit, const std::wstring& text) {
  // The EN_CHANGE this write triggers is not reported, because programmatic_ is raised while it
  // runs.
  Quiet quiet(programmatic_);
  SetWindowTextW(edit, text.c_str());
}

void Win32Toolkit::SetControlText16(int number, std::u16string_view text16) {
  Control* control = Find(number);
  if (control == nullptr) return;
  const std::wstring text = FromU16(text16);
  Quiet quiet(programmatic_);
  if (control->tree) {
    // For a tree the text is a path to open and select, for a list a location string, and for
    // anything else the window text.
    control->tree->Select(text);
  } else if (control->list) {
    control->list->SetLocation(ReadListLocation(Narrow(text)));
  } else {
    SetEditText(control->hwnd, text);
  }
}

void Win32Toolkit::SetControlText(int number, std::string_view text) {
  SetControlText16(number, ToU16(Widen(text)));
}

// A file list's state is its selected line, -1 with none; a progress bar's is the value last set,
// not the scaled position; kinds without a state give 0.
int64_t Win32Toolkit::GetControlState(int number) {
  const Control* control = Find(number);
  if (control == nullptr) return 0;
  switch (control->kind) {
    case Kind::kButton:
    case Kind::kOption:
      return SendMessageW(control->hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
    case Kind::kSlider:
      return SendMessageW(control->hwnd, TBM_GETPOS, 0, 0);
    case Kind::kProgressBar:
      return control->value;
    case Kind::kFileList:
      return control->list->SelectedLine();
    default:
      return 0;
  }
}

void Win32Toolkit::SetControlState(int number, int64_t state) {
  Control* control = Find(number);
  if (control == nullptr) return;
  switch (control->kind) {
    case Kind::kButton:
      // Only toggle buttons, whose type is BS_AUTOCHECKBOX, have a check state; plain buttons
      // ignore the call.
      if ((GetWindowLongPtrW(control->hwnd, GWL_STYLE) & BS_TYPEMASK) == BS_AUTOCHECKBOX) {
        SendMessageW(control->hwnd, BM_SETCHECK, state == 1 ? BST_CHECKED : BST_UNCHECKED, 0);
      }
      break;
    case Kind::kOption:
      // Checking one option clears the others of its group.
      for (auto& [other_number, other] : controls_) {
        if (other->kind == Kind::kOption && other->group == control->group) {
          // State 1 checks this option and unchecks the rest of its group; any other state
          // unchecks only this option and leaves the others as they are.
          const bool checked = other.get() == control ? state == 1 : false;
          if (other.get() == control || state == 1) {
            SendMessageW(other->hwnd, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
          }
        }
      }
      break;
    case Kind::kProgressBar:
      SetProgress(*control, state);
      break;
    case Kind::kSlider:
      // The value is clamped to the slider's range: 15 on a 0 to 10 slider stores and shows 10.
      control->value = std::clamp(state, control->minimum, control->maximum);
      SendMessageW(control->hwnd, TBM_SETPOS, TRUE, static_cast<LPARAM>(control->value));
      break;
    default:
      break;
  }
}

void Win32Toolkit::HideControl(int number, bool hide) {
  // SW_SHOWNA shows the control without activating it.
  if (Control* control = Find(number)) ShowWindow(control->hwnd, hide ? SW_HIDE : SW_SHOWNA);
}

void Win32Toolkit::FocusField(int number) {
  Control* field = Find(number);
  if (field == nullptr) return;
  SetFocus(field->hwnd);
  // Selects all the text, 0 to -1, so typing replaces it.
  SendMessageW(field->hwnd, EM_SETSEL, 0, -1);
}

void Win32Toolkit::AppendLine(int number, std::string_view text) {
  Control* pane = Find(number);
  if (pane == nullptr || pane->kind != Kind::kLogPane) return;
  const int length = GetWindowTextLengthW(pane->hwnd);
  // Lines are joined with CRLF, which a multiline edit control needs for a line break; the first
  // line goes in without one.
  std::wstring line = length == 0 ? Widen(text) : L"\r\n" + Widen(text);
  Quiet quiet(programmatic_);
  // Moving the selection to the end makes the replacement an append, whatever the user had
  // selected.
  SendMessageW(pane->hwnd, EM_SETSEL, static_cast<WPARAM>(length), length);
  SendMessageW(pane->hwnd, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(line.c_str()));
  SendMessageW(pane->hwnd, EM_SCROLLCARET, 0, 0);
}

void Win32Toolkit::ClearSelection(int number) {
  // A start of -1 removes the selection and leaves the caret where it is.
  if (Control* pane = Find(number)) SendMessageW(pane->hwnd, EM_SETSEL, static_cast<WPARAM>(-1), 0);
}

std::string Win32Toolkit::GetListItemText(int number, int item) {
  const Control* control = Find(number);
  if (control == nullptr || !control->list) return {};
  // Line -1 gives the title of the name column (see FileList::LineName).
  return Narrow(control->list->LineName(item));
}

void Win32Toolkit::SetAccessibleName(int number, std::string_view name,
                                     std::string_view description) {
  accessible_.Set(number, name, description);
  // Stored first, so a control created later gets the name in Install; an existing one gets it
  // now.
  if (const Control* control = Find(number)) ApplyAccessibleName(*control);
}

std::wstring Win32Toolkit::AccessibleName(int number) const {
  const AccessibleTexts::Text* text = accessible_.Find(number);
  return text == nullptr ? std::wstring() : Widen(text->name);
}

std::wstring Win32Toolkit::AccessibleDescription(int number) const {
  const AccessibleTexts::Text* text = accessible_.Find(number);
  return text == nullptr ? std::wstring() : Widen(text->description);
}

// ---------------------------------------------------------------------------------------------
// Events.

bool Win32Toolkit::Dispatch(const MSG& message) {
  // Returns false only on WM_QUIT, which the callers turn into a close event.
  if (message.message == WM_QUIT) return false;
  // Escape is tracked here, before IsDialogMessageW may take the key for its own navigation.
  if (message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE) escape_.Pressed();
  if (message.message == WM_KEYUP && message.wParam == VK_ESCAPE) escape_.Released();
  // Alt+F4 closes the window from whichever control has the keyboard (the tree and the list keep
  // it to themselves otherwise).
  if (message.message == WM_SYSKEYDOWN && message.wParam == VK_F4 && window_ != nullptr &&
      IsChild(window_, message.hwnd)) {
    // Posted as SC_CLOSE, which the default handling turns into WM_CLOSE, and Handle then queues a
    // close event.
    PostMessageW(window_, WM_SYSCOMMAND, SC_CLOSE, 0);
    return true;
  }
  // Tab, the arrows between options and the mnemonics, as in a dialog box.
  if (window_ != nullptr && IsDialogMessageW(window_, const_cast<MSG*>(&message))) return true;
  TranslateMessage(&message);
  DispatchMessageW(&message);
  return true;
}

// Blocks until an event is queued, pumping messages and re-reading any watched folder that
// changes, then returns the oldest event.
EventType Win32Toolkit::WaitEvent() {
  if (window_ != nullptr && !IsWindowVisible(window_)) {
    // The window is first shown here, once the shell has created its controls and waits for input.
    ShowWindow(window_, SW_SHOWNORMAL);
    UpdateWindow(window_);
  }
  MSG message{};
  while (events_.empty()) {
    // Waits for a message or for a change in a listed folder, which the list shows at once.
    std::vector<HANDLE> signals;
    std::vector<win32::FileList*> watched;
    for (auto& [number, control] : controls_) {
      if (control->list && control->list->ChangeSignal() != nullptr) {
        signals.push_back(control->list->ChangeSignal());
        watched.push_back(control->list.get());
      }
    }
    const auto count = static_cast<DWORD>(signals.size());
    // MWMO_INPUTAVAILABLE also wakes for input that is already queued but was seen by an earlier
    // peek, which a plain wait would sleep through.
    const DWORD woke = MsgWaitForMultipleObjectsEx(count, signals.data(), INFINITE, QS_ALLINPUT,
                                                   MWMO_INPUTAVAILABLE);
    // A folder's signal: woke - WAIT_OBJECT_0 indexes `watched`, which runs parallel to `signals`;
    // with two lists watched, WAIT_OBJECT_0 + 1 re-reads the second.
    if (woke < WAIT_OBJECT_0 + count) {
      // The list re-reads its folder and selects its line again on its own: no user action.
      Quiet quiet(programmatic_);
      watched[woke - WAIT_OBJECT_0]->Reread();
      continue;
    }
    if (woke == WAIT_FAILED) {
      // When the wait fails, a blocking GetMessageW keeps the loop from spinning; WM_QUIT (0) or
      // an error (-1) queues a close.
      const BOOL got = GetMessageW(&message, nullptr, 0, 0);
      if (got <= 0 || !Dispatch(message)) events_.Push({EventType::kClose, -1, {}});
      continue;
    }
    // Messages are handled until one of them queues an event; the rest stay for the next call.
    while (events_.empty() && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (!Dispatch(message)) events_.Push({EventType::kClose, -1, {}});
    }
  }
  // A job that this event starts looks only at Escape presses from now on.
  escape_.ForgetPresses();
  GetAsyncKeyState(VK_ESCAPE);
  return events_.Pop();
}

// Handles only the messages already waiting, then returns the oldest event; it neither watches
// folders nor forgets Escape presses.
EventType Win32Toolkit::PollEvent() {
  if (window_ != nullptr && !IsWindowVisible(window_)) ShowWindow(window_, SW_SHOWNORMAL);
  MSG message{};
  while (events_.empty() && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (!Dispatch(message)) events_.Push({EventType::kClose, -1, {}});
  }
  return events_.Pop();
}

void Win32Toolkit::BindChangeHandler(int control, std::function<void()> handler) {
  // Replaces any handler bound before; OnNotify runs it when the user changes the tree's
  // selection.
  change_handlers_[control] = std::move(handler);
}

// ---------------------------------------------------------------------------------------------
// Pop-up menu.

bool Win32Toolkit::CreatePopup(int menu) {
  // Asking again for an existing menu number succeeds and keeps its items.
  if (menus_.count(menu) != 0) return true;
  HMENU created = CreatePopupMenu();
  if (created == nullptr) return false;
  menus_[menu] = created;
  return true;
}

void Win32Toolkit::AddMenuItem(int menu, int item, std::string_view text) {
  auto found = menus_.find(menu);
  if (found == menus_.end()) return;
  // The item number is the command id that TrackPopupMenuEx returns and GetMenuStringW looks up.
  AppendMenuW(found->second, MF_STRING, static_cast<UINT_PTR>(item), Widen(text).c_str());
}

void Win32Toolkit::ShowPopup(int menu) {
  auto found = menus_.find(menu);
  if (found == menus_.end() || window_ == nullptr) return;
  POINT at{};
  GetCursorPos(&at);
  // The menu opens one pixel up and left of the pointer.
  const int chosen = static_cast<int>(TrackPopupMenuEx(
      found->second, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_LEFTALIGN | TPM_TOPALIGN, at.x - 1,
      at.y - 1, window_, nullptr));
  if (chosen != 0) events_.Push({EventType::kMenu, chosen, {}});
}

std::wstring Win32Toolkit::MenuItemText(int menu, int item) const {
  auto found = menus_.find(menu);
  if (found == menus_.end()) return {};
  wchar_t text[256] = {};
  // MF_BYCOMMAND finds the item by its number; a missing item or an empty text gives an empty
  // string.
  if (GetMenuStringW(found->second, static_cast<UINT>(item), text, 256, MF_BYCOMMAND) <= 0) {
    return {};
  }
  return text;
}

void Win32Toolkit::ChooseMenuItem(int menu, int item) {
  // Acts as if the item were chosen from the menu, but only when it exists with a text.
  if (!MenuItemText(menu, item).empty()) events_.Push({EventType::kMenu, item, {}});
}

// ---------------------------------------------------------------------------------------------
// Choosers.

std::string Win32Toolkit::ChooseFile(std::string_view title, std::string_view start_folder,
                                     std::string_view pattern) {
  return choosers_.ChooseFile(window_, title, start_folder, pattern);
}

std::string Win32Toolkit::ChooseFolder(std::string_view title, std::string_view start_folder) {
  return choosers_.ChooseFolder(window_, title, start_folder);
}

std::string Win32Toolkit::HomeFolder() {
  return "C:\\";
}

// ---------------------------------------------------------------------------------------------
// Clipboard, keyboard, time, tones.

std::u16string Win32Toolkit::ClipboardText() {
  // Another program may hold the clipboard for a moment.
  bool open = false;
  // Up to 10 tries 10 ms apart, about 100 ms in all, before giving up with an empty text.
  for (int attempt = 0; attempt < 10 && !(open = OpenClipboard(window_)); ++attempt) Sleep(10);
  if (!open) return {};
  std::wstring text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
      const size_t limit = GlobalSize(data) / sizeof(wchar_t);
      // wcsnlen bounded by the block's size stops at the terminator and never reads past a block
      // that lacks one.
      text.assign(chars, wcsnlen(chars, limit));
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return ToU16(text);
}

void Win32Toolkit::SnapshotKeyboard() {
  // The key is down now for the program only while it has the keyboard; presses in the window
  // since the last snapshot count too (see EscapeState).
  bool ours = false;
  if (HWND foreground = GetForegroundWindow()) {
    DWORD process = 0;
    GetWindowThreadProcessId(foreground, &process);
    // The key state is system-wide, so it counts only while a window of this process is in the
    // foreground.
    ours = process == GetCurrentProcessId();
  }
  // 0x8000 is the bit of GetAsyncKeyState that means the key is down now.
  escape_.Snapshot(ours && (GetAsyncKeyState(VK_ESCAPE) & 0x8000) != 0);
}

bool Win32Toolkit::KeyDown(Key key) {
  // Only Escape is tracked; every other key reads as up.
  return key == Key::kEscape && escape_.down();
}

bool Win32Toolkit::KeyPressedSinceSnapshot(Key key) {
  return key == Key::kEscape && escape_.pressed();
}

int64_t Win32Toolkit::Milliseconds() {
  return corvane::Milliseconds();
}

void Win32Toolkit::DelayMs(int ms) {
  // Zero or negative delays return at once instead of yielding through Sleep(0).
  if (ms > 0) Sleep(static_cast<DWORD>(ms));
}

void Win32Toolkit::Beep(int frequency_hz, int duration_ms) {
  // The tone plays synchronously (see TonePlayer), so no events are handled until it ends.
  tones_.Play(frequency_hz, duration_ms);
}

// ---------------------------------------------------------------------------------------------
// Taskbar progress.

void Win32Toolkit::TaskbarCreate() {
  // Needs the window: with window_ still null, Start does nothing.
  taskbar_->Start(window_);
}

void Win32Toolkit::TaskbarSetState(TaskbarState state) {
  taskbar_->SetState(state);
}

void Win32Toolkit::TaskbarSetValue(int64_t percent) {
  taskbar_->SetValue(percent);
}

}  // namespace corvane
