// CRYPT and DECRYPT on the real window under Qt's offscreen platform: typing into the fields,
// clicking the image buttons, the bar re-created with the job's range, and Escape pressed while a
// job runs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/controls.h"
#include "app/event_loop.h"
#include "app/main_window.h"
#include "app/qt/qt_toolkit.h"
#include "app/qt_environment.h"
#include "jobs/messages.h"
#include "support/golden.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

namespace c = controls;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

class WindowJobsQtTest : public ::testing::Test {
 protected:
  WindowJobsQtTest() { Start(""); }

  // Opens the window afresh, started with `argument`.
  void Start(const std::string& argument) {
    window_.reset();
    tk_.reset();
    tk_.emplace(QtToolkitOptions{"null", QStringLiteral("corvane")});
    window_.emplace(*tk_, argument);
    window_->Open();
  }

  // Fetches the queued events and dispatches them as the event loop does.
  void Pump() {
    for (EventType type = tk_->PollEvent(); type != EventType::kNone; type = tk_->PollEvent()) {
      if (type == EventType::kControl) {
        DispatchControlEvent(*window_, tk_->EventControl(), tk_->EventKind());
      }
    }
  }
  void Click(int number) {
    auto* button = qobject_cast<QAbstractButton*>(tk_->control(number));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    Pump();
  }
  void Type(int number, const std::string& text) {
    auto* edit = qobject_cast<QLineEdit*>(tk_->control(number));
    ASSERT_NE(edit, nullptr);
    edit->clear();
    QTest::keyClicks(edit, QString::fromStdString(text));
    Pump();
  }
  std::string LastEnglish() {
    const QString text =
        qobject_cast<QPlainTextEdit*>(tk_->control(c::kEnglishPane))->toPlainText();
    return text.split('\n').last().toStdString();
  }

  TempDir dir_;
  std::optional<QtToolkit> tk_;
  std::optional<MainWindow> window_;
};

TEST_F(WindowJobsQtTest, CryptAndDecryptThroughTheWidgets) {
  // A JPEG header: after a decryption the window checks that the file looks like its name.
  const std::string source = "\xFF\xD8\xFF\xE0" + testing::PatternBytes(12345 - 4, 11);
  WriteFileBytes(dir_ / "photo.jpg", source);
  Type(c::kFileField, dir_ / "photo.jpg");
  Type(c::kPasswordField, "hunter2");
  Click(c::kCryptButton);
  ASSERT_EQ(LastEnglish(), "Created file : " + (dir_ / "photo.jpg.cv3"));
  auto* bar = qobject_cast<QProgressBar*>(tk_->control(c::kJobProgress));
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->maximum(), 12345 / 8 - 1);
  EXPECT_EQ(bar->value(), 0);

  std::filesystem::rename(dir_ / "photo.jpg", dir_ / "original.jpg");
  Type(c::kFileField, dir_ / "photo.jpg.cv3");
  Click(c::kDecryptButton);
  EXPECT_EQ(LastEnglish(), "Created file : " + (dir_ / "photo.jpg"));
  EXPECT_TRUE(ReadFileBytes(dir_ / "photo.jpg") == source);
}

// A job of no or one block gives the bar a range with no room (0..-1, 0..0), which Qt shows as an
// endless busy animation: the idle bar must look empty instead.
TEST_F(WindowJobsQtTest, BarLooksIdleAfterAJobOnAFewBytes) {
  for (const size_t size : {0, 7, 8, 15}) {
    SCOPED_TRACE(size);
    const std::string name = "tiny" + std::to_string(size);
    WriteFileBytes(dir_ / name, testing::PatternBytes(size, 13));
    Type(c::kFileField, dir_ / name);
    Type(c::kPasswordField, "pw");
    Click(c::kCryptButton);
    ASSERT_EQ(LastEnglish(), "Created file : " + (dir_ / (name + ".cv3")));
    for (int round = 0; round < 2; ++round) {
      auto* bar = qobject_cast<QProgressBar*>(tk_->control(c::kJobProgress));
      ASSERT_NE(bar, nullptr);
      EXPECT_LT(bar->minimum(), bar->maximum());
      EXPECT_EQ(bar->value(), bar->minimum());
      if (round == 0) {
        std::filesystem::remove(dir_ / name);
        Type(c::kFileField, dir_ / (name + ".cv3"));
        Click(c::kDecryptButton);
        ASSERT_EQ(LastEnglish(), "Created file : " + (dir_ / name));
      }
    }
  }
}

TEST_F(WindowJobsQtTest, EscapePressedDuringTheJobStopsIt) {
  WriteFileBytes(dir_ / "small.bin", testing::PatternBytes(200, 12));  // 25 blocks
  Type(c::kFileField, dir_ / "small.bin");
  Type(c::kPasswordField, "pw");
  // Delivered by the first refresh's drain, seen by the next refresh's snapshot.
  QApplication::postEvent(tk_->control(c::kPasswordField),
                          new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  Click(c::kCryptButton);
  EXPECT_EQ(LastEnglish(), "Stopped by the user !");
  EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"small.bin"});
  EXPECT_FALSE(tk_->control(c::kCryptButton)->isHidden());
}

// A name that is not UTF-8 (a Latin-1 byte), given as the start argument as file managers give it:
// the field cannot show it exactly and says so, and CRYPT encrypts that very file under its name.
// Once the field is edited, what it shows is what is used.
TEST_F(WindowJobsQtTest, AStartFileNamedWithALatin1ByteIsEncryptedUnderItsOwnBytes) {
  const std::string name = "latin\xE9.txt";
  WriteFileBytes(dir_ / name, testing::PatternBytes(100, 3));
  Start(dir_ / name);
  EXPECT_EQ(LastEnglish(), messages::kNameNotText.english);
  EXPECT_EQ(tk_->GetControlText(c::kFileField), dir_ / name);
  Type(c::kPasswordField, "pw");
  Click(c::kCryptButton);
  EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{name, name + ".cv3"}));

  WriteFileBytes(dir_ / "plain.txt", "text");
  Type(c::kFileField, dir_ / "plain.txt");
  EXPECT_EQ(tk_->GetControlText(c::kFileField), dir_ / "plain.txt");
}

}  // namespace
}  // namespace corvane
