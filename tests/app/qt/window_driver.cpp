// The window driver on the Qt window, on Qt's offscreen platform: clicks and keys through QTest,
// drops as the drag events a file manager's drag delivers, the file dialogs answered by typing
// into their name field.

#include "app/window_driver.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <map>

#include "app/controls.h"
#include "app/qt/folder_views.h"
#include "app/qt/qt_toolkit.h"
#include "app/qt/taskbar_indicator.h"
#include "app/qt_environment.h"

namespace corvane::testing {
namespace {

// UTF-8 of a Qt string, for comparing with the contract's std::string values.
std::string Q(const QString& text) {
  return text.toStdString();
}

// The length is passed, so the view need not end in a null character.
QString FromU16(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// The width a caption has: the contents of a button or option; for a label, the part that the
// control created after it on its right leaves visible.
int RoomFor(QWidget* widget, int visible_width) {
  // Radio and push buttons get the width their style leaves for the contents inside the indicator
  // or frame, not the widget's whole width.
  if (auto* option = qobject_cast<QRadioButton*>(widget)) {
    QStyleOptionButton style_option;
    style_option.initFrom(option);
    return option->style()
        ->subElementRect(QStyle::SE_RadioButtonContents, &style_option, option)
        .width();
  }
  if (auto* button = qobject_cast<QPushButton*>(widget)) {
    QStyleOptionButton style_option;
    style_option.initFrom(button);
    return button->style()
        ->subElementRect(QStyle::SE_PushButtonContents, &style_option, button)
        .width();
  }
  if (auto* group = qobject_cast<QGroupBox*>(widget)) return group->width() - 16;
  // A label: the width the caller measured as left visible when it is positive, otherwise the
  // widget's own width.
  return visible_width > 0 ? visible_width : widget->width();
}

// Implements the test driver on the real Qt toolkit: each action goes through Qt's event delivery,
// and most end with Pump, as LetWork does.
class QtWindowDriver final : public WindowDriver {
 public:
  // Opens the window before the timer starts; the timer fires only while Qt's events are being
  // processed, as in LetWork or qWait.
  explicit QtWindowDriver(std::string_view argument)
      : tk_(QtToolkitOptions{"null", QStringLiteral("corvane")}), window_(tk_, argument) {
    window_.Open();
    // Plays the user's part in the file dialogs: each new dialog takes the next answer ("" or
    // none cancels), given again on every tick until the dialog has closed (a dialog may still
    // be loading the answer's folder and ignore the first one).
    QObject::connect(&dialog_timer_, &QTimer::timeout, [this] {
      // Only a visible modal file dialog is answered; any other modal widget, or none, makes the
      // tick do nothing.
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr || !dialog->isVisible()) return;
      // A new dialog's first tick only records its title and takes the next answer; the answer is
      // given from the following tick on.
      if (dialog != current_dialog_) {
        current_dialog_ = dialog;
        titles_.push_back(Q(dialog->windowTitle()));
        current_answer_.clear();
        if (!answers_.empty()) {
          current_answer_ = answers_.front();
          answers_.erase(answers_.begin());
        }
        return;
      }
      if (current_answer_.empty()) {
        // An empty answer, which is also what running out of answers leaves, cancels the dialog.
        dialog->reject();
      } else {
        // Typed into the name field, as a user would.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        // ASSERT_NE inside the lambda only returns from it: the dialog stays open and the next
        // tick tries again.
        ASSERT_NE(name, nullptr);
        name->setText(QString::fromStdString(current_answer_));
        static_cast<QDialog*>(dialog)->accept();
      }
    });
    // Every 10 ms, whenever Qt is handling events.
    dialog_timer_.start(10);
  }

  std::string_view ToolkitName() const override { return "Qt"; }
  MainWindow& window() override { return window_; }
  Toolkit& toolkit() override { return tk_; }

  // Handles Qt's events for 20 ms, sleeping while none is pending (processEvents alone returns
  // at once when nothing is queued), then what the toolkit queued.
  void LetWork() override {
    QTest::qWait(20);
    Pump();
  }

  void Click(int control) override {
    // Any control that is not a QAbstractButton fails the test here.
    auto* button = qobject_cast<QAbstractButton*>(W(control));
    ASSERT_NE(button, nullptr) << control;
    // A wide radio button is hit near its indicator.
    const QPoint where = qobject_cast<QRadioButton*>(button) != nullptr
                             ? QPoint(8, button->height() / 2)
                             : button->rect().center();
    QTest::mouseClick(button, Qt::LeftButton, {}, where);
    Pump();
  }

  // Characters beyond ASCII arrive as key events with their text, as an input method sends them.
  void Type(int control, std::u16string_view text) override {
    QWidget* edit = W(control);
    ASSERT_NE(edit, nullptr) << control;
    // Ctrl+A then Backspace empties the field first, so the typed text replaces what it held
    // instead of adding to it.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Backspace);
    for (const QChar ch : FromU16(text)) {
      if (ch.unicode() < 128) {
        // ASCII goes through keyClick, which turns the character into its key.
        QTest::keyClick(edit, ch.toLatin1());
      } else {
        // Key_unknown carrying the character as its text; a character beyond the BMP arrives as
        // its two surrogates, one event each.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(edit, &press);
      }
    }
    Pump();
  }

  void PressKey(int control, UserKey key) override {
    // Indexed by the UserKey's value, so the entries must keep the enum's order.
    static constexpr Qt::Key kKeys[] = {Qt::Key_Tab, Qt::Key_Escape, Qt::Key_Right, Qt::Key_End};
    QTest::keyClick(W(control), kKeys[static_cast<int>(key)]);
    Pump();
  }

  void ClickListLine(std::string_view name) override {
    // A missing or non-FileList widget makes dynamic_cast give null, Line then gives an invalid
    // index, and the assertion below fails.
    auto* list = dynamic_cast<FileList*>(W(controls::kFileList));
    const QModelIndex line = Line(list, name);
    ASSERT_TRUE(line.isValid()) << "no line " << name;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(line).center());
    Pump();
  }

  // Rows may still move as the tree loads: each click is aimed at the folder where it is then, at
  // the start of its name (the tree's one column may be wider than its view).
  void ClickTreeFolder(std::string_view name, bool right_button) override {
    auto* tree = dynamic_cast<FolderTree*>(W(controls::kFolderTree));
    ASSERT_NE(tree, nullptr);
    const auto* model = static_cast<const QFileSystemModel*>(tree->model());
    // Looked up by full path, the tree's folder followed by the name, so the name is relative to
    // that folder.
    const QModelIndex folder = model->index(
        tree->Folder() + QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    ASSERT_TRUE(folder.isValid()) << name;
    // Expanding the parent lets the row get a rectangle; WaitUntil gives the model time to load
    // the folder.
    tree->expand(folder.parent());
    ASSERT_TRUE(WaitUntil("the folder to show in the tree", [&] {
      return tree->visualRect(folder).isValid();
    })) << name;
    QWidget* viewport = tree->viewport();
    // Scrolls and measures again at each use, since rows may move between events: 10 pixels from
    // the row's left edge, at its vertical centre.
    const auto at_folder = [&] {
      tree->scrollTo(folder);
      const QRect rect = tree->visualRect(folder);
      return QPoint(rect.left() + 10, rect.center().y());
    };
    if (!right_button) {
      QTest::mouseClick(viewport, Qt::LeftButton, {}, at_folder());
      Pump();
      return;
    }
    // The right click is sent as press, release, a context-menu event and a right double click,
    // each aimed anew at the folder.
    QTest::mousePress(viewport, Qt::RightButton, {}, at_folder());
    QTest::mouseRelease(viewport, Qt::RightButton, {}, at_folder());
    const QPoint where = at_folder();
    QContextMenuEvent menu(QContextMenuEvent::Mouse, where, viewport->mapToGlobal(where));
    QApplication::sendEvent(viewport, &menu);
    QTest::mouseDClick(viewport, Qt::RightButton, {}, at_folder());
    Pump();
  }

  // The press and release, then the context menu event that Qt's platform sends after them.
  std::vector<std::string> RightClickListLine(std::string_view name,
                                              std::string_view choose) override {
    auto* list = dynamic_cast<FileList*>(W(controls::kFileList));
    const QModelIndex line = Line(list, name);
    // A missing line records a failure but lets the test go on with no items.
    if (!line.isValid()) {
      ADD_FAILURE() << "no line " << name;
      return {};
    }
    const QPoint where = list->visualRect(line).center();
    QWidget* viewport = list->viewport();
    QTest::mousePress(viewport, Qt::RightButton, {}, where);
    QTest::mouseRelease(viewport, Qt::RightButton, {}, where);
    QContextMenuEvent event(QContextMenuEvent::Mouse, where, viewport->mapToGlobal(where));
    QApplication::sendEvent(viewport, &event);
    Pump();
    std::vector<std::string> items;
    // An empty list tells the caller that no visible menu came up.
    QMenu* menu = tk_.popup(controls::kFileMenu);
    if (menu == nullptr || !menu->isVisible()) return items;
    QAction* chosen = nullptr;
    for (QAction* action : menu->actions()) {
      items.push_back(Q(action->text()));
      // With several items of that text the last one is triggered; an empty choose triggers none.
      if (!choose.empty() && items.back() == choose) chosen = action;
    }
    if (chosen != nullptr) chosen->trigger();
    menu->hide();
    Pump();
    return items;
  }

  void SetClipboardText(std::u16string_view text) override {
    QGuiApplication::clipboard()->setText(FromU16(text));
  }
  void SetClipboardPicture() override {
    // Replaces the clipboard's contents with a 1 by 1 black picture.
    QImage picture(1, 1, QImage::Format_RGB32);
    picture.fill(Qt::black);
    QGuiApplication::clipboard()->setImage(picture);
  }

  // Drags the items over the target and drops them there, the paths also offered as text, as
  // file managers do.
  std::optional<bool> Drop(int target, const std::vector<std::string>& items) override {
    QList<QUrl> urls;
    QStringList texts;
    for (const std::string& item : items) {
      const QString text = QString::fromStdString(item);
      urls << (text.contains(QStringLiteral("://")) ? QUrl(text) : QUrl::fromLocalFile(text));
      texts << text;
    }
    QMimeData data;
    data.setUrls(urls);
    data.setText(texts.join(QLatin1Char('\n')));
    // A negative target drops onto the whole window.
    QWidget* widget = target < 0 ? tk_.window() : W(target);
    const QPoint where = widget->rect().center();
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    // Enter comes first, as in a real drag; the drop is sent even when the enter was refused.
    QDragEnterEvent enter(where, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &enter);
    QDropEvent drop(QPointF(where), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &drop);
    Pump();
    // Whether the target accepted the drag on entering, not whether the drop did anything; the
    // result always holds a value here.
    return enter.isAccepted();
  }

  void RequestClose() override { tk_.window()->close(); }

  // Replaces any answers left from earlier calls; each new dialog takes the first remaining one.
  void AnswerChoosers(std::vector<std::string> answers) override { answers_ = std::move(answers); }
  std::vector<std::string> ChooserTitles() const override { return titles_; }

  // The client size is turned into layout units while the frame and the screen's free area stay in
  // pixels; the window counts as resizable when its minimum and maximum sizes differ.
  WindowShape Shape() override {
    QWidget* window = tk_.window();
    const auto rect = [](const QRect& r) { return Rect{r.x(), r.y(), r.width(), r.height()}; };
    return {Q(window->windowTitle()),
            {0, 0, Units(window->width()), Units(window->height())},
            rect(window->frameGeometry()),
            rect(window->screen()->availableGeometry()),
            (window->windowFlags() & Qt::WindowMinimizeButtonHint) != 0,
            (window->windowFlags() & Qt::WindowMaximizeButtonHint) != 0,
            window->minimumSize() != window->maximumSize(),
            window->isVisible()};
  }

  // The focus chain from the folder tree: the controls in it that Tab stops at.
  std::vector<int> TabOrder() override {
    // Maps each existing control's widget to its number, for numbers 0 to kJobProgress.
    std::map<const QWidget*, int> numbers;
    for (int number = 0; number <= controls::kJobProgress; ++number) {
      if (W(number) != nullptr) numbers[W(number)] = number;
    }
    std::vector<int> order;
    QWidget* start = W(controls::kFolderTree);
    QWidget* widget = start;
    // Follows the focus chain once round, from the folder tree back to it or to the chain's end,
    // keeping the numbered widgets that are visible and accept Tab focus.
    do {
      auto found = numbers.find(widget);
      if (found != numbers.end() && widget->isVisible() && (widget->focusPolicy() & Qt::TabFocus)) {
        order.push_back(found->second);
      }
      widget = widget->nextInFocusChain();
    } while (widget != nullptr && widget != start);
    return order;
  }

  bool OptionGroupIsOneTabStop() const override { return false; }

  std::string Caption(int control) override { return tk_.GetControlText(control); }

  Rect Place(int control) override {
    QWidget* widget = W(control);
    if (widget == nullptr) return {};
    // The corner is relative to the window, then turned into layout units like the size.
    const QPoint corner = widget->mapTo(tk_.window(), QPoint(0, 0));
    return {Units(corner.x()), Units(corner.y()), Units(widget->width()), Units(widget->height())};
  }

  CaptionFit FitOf(int control, int visible_width) override {
    QWidget* widget = W(control);
    const QFontMetrics metrics(widget->font());
    return {metrics.horizontalAdvance(QString::fromStdString(Caption(control))),
            RoomFor(widget, visible_width), metrics.height(), widget->height()};
  }

  bool Shown(int control) override { return W(control) != nullptr && W(control)->isVisible(); }
  bool Masked(int control) override {
    auto* edit = qobject_cast<QLineEdit*>(W(control));
    // Only a line edit in Password echo mode counts as masked.
    return edit != nullptr && edit->echoMode() == QLineEdit::Password;
  }
  bool ReadOnly(int control) override {
    if (auto* edit = qobject_cast<QLineEdit*>(W(control))) return edit->isReadOnly();
    if (auto* pane = qobject_cast<QPlainTextEdit*>(W(control))) return pane->isReadOnly();
    return false;
  }
  // -1 when nothing has focus or the focused widget is none of the numbered controls.
  int Focused() override {
    const QWidget* focus = tk_.window()->focusWidget();
    for (int number = 0; number <= controls::kJobProgress; ++number) {
      if (focus != nullptr && W(number) == focus) return number;
    }
    return -1;
  }
  std::string SelectedText(int control) override {
    auto* edit = qobject_cast<QLineEdit*>(W(control));
    return edit == nullptr ? std::string() : Q(edit->selectedText());
  }
  bool TaskbarShowsNoProgress() override {
    return tk_.taskbar() != nullptr && tk_.taskbar()->state() == TaskbarState::kNoProgress;
  }
  int64_t ProgressShown() override {
    auto* bar = qobject_cast<QProgressBar*>(W(controls::kJobProgress));
    // -1 when the progress control is missing or is not a progress bar.
    return bar == nullptr ? -1 : bar->value();
  }
  std::vector<std::string> PaneLines(int control) override {
    std::vector<std::string> lines;
    auto* pane = qobject_cast<QPlainTextEdit*>(W(control));
    if (pane == nullptr) return lines;
    // Split on newlines, so an empty pane gives one empty line and a trailing newline an empty
    // last line.
    for (const QString& line : pane->toPlainText().split('\n')) lines.push_back(Q(line));
    return lines;
  }
  std::vector<ListColumn> ListColumns() override {
    std::vector<ListColumn> columns;
    auto* list = dynamic_cast<FileList*>(W(controls::kFileList));
    if (list == nullptr) return columns;
    for (int column = 0; column < list->model()->columnCount(list->rootIndex()); ++column) {
      columns.push_back({Q(list->model()->headerData(column, Qt::Horizontal).toString()),
                         Units(list->columnWidth(column))});
    }
    return columns;
  }
  std::vector<std::string> ListNames() override {
    std::vector<std::string> names;
    auto* list = dynamic_cast<FileList*>(W(controls::kFileList));
    if (list == nullptr) return names;
    for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row) {
      names.push_back(Q(list->model()->index(row, 0, list->rootIndex()).data().toString()));
    }
    return names;
  }
  std::string AccessibleName(int control) override {
    return AccessibleText(control, QAccessible::Name);
  }
  std::string AccessibleDescription(int control) override {
    return AccessibleText(control, QAccessible::Description);
  }
  const void* Identity(int control) override { return W(control); }
  // Compares addresses only and never dereferences identity, so a pointer to a deleted widget
  // reports false unless a new child took its address.
  bool Exists(const void* identity) override {
    const QList<QWidget*> children = tk_.window()->findChildren<QWidget*>();
    return std::find(children.begin(), children.end(), identity) != children.end();
  }

 private:
  // The toolkit's widget for a control number; callers check it for null.
  QWidget* W(int control) const { return tk_.control(control); }
  // Pixels of the window as layout units (the window may be drawn below 96 per inch).
  int Units(int pixels) const { return (pixels * 96 + tk_.density() / 2) / tk_.density(); }
  // The first row whose first column reads name, compared as UTF-8; an invalid index when there is
  // no such row or no list.
  static QModelIndex Line(FileList* list, std::string_view name) {
    if (list == nullptr) return {};
    for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row) {
      const QModelIndex index = list->model()->index(row, 0, list->rootIndex());
      if (Q(index.data().toString()) == name) return index;
    }
    return {};
  }
  std::string AccessibleText(int control, QAccessible::Text text) {
    // Empty when Qt offers no accessible interface for the widget.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(W(control));
    return face == nullptr ? std::string() : Q(face->text(text));
  }

  // Declared before window_, so it is built first and destroyed last, outliving the window built
  // on it.
  QtToolkit tk_;
  MainWindow window_;
  QTimer dialog_timer_;
  // Becomes null when the dialog is deleted, so a later dialog at the same address still counts as
  // new.
  QPointer<QFileDialog> current_dialog_;
  // The answer for current_dialog_; empty means cancel.
  std::string current_answer_;
  std::vector<std::string> answers_;
  // The title of each dialog met, in order, for ChooserTitles.
  std::vector<std::string> titles_;
};

}  // namespace

// The Qt build's factory for the shared tests; each call makes a new toolkit and window.
std::unique_ptr<WindowDriver> StartWindow(std::string_view argument) {
  return std::make_unique<QtWindowDriver>(argument);
}

}  // namespace corvane::testing
