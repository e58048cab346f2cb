/*
 * Implements the shell's toolkit interface with Qt widgets. One top-level Surface holds every
 * control; each Create method builds a widget and hands it to Install, which places it by scaled
 * layout units, replaces any earlier control with the same number, applies stored accessible texts
 * and reorders the tab chain. User actions (clicks, edits, menu picks, file drops, close requests)
 * become queued events through Push, which also quits the nested loop that WaitEvent runs;
 * PollEvent instead runs Qt's pending work once. Units become pixels through density_, which
 * FitWindow sets when the window opens, so a control takes whatever density_ holds when it is
 * created.
 */
#include "app/qt/qt_toolkit.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTranslator>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <climits>
#include <thread>
#include <utility>

#include "app/qt/choosers.h"
#include "app/qt/folder_views.h"
#include "app/qt/path_text.h"
#include "app/qt/taskbar_indicator.h"
#include "app/qt/tone_player.h"
#include "app/window_rules.h"
#include "runtime/platform_clock.h"

namespace corvane {

namespace {

// For texts that are UTF-8 (titles, captions, menu items), unlike FromPath, which decodes
// file-system bytes the way QFile names files.
QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A push button whose caption sits at its left edge.
class LeftAlignedButton : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  // The style draws the button's frame with no caption, then the caption is drawn by hand at the
  // left of the contents area; a pressed or checked button shifts that area by the style's own
  // offsets, so the caption moves as a centred one would.
  void paintEvent(QPaintEvent*) override {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString caption = option.text;
    // Without clearing it, drawControl would draw the caption centred as well, and it would appear
    // twice.
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);
    QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    if (isDown() || isChecked()) {
      area.translate(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                     style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
    }
    painter.drawItemText(area, Qt::AlignLeft | Qt::AlignVCenter, palette(), isEnabled(), caption,
                         QPalette::ButtonText);
  }
};

// A progress bar whose range may exceed what an int holds (see ScaleProgress); a range with no
// room is shown as an empty bar, since Qt would show its endless busy animation for it.
class RangeBar : public QProgressBar {
 public:
  using QProgressBar::QProgressBar;

  // The stored value is applied again so that the int range Qt holds is recomputed for the new
  // limits.
  void SetRange64(int64_t minimum, int64_t maximum) {
    minimum_ = minimum;
    maximum_ = maximum;
    SetValue64(value_);
  }
  void SetValue64(int64_t value) {
    value_ = value;
    // ScaleProgress gives the int steps Qt can hold; the exact 64-bit value stays in value_, so
    // value64 returns it unscaled.
    const BarSteps steps = ScaleProgress(minimum_, maximum_, value);
    setRange(steps.minimum, steps.maximum);
    setValue(steps.position);
  }
  int64_t value64() const { return value_; }

 private:
  // These stand only until SetRange64; CreateProgressBar always sets the range and the value.
  int64_t minimum_ = 0;
  int64_t maximum_ = 100;
  int64_t value_ = 0;
};

}  // namespace

// Reports the Escape key's presses and releases anywhere in the application to the toolkit's
// Escape state; leaving the application counts as a release.
class EscapeWatcher : public QObject {
 public:
  explicit EscapeWatcher(EscapeState& state) : state_(state) {}

  // The filter only observes: every event is passed on to the base class, so Escape still reaches
  // the widget that has the focus.
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) state_.Pressed();
        break;
      case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Auto-repeat releases are skipped: they come while the key is still held, and counting
        // them would report it as up.
        if (key->key() == Qt::Key_Escape && !key->isAutoRepeat()) state_.Released();
        break;
      }
      // Once another application is active, Escape's real release goes there, so the state would
      // otherwise stay down.
      case QEvent::ApplicationDeactivate:
        state_.Released();
        break;
      default:
        break;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  EscapeState& state_;
};

// Takes file drags anywhere on the window, over its fields too (which would otherwise insert the
// dragged file's address as text): one local regular file is accepted, and its drop handed on;
// several files, a folder or any other address is refused while it is dragged. Dragged text is
// left to the fields.
class DropWatcher : public QObject {
 public:
  DropWatcher(const QWidget* window, std::function<void(const QString&)> on_drop)
      : window_(window), on_drop_(std::move(on_drop)) {}

  // Installed on the whole application, so it sees drags over every widget before that widget
  // does.
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) {
      return QObject::eventFilter(watched, event);
    }
    const auto* widget = qobject_cast<QWidget*>(watched);
    // A drag enter or move is a drop event too.
    auto* drop = static_cast<QDropEvent*>(event);
    // Widgets of other windows (the chooser dialogs) and drags that carry no addresses, such as
    // plain text, are left to Qt unchanged.
    if (widget == nullptr || widget->window() != window_ || drop->mimeData() == nullptr ||
        !drop->mimeData()->hasUrls()) {
      return QObject::eventFilter(watched, event);
    }
    const QString path = SingleLocalFile(*drop->mimeData());
    // Returning true with the event ignored refuses the drag and keeps the field under it from
    // taking the address as text.
    if (path.isEmpty()) {
      drop->ignore();
      return true;
    }
    // Accepted as a copy, so the source does not treat the file as moved.
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    // Enter and move only accept; the path is reported once, for the drop itself.
    if (type == QEvent::Drop) on_drop_(path);
    return true;
  }

 private:
  // The one local regular file (or link to one) that `data` names; "" for anything else.
  static QString SingleLocalFile(const QMimeData& data) {
    const QList<QUrl> urls = data.urls();
    // Only the first address is examined here; AcceptsDrop also gets the count, and the path is
    // returned only when it accepts all three facts.
    const bool local = !urls.isEmpty() && urls.front().isLocalFile();
    const QString path = local ? urls.front().toLocalFile() : QString();
    const bool regular = local && QFileInfo(path).isFile();
    return AcceptsDrop(static_cast<int>(urls.size()), local, regular) ? path : QString();
  }

  const QWidget* window_;
  std::function<void(const QString&)> on_drop_;
};

// The top-level window that every control is a child of.
class QtToolkit::Surface : public QWidget {
 public:
  explicit Surface(std::function<void()> on_close) : on_close_(std::move(on_close)) {}

 protected:
  // Closing is the shell's decision: the request is queued and the window stays until then.
  void closeEvent(QCloseEvent* event) override {
    // Ignoring the event keeps the window open; on_close_ queues the request for the shell to act
    // on.
    event->ignore();
    on_close_();
  }

 private:
  std::function<void()> on_close_;
};

// Called once, after the QApplication is built and before any window exists, so every widget gets
// the Fusion style and the window font.
void PrepareApplication(QApplication& app) {
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setApplicationName(QStringLiteral("Corvane"));
  QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopId));
  app.setFont(WindowFont());
  InstallQtTranslations(app, QLocale());
}

// Loads Qt's own translations for the locale from Qt's translation folder. On failure the
// unique_ptr deletes the translator and nullptr is returned; on success the application becomes
// its parent and owner.
QTranslator* InstallQtTranslations(QCoreApplication& app, const QLocale& locale) {
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      !QCoreApplication::installTranslator(translator.get())) {
    return nullptr;
  }
  translator->setParent(&app);
  return translator.release();
}

// The size is in layout units; FitWindow converts it to pixels with the current density.
QFont WindowFont() {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(10);
  return font;
}

// drops_ is given window_.get(), so it depends on window_ being initialised before it.
QtToolkit::QtToolkit(QtToolkitOptions options)
    : options_(std::move(options)),
      window_(std::make_unique<Surface>([this] {
        // A close from the title bar is queued with -1 as its control number, the same event
        // WaitEvent queues when the application is told to quit.
        Push({EventType::kClose, -1, {}});
      })),
      escape_(std::make_unique<EscapeWatcher>(escape_state_)),
      drops_(std::make_unique<DropWatcher>(window_.get(),
                                           [this](const QString& path) {
                                             // Drops are queued with their path as UTF-16, then
                                             // Wake lets a waiting WaitEvent return.
                                             events_.PushDrop(path.toStdU16String());
                                             Wake();
                                           })),
      tones_(std::make_unique<TonePlayer>(options_.sound_device)),
      taskbar_(std::make_unique<TaskbarIndicator>(options_.desktop_id)) {
  // Lets drags over parts of the window with no field of their own still deliver events for the
  // filter to judge.
  window_->setAcceptDrops(true);
  qApp->installEventFilter(escape_.get());
  qApp->installEventFilter(drops_.get());
}

// Filters come off first so no event reaches a watcher being destroyed; the window is then deleted
// before the other members, taking its child controls and their lambdas, which capture this, with
// it.
QtToolkit::~QtToolkit() {
  qApp->removeEventFilter(drops_.get());
  qApp->removeEventFilter(escape_.get());
  window_.reset();
}

void QtToolkit::OpenMainWindow(int width, int height, std::string_view title) {
  // Title bar, system menu, minimise and close buttons, but no maximise button: the size is fixed
  // by FitWindow anyway.
  window_->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint);
  window_->setWindowTitle(FromUtf8(title));
  // The requested size in layout units, kept so that FitWindow can scale it again once the real
  // frame is known.
  window_units_ = {0, 0, width, height};
  // Qt draws a unit as a logical pixel, which the display's scale already enlarges: the density
  // starts at 96. The desktop adds its frame only once the window shows; until then a title bar
  // and borders of common size are allowed for, and the frame it adds is taken instead if known.
  constexpr QSize kFrameAllowance(8, 32);
  FitWindow(kFrameAllowance);
  window_->show();
  // The frame is the outer size less the inner size: an outer 806 by 629 around an inner 800 by
  // 600 gives 6 by 29, and the window is fitted again with that. QSize::isEmpty is true when
  // either side is zero or less, so a frame with no side borders keeps the allowance.
  const QSize frame = window_->frameGeometry().size() - window_->size();
  if (!frame.isEmpty()) FitWindow(frame);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    // Placed by its outer corner, with the frame the desktop has added so far.
    const QRect area = screen->availableGeometry();
    const QSize outer = window_->frameGeometry().size();
    const Rect place = PlaceWindow({area.x(), area.y(), area.width(), area.height()}, outer.width(),
                                   outer.height());
    window_->move(place.x, place.y);
  }
}

// Without a primary screen density_ keeps its earlier value; in either case the font and the fixed
// size are then scaled with it.
void QtToolkit::FitWindow(QSize frame) {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    density_ =
        FittingDensity({area.x(), area.y(), area.width(), area.height()}, window_units_.width,
                       window_units_.height, frame.width(), frame.height(), kLayoutDensity);
  }
  QFont font = WindowFont();
  // At least one pixel, since a small density could round a size to zero, which setPixelSize does
  // not take.
  font.setPixelSize(std::max(1, UnitsToPixels(font.pixelSize(), density_)));
  window_->setFont(font);
  window_->setFixedSize(UnitsToPixels(window_units_.width, density_),
                        UnitsToPixels(window_units_.height, density_));
}

// Each of the four fields is converted on its own with the same density as the window.
QRect QtToolkit::Scaled(Rect rect) const {
  const int left = UnitsToPixels(rect.x, density_);
  const int top = UnitsToPixels(rect.y, density_);
  return {left, top, UnitsToPixels(rect.width, density_), UnitsToPixels(rect.height, density_)};
}

QPixmap QtToolkit::ScaledImage(int image) const {
  // Image numbers come from DecodeBitmap and start at 1, so number n is at index n-1; callers
  // check the range first.
  const QPixmap& pixmap = images_[static_cast<size_t>(image - 1)];
  // At the layout density the stored pixmap is used as it is; otherwise it is resized with the
  // same conversion as the controls.
  if (density_ == kLayoutDensity) return pixmap;
  return pixmap.scaled(UnitsToPixels(pixmap.width(), density_),
                       UnitsToPixels(pixmap.height(), density_), Qt::IgnoreAspectRatio,
                       Qt::SmoothTransformation);
}

// PNG data that does not decode is skipped. Each good image is added to icon_, so several sizes
// gather in one icon, set on the window and as the application's default.
void QtToolkit::AddWindowIcon(std::span<const std::uint8_t> png) {
  QPixmap pixmap;
  if (!pixmap.loadFromData(png.data(), static_cast<uint>(png.size()), "PNG")) return;
  icon_.addPixmap(pixmap);
  window_->setWindowIcon(icon_);
  QApplication::setWindowIcon(icon_);
}

// Returns the new image's number, starting at 1, or 0 on failure; 0 never names an image.
int QtToolkit::DecodeBitmap(std::span<const std::uint8_t> bmp) {
  // Qt reads more kinds of BMP than the other toolkits: it is given only what they all take.
  if (!IsBitmap24(bmp)) return 0;
  QImage image;
  if (!image.loadFromData(bmp.data(), static_cast<int>(bmp.size()), "BMP")) return 0;
  images_.push_back(QPixmap::fromImage(image));
  return static_cast<int>(images_.size());
}

// Any earlier control with this number is deleted after the new one is stacked under it, so the
// new one takes its place. Accessible texts stored for the number are applied, and the tab chain
// is rebuilt only when the new widget takes tab focus.
OptionGroups::Membership QtToolkit::Install(int control, QWidget* widget, Rect rect, bool option) {
  widget->setObjectName(QStringLiteral("control-%1").arg(control));
  widget->setGeometry(Scaled(rect));
  auto found = controls_.find(control);
  if (found != controls_.end() && found->second) {
    // The new control takes the old one's place in the stacking.
    QWidget* old = found->second;
    widget->stackUnder(old);
    delete old;
  }
  controls_[control] = widget;
  if (const AccessibleTexts::Text* text = accessible_texts_.Find(control)) {
    widget->setAccessibleName(FromUtf8(text->name));
    widget->setAccessibleDescription(FromUtf8(text->description));
  }
  if (widget->focusPolicy() & Qt::TabFocus) OrderTabs();
  widget->show();
  return option_groups_.Created(option);
}

// TabOrder returns the focusable controls in the order the focus visits them, and each consecutive
// pair is chained: an order of 3, 1, 7 sets 3 before 1 and 1 before 7. With fewer than two stops
// nothing is set.
void QtToolkit::OrderTabs() {
  // Qt's focus chain holds only the widgets that take the focus; the others need no place in it.
  std::vector<TabStop> stops;
  for (const auto& [number, widget] : controls_) {
    if (widget && (widget->focusPolicy() & Qt::TabFocus)) {
      const QRect place = widget->geometry();
      stops.push_back(
          {number, {place.x(), place.y(), place.width(), place.height()}, TabRole::kFocusable});
    }
  }
  const std::vector<int> order = TabOrder(std::move(stops));
  for (size_t i = 1; i < order.size(); ++i) {
    QWidget::setTabOrder(control(order[i - 1]), control(order[i]));
  }
}

QWidget* QtToolkit::window() const {
  return window_.get();
}

// Null for a number never installed, so callers can pass the result to qobject_cast or
// dynamic_cast without checking first.
QWidget* QtToolkit::control(int number) const {
  auto found = controls_.find(number);
  return found == controls_.end() ? nullptr : found->second.data();
}

QMenu* QtToolkit::popup(int menu) const {
  auto found = menus_.find(menu);
  return found == menus_.end() ? nullptr : found->second;
}

void QtToolkit::CreateLabel(int control, Rect rect, std::string_view text) {
  auto* label = new QLabel(FromUtf8(text), window_.get());
  // Plain text, so a caption containing markup is shown literally and not as rich text.
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Install(control, label, rect);
}

void QtToolkit::CreateEditField(int control, Rect rect, std::string_view text, EditStyle style) {
  auto* edit = new QLineEdit(window_.get());
  edit->setMaxLength(kEditFieldMaxLength);
  ShowPath(*edit, text);
  // Both masked styles echo as password dots; both read-only styles refuse typing.
  edit->setEchoMode(style == EditStyle::kMasked || style == EditStyle::kMaskedReadOnly
                        ? QLineEdit::Password
                        : QLineEdit::Normal);
  edit->setReadOnly(style == EditStyle::kReadOnly || style == EditStyle::kMaskedReadOnly);
  // textEdited comes only from the user's typing, not from setText, so kept path bytes are dropped
  // exactly when the text stops being the one shown for them.
  QObject::connect(edit, &QLineEdit::textEdited, edit, [this, control, edit] {
    ForgetPathBytes(*edit);
    Push({EventType::kControl, control, ControlEvent::kContentChanged});
  });
  Install(control, edit, rect);
}

void QtToolkit::CreateButton(int control, Rect rect, std::string_view text, ButtonStyle style) {
  QPushButton* button = style == ButtonStyle::kLeftAligned
                            ? new LeftAlignedButton(FromUtf8(text), window_.get())
                            : new QPushButton(FromUtf8(text), window_.get());
  // Only toggle buttons are checkable, so only they report 1 or take a state in GetControlState
  // and SetControlState.
  button->setCheckable(style == ButtonStyle::kToggle);
  button->setAutoDefault(false);
  QObject::connect(button, &QPushButton::clicked, button, [this, control] {
    Push({EventType::kControl, control, ControlEvent::kLeftClick});
  });
  Install(control, button, rect);
}

void QtToolkit::CreateImageButton(int control, Rect rect, int image) {
  auto* button = new QPushButton(window_.get());
  button->setAutoDefault(false);
  // An image number out of range leaves a plain button with no icon.
  if (image > 0 && image <= static_cast<int>(images_.size())) {
    const QPixmap pixmap = ScaledImage(image);
    button->setIcon(QIcon(pixmap));
    // The icon size is set to the scaled pixmap, so Qt does not shrink it to the style's default
    // icon size.
    button->setIconSize(pixmap.size());
  }
  QObject::connect(button, &QPushButton::clicked, button, [this, control] {
    Push({EventType::kControl, control, ControlEvent::kLeftClick});
  });
  Install(control, button, rect);
}

void QtToolkit::CreateOption(int control, Rect rect, std::string_view text) {
  auto* option = new QRadioButton(FromUtf8(text), window_.get());
  QObject::connect(option, &QRadioButton::clicked, option, [this, control] {
    Push({EventType::kControl, control, ControlEvent::kLeftClick});
  });
  // When the membership's first flag is set, this option starts a new exclusive group; otherwise
  // it joins the group the previous option started, so the first option created must start one.
  if (Install(control, option, rect, true).first) option_group_ = new QButtonGroup(window_.get());
  option_group_->addButton(option);
}

void QtToolkit::CreateFrame(int control, Rect rect, std::string_view text, FrameStyle style) {
  QWidget* frame = nullptr;
  if (style == FrameStyle::kCaptioned) {
    frame = new QGroupBox(FromUtf8(text), window_.get());
  } else {
    auto* plain = new QFrame(window_.get());
    plain->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    plain->setLineWidth(1);
    frame = plain;
  }
  // Decoration only: clicks go to the controls inside.
  frame->setAttribute(Qt::WA_TransparentForMouseEvents);
  Install(control, frame, rect);
  // Lowered after Install so the frame sits beneath every sibling, including the controls placed
  // inside it.
  frame->lower();
}

void QtToolkit::CreateLogPane(int control, Rect rect) {
  auto* pane = new QPlainTextEdit(window_.get());
  pane->setReadOnly(true);
  pane->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // Breaks at word boundaries, or anywhere in a long word such as a path with no spaces, so no
  // line needs horizontal scrolling.
  pane->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  pane->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  pane->document()->setDocumentMargin(1);
  Install(control, pane, rect);
}

void QtToolkit::CreateProgressBar(int control, Rect rect, int64_t minimum, int64_t maximum) {
  auto* bar = new RangeBar(window_.get());
  bar->setTextVisible(false);
  bar->SetRange64(minimum, maximum);
  // The bar starts empty, at its minimum.
  bar->SetValue64(minimum);
  Install(control, bar, rect);
}

void QtToolkit::CreateSlider(int control, Rect rect, int minimum, int maximum) {
  auto* slider = new QSlider(Qt::Horizontal, window_.get());
  slider->setRange(minimum, maximum);
  slider->setTickPosition(QSlider::TicksBelow);
  slider->setTickInterval(1);
  // A page step is a fifth of the range, at least 1: 0 to 10 gives 2, and 0 to 3 gives 0, raised
  // to 1.
  slider->setPageStep(std::max(1, (maximum - minimum) / 5));
  // Only the user moves the slider: the program never sets its position after creation.
  QObject::connect(slider, &QSlider::valueChanged, slider, [this, control] {
    Push({EventType::kControl, control, ControlEvent::kContentChanged});
  });
  Install(control, slider, rect);
}

void QtToolkit::CreateImage(int control, Rect rect, int image) {
  auto* label = new QLabel(window_.get());
  if (image > 0 && image <= static_cast<int>(images_.size())) {
    label->setPixmap(ScaledImage(image));
  }
  Install(control, label, rect);
}

void QtToolkit::CreateFolderTree(int control, Rect rect, std::string_view start_path) {
  auto* tree = new FolderTree(window_.get(), FromPath(start_path));
  // The tree's own events are queued under this control's number with the kind it reports.
  tree->set_listener([this, control](ControlEvent kind) {
    Push({EventType::kControl, control, kind});
  });
  Install(control, tree, rect);
}

void QtToolkit::CreateFileList(int control, Rect rect, std::string_view location) {
  auto* list = new FileList(window_.get(), ReadListLocation(location));
  list->set_listener([this, control](ControlEvent kind) {
    Push({EventType::kControl, control, kind});
  });
  Install(control, list, rect);
}

void QtToolkit::SetColumnWidth(int control, int column, int width) {
  // Only tree views take column widths, given in layout units; other controls are ignored.
  if (auto* list = qobject_cast<QTreeView*>(this->control(control))) {
    list->setColumnWidth(column, UnitsToPixels(width, density_));
  }
}

// Reads the text of whichever widget kind the number holds; controls with no text, such as
// sliders, bars and plain frames, give an empty string.
std::u16string QtToolkit::GetControlText16(int number) {
  QWidget* widget = control(number);
  QString text;
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    text = edit->text();
  } else if (auto* tree = dynamic_cast<FolderTree*>(widget)) {
    text = tree->Folder();
  } else if (auto* list = dynamic_cast<FileList*>(widget)) {
    // The list keeps its folder as file-system bytes, so it is decoded as a path.
    text = FromPath(list->Folder());
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    text = label->text();
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    text = button->text();
  } else if (auto* pane = qobject_cast<QPlainTextEdit*>(widget)) {
    text = pane->toPlainText();
  } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
    text = group->title();
  }
  return text.toStdU16String();
}

// Returns file-system bytes: a field's kept bytes while its text is unedited, so a name that is
// not UTF-8 still names the same file, and the file list's folder unconverted; anything else is
// the text encoded as QFile would.
std::string QtToolkit::GetControlText(int number) {
  QWidget* widget = control(number);
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    if (std::optional<std::string> bytes = KeptPathBytes(*edit)) return *std::move(bytes);
  } else if (auto* list = dynamic_cast<FileList*>(widget)) {
    return list->Folder();
  }
  return ToPath(QString::fromStdU16String(GetControlText16(number)));
}

void QtToolkit::SetControlText16(int number, std::u16string_view text16) {
  QWidget* widget = control(number);
  const QString text = QString::fromUtf16(text16.data(), static_cast<qsizetype>(text16.size()));
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    // A UTF-16 text is exact, so kept bytes no longer apply.
    ForgetPathBytes(*edit);
    edit->setText(text);
  } else if (auto* tree = dynamic_cast<FolderTree*>(widget)) {
    tree->SelectPath(text);
  } else if (auto* list = dynamic_cast<FileList*>(widget)) {
    // The list takes a location read from bytes, so the text is encoded first.
    list->SetLocation(ReadListLocation(ToPath(text)));
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setText(text);
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    button->setText(text);
  } else if (auto* pane = qobject_cast<QPlainTextEdit*>(widget)) {
    pane->setPlainText(text);
  } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
    group->setTitle(text);
  }
}

void QtToolkit::SetControlText(int number, std::string_view text) {
  QWidget* widget = control(number);
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    // ShowPath keeps the exact bytes when the name is not valid text.
    ShowPath(*edit, text);
    return;
  }
  if (auto* list = dynamic_cast<FileList*>(widget)) {
    list->SetLocation(ReadListLocation(text));
    return;
  }
  SetControlText16(number, FromPath(text).toStdU16String());
}

// File lists give their selected line, buttons 1 when checked and 0 otherwise, sliders their
// value, bars their unscaled 64-bit value, and any other control 0.
int64_t QtToolkit::GetControlState(int number) {
  QWidget* widget = control(number);
  if (auto* list = dynamic_cast<FileList*>(widget)) return list->SelectedLine();
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->isChecked() ? 1 : 0;
  if (auto* slider = qobject_cast<QSlider*>(widget)) return slider->value();
  if (auto* bar = dynamic_cast<RangeBar*>(widget)) return bar->value64();
  return 0;
}

void QtToolkit::SetControlState(int number, int64_t state) {
  QWidget* widget = control(number);
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    // Only a state of exactly 1 checks the button; any other value unchecks it.
    if (button->isCheckable()) button->setChecked(state == 1);
  } else if (auto* bar = dynamic_cast<RangeBar*>(widget)) {
    bar->SetValue64(state);
  } else if (auto* slider = qobject_cast<QSlider*>(widget)) {
    // Blocking signals keeps a position set by the program from being queued as the user's change.
    const QSignalBlocker quiet(slider);
    slider->setValue(static_cast<int>(state));
  }
}

void QtToolkit::HideControl(int number, bool hide) {
  if (QWidget* widget = control(number)) widget->setVisible(!hide);
}

void QtToolkit::FocusField(int number) {
  auto* field = qobject_cast<QLineEdit*>(control(number));
  if (field == nullptr) return;
  field->setFocus(Qt::OtherFocusReason);
  // Selecting the whole text lets typing replace it.
  field->selectAll();
}

void QtToolkit::AppendLine(int number, std::string_view text) {
  auto* pane = qobject_cast<QPlainTextEdit*>(control(number));
  if (pane == nullptr) return;
  pane->appendPlainText(FromUtf8(text));
  QTextCursor cursor = pane->textCursor();
  // Moving the cursor to the end also clears any selection, so the new line is shown even after
  // the user has scrolled or selected elsewhere.
  cursor.movePosition(QTextCursor::End);
  pane->setTextCursor(cursor);
  pane->ensureCursorVisible();
}

void QtToolkit::ClearSelection(int number) {
  auto* pane = qobject_cast<QPlainTextEdit*>(control(number));
  if (pane == nullptr) return;
  QTextCursor cursor = pane->textCursor();
  // Keeps the cursor where it is and drops only the selection.
  cursor.clearSelection();
  pane->setTextCursor(cursor);
}

std::string QtToolkit::GetListItemText(int number, int item) {
  auto* list = dynamic_cast<FileList*>(control(number));
  // Empty for a number that is not a file list.
  return list == nullptr ? std::string() : list->LineName(item);
}

void QtToolkit::SetAccessibleName(int number, std::string_view name, std::string_view description) {
  // Stored as well, so a control created later under this number, or one that replaces it, gets
  // the texts in Install.
  accessible_texts_.Set(number, name, description);
  if (QWidget* widget = control(number)) {
    widget->setAccessibleName(FromUtf8(name));
    widget->setAccessibleDescription(FromUtf8(description));
  }
}

void QtToolkit::Push(QueuedEvent event) {
  events_.Push(event);
  Wake();
}

void QtToolkit::Wake() {
  // Quitting only a running loop is enough: WaitEvent checks the queue before it starts its loop,
  // so an event pushed while no loop runs is not lost.
  if (wait_loop_.isRunning()) wait_loop_.quit();
}

EventType QtToolkit::WaitEvent() {
  while (events_.empty()) {
    // A loop refused at once means the application is told to quit (by the session, say): that
    // ends the program like a close request.
    if (wait_loop_.exec() != 0 && events_.empty()) Push({EventType::kClose, -1, {}});
  }
  // A job that this event starts looks only at Escape presses from now on.
  escape_state_.ForgetPresses();
  return events_.Pop();
}

EventType QtToolkit::PollEvent() {
  // Runs the pending work once without waiting, so long jobs can call it between steps.
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  // Objects scheduled with deleteLater are deleted here, which processEvents alone does not do.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return events_.Pop();
}

void QtToolkit::BindChangeHandler(int number, std::function<void()> handler) {
  // Only folder trees take change handlers; other numbers are ignored.
  if (auto* tree = dynamic_cast<FolderTree*>(control(number))) {
    tree->set_change_handler(std::move(handler));
  }
}

bool QtToolkit::CreatePopup(int menu) {
  // An existing menu is kept with its items, so creating it twice adds nothing; the result is
  // always true.
  if (menus_.count(menu) != 0) return true;
  menus_[menu] = new QMenu(window_.get());
  return true;
}

void QtToolkit::AddMenuItem(int menu, int item, std::string_view text) {
  QMenu* target = popup(menu);
  if (target == nullptr) return;
  QAction* action = target->addAction(FromUtf8(text));
  QObject::connect(action, &QAction::triggered, target, [this, item] {
    // The event carries the item number, not the menu's, so item numbers must differ across menus
    // to be told apart.
    Push({EventType::kMenu, item, {}});
  });
}

void QtToolkit::ShowPopup(int menu) {
  // Opened one pixel up and left of the pointer, so the pointer lies just inside the menu's
  // corner.
  if (QMenu* target = popup(menu)) target->popup(QCursor::pos() - QPoint(1, 1));
}

std::string QtToolkit::ChooseFile(std::string_view title, std::string_view start_folder,
                                  std::string_view pattern) {
  // Titles and patterns are UTF-8; folders go in and come out as file-system bytes.
  return ToPath(choosers_.ChooseFile(window_.get(), FromUtf8(title), FromPath(start_folder),
                                     FromUtf8(pattern)));
}

std::string QtToolkit::ChooseFolder(std::string_view title, std::string_view start_folder) {
  return ToPath(choosers_.ChooseFolder(window_.get(), FromUtf8(title), FromPath(start_folder)));
}

std::string QtToolkit::HomeFolder() {
  QString home = QDir::homePath();
  // Always ends in a slash, so a home of /home/user becomes /home/user/.
  if (!home.endsWith(QLatin1Char('/'))) home += QLatin1Char('/');
  return ToPath(home);
}

std::u16string QtToolkit::ClipboardText() {
  const QClipboard* clipboard = QGuiApplication::clipboard();
  return clipboard == nullptr ? std::u16string() : clipboard->text().toStdU16String();
}

void QtToolkit::SnapshotKeyboard() {
  // Qt tells the key's state only through its presses and releases.
  escape_state_.Snapshot(escape_state_.held());
}

bool QtToolkit::KeyDown(Key key) {
  // Only Escape is tracked; every other key reports not down.
  return key == Key::kEscape && escape_state_.down();
}

bool QtToolkit::KeyPressedSinceSnapshot(Key key) {
  return key == Key::kEscape && escape_state_.pressed();
}

int64_t QtToolkit::Milliseconds() {
  return corvane::Milliseconds();
}

void QtToolkit::DelayMs(int ms) {
  // Sleeps the calling thread, so no Qt events are handled during the delay; zero or a negative
  // time returns at once.
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void QtToolkit::Beep(int frequency_hz, int duration_ms) {
  tones_->Play(frequency_hz, duration_ms);
}

void QtToolkit::TaskbarCreate() {
  // Each start resets the indicator to zero with no progress shown.
  taskbar_->Start();
  taskbar_->SetValue(0);
  taskbar_->SetState(TaskbarState::kNoProgress);
}

void QtToolkit::TaskbarSetState(TaskbarState state) {
  taskbar_->SetState(state);
}

void QtToolkit::TaskbarSetValue(int64_t percent) {
  taskbar_->SetValue(percent);
}

}  // namespace corvane
