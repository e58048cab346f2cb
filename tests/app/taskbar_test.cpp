// The taskbar progress signal on a private session bus, and a bus that never answers.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QVariantMap>

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/qt/taskbar_indicator.h"
#include "app/qt_environment.h"
#include "jobs/job_host.h"
#include "jobs/progress_report.h"
#include "support/deadline.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

using testing::TempDir;

// Lets Qt work until `done` holds, for at most `limit`; a failure names `what` was awaited.
::testing::AssertionResult WaitUntil(std::string_view what, const std::function<bool()>& done,
                                     std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto step = [] {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  return testing::Waited(testing::PollUntil(limit, done, step), what, limit);
}

// A dbus-daemon of our own, listening in a scratch folder, for the length of one test.
class PrivateBus {
 public:
  explicit PrivateBus(const std::string& folder) {
    address_ = "unix:path=" + folder + "/bus";
    pid_ = ::fork();
    if (pid_ == 0) {
      const std::string listen = "--address=" + address_;
      ::execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", listen.c_str(),
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    const std::string socket = folder + "/bus";
    EXPECT_TRUE(WaitUntil(
        "the private bus's socket", [&] { return ::access(socket.c_str(), F_OK) == 0; },
        std::chrono::seconds(5)));
  }
  ~PrivateBus() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& address() const { return address_; }

 private:
  std::string address_;
  pid_t pid_ = -1;
};

struct Update {
  QString uri;
  QVariantMap properties;
};

// Receives the LauncherEntry updates.
class Listener : public QObject {
  Q_OBJECT

 public:
  std::vector<Update> updates;

 public slots:
  void OnUpdate(const QDBusMessage& message) {
    if (message.arguments().size() != 2) return;
    updates.push_back(
        {message.arguments()[0].toString(), qdbus_cast<QVariantMap>(message.arguments()[1])});
  }
};

// The job's side of the window, reduced to the taskbar: the rest is left undone. Its clock moves
// on by more than the drawing pace between two readings, so that every refresh is drawn, as on a
// slow machine.
class TaskbarOnlyHost : public JobHost {
 public:
  explicit TaskbarOnlyHost(TaskbarIndicator& taskbar) : taskbar_(taskbar) {}
  std::u16string PasswordText() override { return {}; }
  std::string SourcePath() override { return {}; }
  int EngineLevel() override { return 0; }
  void ShowEngineLevel(int) override {}
  void PostNotice(std::string_view, std::string_view) override {}
  void ResetJobProgress(int64_t) override {}
  void SetJobProgress(int64_t) override {}
  void SetTaskbarState(TaskbarState state) override { taskbar_.SetState(state); }
  void SetTaskbarValue(int64_t percent) override { taskbar_.SetValue(percent); }
  bool SnapshotEscape() override { return false; }
  void DrainEvents() override {}
  bool EscapePressedSinceSnapshot() override { return false; }
  int64_t Milliseconds() override { return now_ms_ += 2 * ProgressReporter::kDrawIntervalMs; }
  void Beep(int, int) override {}
  void DelayMs(int) override {}

 private:
  TaskbarIndicator& taskbar_;
  int64_t now_ms_ = 0;
};

TEST(TaskbarTest, SendsProgressUpdatesOnTheSessionBus) {
  TempDir dir;
  PrivateBus bus(dir.path());
  ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);

  QDBusConnection listener =
      QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "listener");
  ASSERT_TRUE(listener.isConnected());
  Listener received;
  TaskbarIndicator taskbar(QStringLiteral("corvane"));
  ASSERT_TRUE(listener.connect(QString(), taskbar.ObjectPath(),
                               QStringLiteral("com.canonical.Unity.LauncherEntry"),
                               QStringLiteral("Update"), &received, SLOT(OnUpdate(QDBusMessage))));

  taskbar.Start();
  ASSERT_TRUE(WaitUntil("the indicator to connect", [&] { return taskbar.connected(); }));
  // Once connected, the indicator sends the state it has (no progress, 0).
  ASSERT_TRUE(WaitUntil("the first update", [&] { return received.updates.size() == 1; }));
  EXPECT_FALSE(received.updates[0].properties.value("progress-visible").toBool());
  received.updates.clear();

  taskbar.SetState(TaskbarState::kNormal);
  taskbar.SetValue(250);  // clamped to 100
  taskbar.SetValue(-5);   // clamped to 0
  taskbar.SetState(TaskbarState::kNoProgress);
  ASSERT_TRUE(WaitUntil("four updates", [&] { return received.updates.size() >= 4; }));

  std::vector<std::pair<double, bool>> seen;
  for (const Update& update : received.updates) {
    EXPECT_EQ(update.uri, QStringLiteral("application://corvane.desktop"));
    seen.emplace_back(update.properties.value("progress").toDouble(),
                      update.properties.value("progress-visible").toBool());
  }
  EXPECT_EQ(seen, (std::vector<std::pair<double, bool>>{
                      {0.0, true}, {1.0, true}, {0.0, true}, {0.0, false}}));
  EXPECT_EQ(taskbar.state(), TaskbarState::kNoProgress);
  EXPECT_EQ(taskbar.value(), 0);
  received.updates.clear();

  // A 200 MB job wakes the docks on the bus a few hundred times at most: once for each value and
  // state the taskbar shows, not at each of its thousands of refreshes. (The same bus: a process
  // reads the session bus's address once.)
  TaskbarOnlyHost host(taskbar);
  ProgressReporter reporter(host);
  constexpr int64_t kBlocks = 200'000'000 / 8;
  reporter.StartProgress(kBlocks);
  for (int64_t block = 0; block < kBlocks; ++block) ASSERT_FALSE(reporter.RefreshProgress(block));
  reporter.FinishJob(JobKind::kEncryption, 0,
                     OutputTarget::File("out.cv3", OutputTarget::Existing::kKeep));
  // The last signal turns the progress off; every one before it has arrived by then.
  ASSERT_TRUE(WaitUntil("the signal that turns the progress off", [&] {
    return !received.updates.empty() &&
           !received.updates.back().properties.value("progress-visible").toBool();
  }));
  EXPECT_LE(received.updates.size(), 300u);
  EXPECT_GE(received.updates.size(), 50u) << "the progress shows as it goes";
}

TEST(TaskbarTest, SilentBusNeverHoldsUpTheWindow) {
  TempDir dir;
  // A socket that accepts connections and never says a word.
  const std::string path = dir / "silent";
  const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un where{};
  where.sun_family = AF_UNIX;
  std::snprintf(where.sun_path, sizeof(where.sun_path), "%s", path.c_str());
  ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&where), sizeof(where)), 0);
  ASSERT_EQ(::listen(server, 4), 0);
  const std::string address = "unix:path=" + path;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);

  EXPECT_FALSE(SessionBusAnswers(address, 200));
  {
    TaskbarIndicator taskbar(QStringLiteral("corvane"));
    taskbar.Start();  // returns at once: the probe runs on its own thread
    taskbar.SetState(TaskbarState::kNormal);
    taskbar.SetValue(42);
    EXPECT_EQ(taskbar.value(), 42);
    EXPECT_FALSE(taskbar.connected());
  }  // and the indicator can be let go while the probe waits
  ::close(server);

  EXPECT_FALSE(SessionBusAnswers("", 200));
  EXPECT_FALSE(SessionBusAnswers("tcp:host=localhost,port=1", 200));
  EXPECT_FALSE(SessionBusAnswers("unix:path=" + dir / "nothing-here", 200));
}

}  // namespace
}  // namespace corvane

#include "taskbar_test.moc"
