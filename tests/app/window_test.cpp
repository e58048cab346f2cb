// The Qt window's own tests on Qt's offscreen platform (what a user must find alike on every
// toolkit is in the shared window suite, window_suite.cpp, which this program runs too): Qt's
// roles and protected text for assistive technology, the controls' ranges and pictures, the
// file dialogs' filter and start folder, Qt's words in French, the tree's scrolling, the list's
// types from names, the desktop entry, and the Qt widgets behind the toolkit's operations (what
// every toolkit must do is in the toolkit contract, toolkit_contract.h, which this program runs).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/controls.h"
#include "app/event_loop.h"
#include "app/key_files.h"
#include "app/main_window.h"
#include "app/output_naming.h"
#include "app/qt/folder_views.h"
#include "app/qt/qt_toolkit.h"
#include "app/qt_environment.h"
#include "app/toolkit_contract.h"
#include "support/deadline.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

namespace c = controls;
using testing::PatternBytes;
using testing::TempDir;
using testing::WriteFileBytes;

// Lets Qt work until `done` holds (the file models load in the background), for at most ten
// seconds; a failure names `what` was awaited.
::testing::AssertionResult WaitUntil(std::string_view what, const std::function<bool()>& done) {
  constexpr auto kLimit = std::chrono::seconds(10);
  return testing::Waited(testing::PollUntil(kLimit, done, [] { QTest::qWait(10); }), what, kLimit);
}

std::string Q(const QString& text) {
  return text.toStdString();
}

class WindowTest : public ::testing::Test {
 protected:
  explicit WindowTest(std::string_view argument = "")
      : tk_(QtToolkitOptions{"null", QStringLiteral("corvane")}), window_(tk_, argument) {
    window_.Open();
    window_.actions() = {
        [this](MainWindow& w) { calls_.push_back("prepare-encryption:" + w.state().dest_dir); },
        [this](MainWindow& w) { calls_.push_back("prepare-decryption:" + w.state().dest_dir); },
        [this](MainWindow&) { calls_.push_back("encryption-job"); },
        [this](MainWindow&) { calls_.push_back("decryption-job"); },
    };
    // Plays the user's part in the file dialogs: each new dialog takes the next answer ("" or
    // none cancels), given again on every tick until the dialog has closed (a dialog may still
    // be loading the answer's folder and ignore the first one).
    QObject::connect(&dialog_timer_, &QTimer::timeout, [this] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr || !dialog->isVisible()) return;
      if (dialog != current_dialog_) {
        current_dialog_ = dialog;
        dialog_titles_.push_back(Q(dialog->windowTitle()));
        dialog_folders_.push_back(Q(dialog->directory().absolutePath()));
        dialog_look_in_.push_back(Q(dialog->labelText(QFileDialog::LookIn)));
        dialog_filters_.push_back(Q(dialog->nameFilters().join(QLatin1Char(';'))));
        current_answer_.clear();
        if (!answers_.empty()) {
          current_answer_ = answers_.front();
          answers_.erase(answers_.begin());
        }
        return;
      }
      if (current_answer_.empty()) {
        dialog->reject();
      } else {
        // Typed into the name field, as a user would.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(QString::fromStdString(current_answer_));
        static_cast<QDialog*>(dialog)->accept();
      }
    });
    dialog_timer_.start(10);
  }

  // Fetches the queued events and dispatches them as the event loop does.
  void Pump() {
    for (;;) {
      switch (tk_.PollEvent()) {
        case EventType::kNone:
          return;
        case EventType::kControl:
          DispatchControlEvent(window_, tk_.EventControl(), tk_.EventKind());
          break;
        case EventType::kMenu:
          HandleMenuItem(window_, tk_.EventControl());
          break;
        case EventType::kDrop:
          HandleDrop(window_);
          break;
        case EventType::kClose:
          closed_ = true;
          break;
      }
    }
  }

  QWidget* W(int number) { return tk_.control(number); }
  template <typename T>
  T* As(int number) {
    T* widget = qobject_cast<T*>(W(number));
    EXPECT_NE(widget, nullptr) << number;
    return widget;
  }
  void Click(int number) {
    auto* button = As<QAbstractButton>(number);
    // A wide radio button is hit near its indicator.
    const QPoint where = qobject_cast<QRadioButton*>(button) != nullptr
                             ? QPoint(8, button->height() / 2)
                             : button->rect().center();
    QTest::mouseClick(button, Qt::LeftButton, {}, where);
    Pump();
  }
  // Types as a keyboard would; characters beyond ASCII arrive as key events with their text.
  void Type(int number, const QString& text) {
    auto* edit = As<QLineEdit>(number);
    for (const QChar ch : text) {
      if (ch.unicode() < 128) {
        QTest::keyClick(edit, ch.toLatin1());
      } else {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(edit, &press);
      }
    }
    Pump();
  }
  std::string Text(int number) { return tk_.GetControlText(number); }
  FileList* List() { return dynamic_cast<FileList*>(W(c::kFileList)); }
  FolderTree* Tree() { return dynamic_cast<FolderTree*>(W(c::kFolderTree)); }

  // Shows `folder` in the list and waits until it lists `count` files.
  void ShowInList(const std::string& folder, int count) {
    tk_.SetControlText(c::kFileList, folder);
    ASSERT_TRUE(WaitUntil("the list to show the folder's files", [&] {
      return List()->model()->rowCount(List()->rootIndex()) == count;
    })) << folder;
  }
  QModelIndex ListLine(const std::string& name) {
    for (int row = 0; row < List()->model()->rowCount(List()->rootIndex()); ++row) {
      const QModelIndex index = List()->model()->index(row, 0, List()->rootIndex());
      if (Q(index.data().toString()) == name) return index;
    }
    return {};
  }
  QtToolkit tk_;
  MainWindow window_;
  std::vector<std::string> calls_;
  QTimer dialog_timer_;
  QPointer<QFileDialog> current_dialog_;
  std::string current_answer_;
  std::vector<std::string> answers_;  // "" cancels
  std::vector<std::string> dialog_titles_;
  std::vector<std::string> dialog_folders_;
  std::vector<std::string> dialog_look_in_;  // the chooser's own words, by Qt
  std::vector<std::string> dialog_filters_;
  bool closed_ = false;
};

// --- Start-up ---------------------------------------------------------------------------------

// The window's size, place and title are in the shared window suite; Qt also gives it its icon.
TEST_F(WindowTest, WindowHasItsIcon) {
  EXPECT_FALSE(tk_.window()->windowIcon().isNull());
}

// The start-up state a user sees is in the shared window suite; these are the Qt controls' own
// ranges and pictures.
TEST_F(WindowTest, ControlsHaveTheirRangesAndPictures) {
  EXPECT_EQ(As<QSlider>(c::kEngineSlider)->maximum(), 63);
  EXPECT_NE(As<QSlider>(c::kEngineSlider)->tickPosition(), QSlider::NoTicks);
  EXPECT_EQ(As<QProgressBar>(c::kJobProgress)->maximum(), 100);
  EXPECT_EQ(As<QProgressBar>(c::kJobProgress)->value(), 0);
  EXPECT_EQ(As<QLabel>(c::kBanner)->pixmap().size(), QSize(728, 53));
  EXPECT_EQ(As<QPushButton>(c::kCryptButton)->iconSize(), QSize(352, 72));
  EXPECT_EQ(As<QPushButton>(c::kDecryptButton)->iconSize(), QSize(352, 72));
}

// The columns' widths are in the shared window suite; their titles are Qt's own words.
TEST_F(WindowTest, FileListColumnsHaveQtsTitles) {
  FileList* list = List();
  const char* titles[] = {"Name", "Size", "Type", "Date Modified"};
  for (int column = 0; column < 4; ++column) {
    EXPECT_EQ(Q(list->model()->headerData(column, Qt::Horizontal).toString()), titles[column]);
  }
  EXPECT_EQ(tk_.GetListItemText(c::kFileList, -1), "Name");
}

// --- Typing and clicking ----------------------------------------------------------------------

// What the key chooser offers, by Qt's dialog: every file, from the home folder.
TEST_F(WindowTest, KeyChooserOffersEveryFileFromHome) {
  answers_ = {""};
  Click(c::kRedKeyButton);
  ASSERT_EQ(dialog_titles_.size(), 1u);
  EXPECT_EQ(dialog_titles_[0], "Choose Red key");
  EXPECT_EQ(dialog_filters_[0], "All Files (*)");
  EXPECT_EQ(dialog_folders_[0], Q(QDir::homePath()));
}

// --- Folder tree ------------------------------------------------------------------------------

// Whether a line of a view is shown from top to bottom (its width may exceed the view's).
bool LineInView(const QTreeView* tree, const QModelIndex& line) {
  const QRect rect = tree->visualRect(line);
  return rect.isValid() && rect.top() >= 0 && rect.bottom() < tree->viewport()->height();
}

TEST_F(WindowTest, TreeScrollsSidewaysToADeepFolder) {
  TempDir dir;
  std::string deep = dir.path();
  for (int level = 0; level < 6; ++level)
    deep += "/a-folder-with-a-long-name-" + std::to_string(level);
  std::filesystem::create_directories(deep);
  FolderTree* tree = Tree();
  tk_.SetControlText(c::kFolderTree, deep + "/");
  ASSERT_EQ(Text(c::kFolderTree), deep + "/");
  // The name is not cut off: the tree is wider than its view and scrolls so the name starts in it.
  ASSERT_TRUE(WaitUntil("the tree to scroll to the start of the deep folder's name", [&] {
    const QRect line = tree->visualRect(tree->currentIndex());
    return LineInView(tree, tree->currentIndex()) && line.left() >= 0 &&
           line.left() <= tree->viewport()->width() / 2;
  }));
  EXPECT_GT(tree->horizontalScrollBar()->maximum(), 0);
  EXPECT_GE(
      tree->columnWidth(0),
      tree->visualRect(tree->currentIndex()).left() + tree->horizontalScrollBar()->value() +
          tree->fontMetrics().horizontalAdvance(QStringLiteral("a-folder-with-a-long-name-5")));
}

TEST_F(WindowTest, OpenedFolderBringsItsSubFoldersIntoView) {
  TempDir dir;
  constexpr int kChildren = 40;
  for (int i = 0; i < kChildren; ++i) {
    std::filesystem::create_directories(dir / ("opened/sub" + std::to_string(10 + i)));
  }
  FolderTree* tree = Tree();
  tk_.SetControlText(c::kFolderTree, dir / "opened/");
  const QModelIndex folder = tree->currentIndex();
  ASSERT_EQ(Q(tree->Folder()), dir / "opened/");
  ASSERT_TRUE(WaitUntil("the folder to be in view", [&] { return LineInView(tree, folder); }));
  ASSERT_FALSE(tree->isExpanded(folder));

  QTest::keyClick(tree, Qt::Key_Right);  // the user opens it
  ASSERT_TRUE(tree->isExpanded(folder));
  const QAbstractItemModel* model = tree->model();
  // As many sub-folders as fit below the folder, which stays in view itself.
  EXPECT_TRUE(WaitUntil("the opened folder's sub-folders to come into view", [&] {
    const int lines_in_view = tree->viewport()->height() / tree->visualRect(folder).height();
    if (model->rowCount(folder) != kChildren) return false;
    return LineInView(tree, model->index(lines_in_view - 2, 0, folder)) && LineInView(tree, folder);
  }));
}

// --- The file list reads names only -----------------------------------------------------------

// Opens a pipe for writing and closes it at once, so that whatever may have opened it for reading
// is let go.
class PipeReleaser {
 public:
  explicit PipeReleaser(std::string path) : path_(std::move(path)) {}
  ~PipeReleaser() {
    const int fd = ::open(path_.c_str(), O_RDWR | O_NONBLOCK);
    if (fd >= 0) {
      [[maybe_unused]] const ssize_t written = ::write(fd, "x", 1);
      ::close(fd);
    }
  }

 private:
  std::string path_;
};

TEST_F(WindowTest, ListTakesTypesFromNamesAndNeverOpensAFile) {
  TempDir dir;
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + PatternBytes(200, 1);
  WriteFileBytes(dir / "picture.txt", png);
  WriteFileBytes(dir / "no-extension", png);
  // A pipe blocks whoever opens it for reading: listing its folder must not.
  ASSERT_EQ(::mkfifo((dir / "pipe.txt").c_str(), 0600), 0);
  const PipeReleaser release(dir / "pipe.txt");
  ShowInList(dir.path() + "/", 2);  // a pipe is not a file to list
  auto type_of = [&](const std::string& name) {
    const QModelIndex line = ListLine(name);
    return Q(line.siblingAtColumn(2).data().toString());
  };
  const QMimeDatabase types;
  EXPECT_EQ(type_of("picture.txt"),
            Q(types.mimeTypeForName(QStringLiteral("text/plain")).comment()));
  EXPECT_EQ(type_of("no-extension"),
            Q(types.mimeTypeForName(QStringLiteral("application/octet-stream")).comment()));
  EXPECT_NE(type_of("no-extension"),
            Q(types.mimeTypeForName(QStringLiteral("image/png")).comment()));
}

// --- Qt's own words in the user's language ----------------------------------------------------

TEST_F(WindowTest, FrenchUsersSeeQtsWordsInFrench) {
  QTranslator* french = InstallQtTranslations(*qApp, QLocale(QLocale::French, QLocale::France));
  ASSERT_NE(french, nullptr) << "Qt's translations are not installed (qt6-translations-l10n)";
  // Qt's words, which may differ from other desktops' ("Date de modification").
  const char* titles[] = {"Nom", "Taille", "Type", "Dernière modification"};
  for (int column = 0; column < 4; ++column) {
    EXPECT_EQ(Q(List()->model()->headerData(column, Qt::Horizontal).toString()), titles[column]);
  }
  EXPECT_EQ(tk_.GetListItemText(c::kFileList, -1), "Nom");
  answers_ = {"", ""};
  Click(c::kDestOpenButton);
  Click(c::kRedKeyButton);
  QCoreApplication::removeTranslator(french);
  delete french;
  ASSERT_EQ(dialog_look_in_.size(), 2u);
  EXPECT_EQ(dialog_look_in_[0], "Voir dans :");
  EXPECT_EQ(dialog_filters_[1], "Tous les fichiers (*)");
  // The window's own captions do not change with the language.
  EXPECT_EQ(dialog_titles_[0], "Choisissez un répertoire");
  EXPECT_EQ(Q(As<QPushButton>(c::kPasswordClear)->text()), "Clear");
}

// --- Toolkit operations -----------------------------------------------------------------------

// Creating again under a number is in the toolkit contract; on Qt the old widget is gone and the
// new one sits at its own place, and a range beyond an int is shown scaled.
TEST_F(WindowTest, CreatingAgainDestroysTheOldWidget) {
  QPointer<QWidget> old = W(c::kPasswordClear);
  tk_.CreateButton(c::kPasswordClear, Rect{1, 2, 30, 20}, "Again", ButtonStyle::kPlain);
  EXPECT_TRUE(old.isNull());
  EXPECT_EQ(Q(As<QPushButton>(c::kPasswordClear)->text()), "Again");
  EXPECT_EQ(W(c::kPasswordClear)->geometry(), QRect(1, 2, 30, 20));
  tk_.CreateProgressBar(c::kJobProgress, c::kJobProgressRect, 0, int64_t{5} << 33);
  tk_.SetControlState(c::kJobProgress, int64_t{5} << 32);
  EXPECT_EQ(tk_.GetControlState(c::kJobProgress), int64_t{5} << 32);
  EXPECT_EQ(As<QProgressBar>(c::kJobProgress)->value(), 500000);
}

// A press and release is in the shared window suite; Qt also tells a key held down over
// several snapshots.
TEST_F(WindowTest, EscapeHeldDownIsSeenByEverySnapshot) {
  QTest::keyPress(W(c::kPasswordField), Qt::Key_Escape);
  tk_.SnapshotKeyboard();
  EXPECT_TRUE(tk_.KeyDown(Key::kEscape));
  tk_.SnapshotKeyboard();
  EXPECT_TRUE(tk_.KeyDown(Key::kEscape));
  QTest::keyRelease(W(c::kPasswordField), Qt::Key_Escape);
  tk_.SnapshotKeyboard();
  EXPECT_FALSE(tk_.KeyDown(Key::kEscape));
}

// --- The desktop ------------------------------------------------------------------------------

TEST_F(WindowTest, ProgramNamesItsDesktopEntry) {
  // packaging/org.corvane.Corvane.desktop: its file name, and its StartupWMClass, which X11
  // window managers compare with the window's class, the application name.
  EXPECT_EQ(Q(QGuiApplication::desktopFileName()), "org.corvane.Corvane");
  EXPECT_EQ(Q(QCoreApplication::applicationName()), "Corvane");
  EXPECT_EQ(Q(QtToolkitOptions{}.desktop_id), "org.corvane.Corvane");
}

// --- Accessibility ----------------------------------------------------------------------------

QString AccessibleText(QWidget* widget, QAccessible::Text text) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
  return face == nullptr ? QString() : face->text(text);
}

// The names are in the shared window suite; Qt also tells assistive technology each control's
// role and a toggle's state.
TEST_F(WindowTest, ControlsTellTheirRoles) {
  struct Expected {
    int control;
    QAccessible::Role role;
  };
  const Expected expected[] = {
      {c::kCryptButton, QAccessible::Button},
      {c::kDecryptButton, QAccessible::Button},
      {c::kFileField, QAccessible::EditableText},
      {c::kPasswordField, QAccessible::EditableText},
      {c::kRenameField, QAccessible::EditableText},
      {c::kDestField, QAccessible::EditableText},
      {c::kRedKeyButton, QAccessible::Button},
      {c::kRedKeyField, QAccessible::EditableText},
      {c::kBlueKeyField, QAccessible::EditableText},
      {c::kGreenKeyHide, QAccessible::CheckBox},  // a toggle, pressed at start-up
      {c::kEngineSlider, QAccessible::Slider},
      {c::kPasteButton, QAccessible::Button},
  };
  for (const Expected& k : expected) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(W(k.control));
    ASSERT_NE(face, nullptr) << k.control;
    EXPECT_EQ(face->role(), k.role) << k.control;
  }
  EXPECT_TRUE(QAccessible::queryAccessibleInterface(W(c::kGreenKeyHide))->state().checked);
}

TEST_F(WindowTest, PasswordAndKeyFieldsAreProtectedTextWhileHidden) {
  Type(c::kPasswordField, QStringLiteral("s3cret"));
  for (const KeyColour& colour : kKeyColours) {
    tk_.SetControlText(colour.field, "/keys/private-key.bin");
  }
  auto check = [this](int field, bool hidden) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(W(field));
    ASSERT_NE(face, nullptr) << field;
    EXPECT_EQ(face->state().passwordEdit, hidden) << field;
    const QString value = face->text(QAccessible::Value);
    EXPECT_EQ(value.contains(QStringLiteral("s3cret")) || value.contains(QStringLiteral("private")),
              !hidden)
        << field << " tells '" << Q(value) << "'";
    EXPECT_FALSE(face->text(QAccessible::Name).isEmpty()) << field;
  };
  check(c::kPasswordField, true);
  for (const KeyColour& colour : kKeyColours) {
    check(colour.field, true);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(W(colour.field))->state().readOnly);
  }
  // Shown, the fields are created again: plain text, under the same names.
  Click(c::kPasswordHide);
  Click(c::kRedKeyHide);
  check(c::kPasswordField, false);
  check(c::kRedKeyField, false);
  EXPECT_EQ(Q(AccessibleText(W(c::kPasswordField), QAccessible::Name)), "Password");
  EXPECT_EQ(Q(AccessibleText(W(c::kRedKeyField), QAccessible::Name)), "Red key");
  Click(c::kPasswordHide);
  check(c::kPasswordField, true);
}

}  // namespace
}  // namespace corvane

namespace corvane::testing {

struct QtMaker {
  static std::unique_ptr<Toolkit> Make() {
    return std::make_unique<QtToolkit>(QtToolkitOptions{"null", QStringLiteral("corvane")});
  }
  static void UserClosesWindow(Toolkit& tk) { static_cast<QtToolkit&>(tk).window()->close(); }
  static void UserTypesThenCloses(Toolkit& tk, int field, std::u16string_view text) {
    auto& qt = static_cast<QtToolkit&>(tk);
    const QString typed = QString::fromStdU16String(std::u16string(text));
    QTimer::singleShot(0, qt.window(), [&qt, field, typed] {
      QTest::keyClicks(qt.control(field), typed);
      qt.window()->close();
    });
  }
  static bool PutNoTextOnClipboard(Toolkit&) {
    auto* data = new QMimeData;
    data->setData(QStringLiteral("application/octet-stream"), QByteArray("\x01\x02", 2));
    QGuiApplication::clipboard()->setMimeData(data);
    return true;
  }
  static void UserPicksListLine(Toolkit& tk, int list, std::string_view name) {
    auto* view = dynamic_cast<FileList*>(static_cast<QtToolkit&>(tk).control(list));
    ASSERT_NE(view, nullptr);
    for (int line = 0; line < view->model()->rowCount(view->rootIndex()); ++line) {
      if (view->LineName(line) != name) continue;
      const QModelIndex index = view->model()->index(line, 0, view->rootIndex());
      QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
      return;
    }
    ADD_FAILURE() << "no line " << name;
  }
  static void UserTypes(Toolkit& tk, int field, std::u16string_view text) {
    QWidget* edit = static_cast<QtToolkit&>(tk).control(field);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, QString::fromStdU16String(std::u16string(text)));
  }
  static std::vector<EventType> LetWork(Toolkit& tk) {
    QTest::qWait(20);
    std::vector<EventType> seen;
    for (EventType type = tk.PollEvent(); type != EventType::kNone; type = tk.PollEvent()) {
      seen.push_back(type);
    }
    return seen;
  }
};
INSTANTIATE_TYPED_TEST_SUITE_P(Qt, ToolkitContract, QtMaker);

}  // namespace corvane::testing
