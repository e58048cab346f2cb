#pragma once
// The window toolkit on Qt 6 Widgets. Controls are plain Qt widgets on one fixed-size window;
// user actions on them are turned into queued events that the shell fetches with WaitEvent or
// PollEvent, so all handling stays on the window's thread. Needs a QApplication.

#include <QEventLoop>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/qt/choosers.h"
#include "app/toolkit.h"
#include "app/toolkit_state.h"

class QApplication;
class QButtonGroup;
class QCoreApplication;
class QLocale;
class QMenu;
class QTranslator;

namespace corvane {

class DropWatcher;
class EscapeWatcher;
class TaskbarIndicator;
class TonePlayer;

// The name under which the desktop knows the program: its desktop entry is
// org.corvane.Corvane.desktop (packaging/), and the window and the taskbar progress refer to it.
inline constexpr char kDesktopId[] = "org.corvane.Corvane";

// Sets up the application as the window expects it: the Fusion style, the names under which the
// desktop knows it, Qt's own words in the user's language (QLocale()).
void PrepareApplication(QApplication& app);
// Installs Qt's own translations for `locale`: the file list's column titles, the choosers' words.
// The window's own texts are bilingual and do not change. Returns the installed translator, owned
// by `app`, or nullptr when Qt has no translation for that language (English needs none).
QTranslator* InstallQtTranslations(QCoreApplication& app, const QLocale& locale);
// The font of the window and its controls; every caption fits its control in it.
QFont WindowFont();

struct QtToolkitOptions {
  std::string sound_device = "default";  // ALSA device for Beep
  QString desktop_id = QString::fromLatin1(kDesktopId);
};

class QtToolkit final : public Toolkit {
 public:
  explicit QtToolkit(QtToolkitOptions options = {});
  ~QtToolkit() override;
  QtToolkit(const QtToolkit&) = delete;
  QtToolkit& operator=(const QtToolkit&) = delete;

  void OpenMainWindow(int width, int height, std::string_view title) override;
  void AddWindowIcon(std::span<const std::uint8_t> png) override;
  int DecodeBitmap(std::span<const std::uint8_t> bmp) override;

  void CreateLabel(int control, Rect rect, std::string_view text) override;
  void CreateEditField(int control, Rect rect, std::string_view text, EditStyle style) override;
  void CreateButton(int control, Rect rect, std::string_view text, ButtonStyle style) override;
  void CreateImageButton(int control, Rect rect, int image) override;
  void CreateOption(int control, Rect rect, std::string_view text) override;
  void CreateFrame(int control, Rect rect, std::string_view text, FrameStyle style) override;
  void CreateLogPane(int control, Rect rect) override;
  void CreateProgressBar(int control, Rect rect, int64_t minimum, int64_t maximum) override;
  void CreateSlider(int control, Rect rect, int minimum, int maximum) override;
  void CreateImage(int control, Rect rect, int image) override;
  void CreateFolderTree(int control, Rect rect, std::string_view start_path) override;
  void CreateFileList(int control, Rect rect, std::string_view location) override;
  void SetColumnWidth(int control, int column, int width) override;

  std::string GetControlText(int control) override;
  std::u16string GetControlText16(int control) override;
  void SetControlText(int control, std::string_view text) override;
  void SetControlText16(int control, std::u16string_view text) override;
  int64_t GetControlState(int control) override;
  void SetControlState(int control, int64_t state) override;
  void HideControl(int control, bool hide) override;
  void FocusField(int control) override;
  void AppendLine(int control, std::string_view text) override;
  void ClearSelection(int control) override;
  std::string GetListItemText(int control, int item) override;
  void SetAccessibleName(int control, std::string_view name, std::string_view description) override;

  EventType WaitEvent() override;
  EventType PollEvent() override;
  int EventControl() const override { return events_.current().control; }
  ControlEvent EventKind() const override { return events_.current().kind; }
  std::u16string DroppedPath() const override { return events_.dropped_path(); }
  void BindChangeHandler(int control, std::function<void()> handler) override;

  bool CreatePopup(int menu) override;
  void AddMenuItem(int menu, int item, std::string_view text) override;
  void ShowPopup(int menu) override;

  std::string ChooseFile(std::string_view title, std::string_view start_folder,
                         std::string_view pattern) override;
  std::string ChooseFolder(std::string_view title, std::string_view start_folder) override;
  std::string HomeFolder() override;

  std::u16string ClipboardText() override;

  void SnapshotKeyboard() override;
  bool KeyDown(Key key) override;
  bool KeyPressedSinceSnapshot(Key key) override;

  int64_t Milliseconds() override;
  void DelayMs(int ms) override;
  void Beep(int frequency_hz, int duration_ms) override;

  void TaskbarCreate() override;
  void TaskbarSetState(TaskbarState state) override;
  void TaskbarSetValue(int64_t percent) override;

  // For tests and screenshots: the window, a control by number (null when there is none), the
  // pop-up menu and the taskbar indicator.
  QWidget* window() const;
  // The density the window is laid out at, in pixels per inch of layout units: 96, or lower where
  // the window would not fit its screen's work area otherwise (FittingDensity).
  int density() const { return density_; }
  QWidget* control(int number) const;
  QMenu* popup(int menu) const;
  TaskbarIndicator* taskbar() const { return taskbar_.get(); }

 private:
  class Surface;

  // Queues an event and wakes WaitEvent.
  void Push(QueuedEvent event);
  void Wake();
  // Places a new widget under `control`, in the place of the one it replaces; `option` tells
  // whether it is an option, whose group is returned.
  OptionGroups::Membership Install(int control, QWidget* widget, Rect rect, bool option = false);
  // Chains the controls that take the keyboard focus in the order of their places.
  void OrderTabs();

  QtToolkitOptions options_;
  std::unique_ptr<Surface> window_;
  std::map<int, QPointer<QWidget>> controls_;
  // A place in layout units as pixels at the window's density.
  QRect Scaled(Rect rect) const;
  // An image drawn at the window's density.
  QPixmap ScaledImage(int image) const;
  // Chooses the density at which the window fits the work area with `frame` around it, and gives
  // the window its size and font at it.
  void FitWindow(QSize frame);

  int density_ = 96;
  Rect window_units_{};
  std::vector<QPixmap> images_;
  std::map<int, QMenu*> menus_;
  QIcon icon_;
  OptionGroups option_groups_;
  QButtonGroup* option_group_ = nullptr;  // the group of the last option created
  EventQueue events_;
  AccessibleTexts accessible_texts_;
  EscapeState escape_state_;
  QEventLoop wait_loop_;
  std::unique_ptr<EscapeWatcher> escape_;
  std::unique_ptr<DropWatcher> drops_;
  std::unique_ptr<TonePlayer> tones_;
  std::unique_ptr<TaskbarIndicator> taskbar_;
  Choosers choosers_;
};

}  // namespace corvane
