/*
 * Sends the program's launcher progress as a session-bus signal, but only once a bus connection
 * exists. Start runs Connect on a worker thread. Connect reads the bus address from the
 * environment and probes it with SessionBusAnswers, which makes a raw Unix-socket connection and
 * sends the authentication greeting under a time limit. Only if that probe succeeds does it open a
 * named Qt D-Bus connection, set connected_, and queue a Send on the object's thread. SetState and
 * SetValue store the new state or clamped value and call Send, which does nothing until connected_
 * is set. The destructor joins the worker before dropping the named connection.
 */
#include "app/qt/taskbar_indicator.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QMetaObject>
#include <QVariantMap>
#include <QtGlobal>

#include "app/window_rules.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace corvane {

namespace {

// One limit covers the whole probe: the connect and the wait for the reply share a single
// deadline.
constexpr int kProbeTimeoutMs = 1500;

// Waits for `fd` to be ready for `events` until `deadline`.
bool WaitReady(int fd, short events, std::chrono::steady_clock::time_point deadline) {
  // On EINTR the remaining time is recomputed, so retries never run past the deadline. The result
  // is true only when a requested event appears in revents; an error flag alone gives false.
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, events, 0};
    const int r = ::poll(&p, 1, static_cast<int>(left.count()));
    if (r > 0) return (p.revents & events) != 0;
    if (r == 0) return false;
    if (errno != EINTR) return false;
  }
}

// Owns a non-blocking, close-on-exec Unix stream socket and closes it on every return path of the
// probe; fd() is negative when socket() failed.
class Socket {
 public:
  Socket() : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

bool SessionBusAnswers(const std::string& address, int timeout_ms) {
  // The first entry of the list, e.g. "unix:path=/run/user/1000/bus,guid=...".
  const std::string first = address.substr(0, address.find(';'));
  // Only the first address of a semicolon-separated list is tried, and it must use the unix
  // transport.
  if (first.rfind("unix:", 0) != 0) return false;
  std::string path;
  bool abstract = false;
  // Starting at 5 skips "unix:". The comma-separated items are scanned, and a later path= or
  // abstract= replaces an earlier one. For example, "unix:path=/tmp/b,guid=x" yields the path
  // "/tmp/b".
  size_t start = 5;
  while (start < first.size()) {
    const size_t end = std::min(first.find(',', start), first.size());
    const std::string item = first.substr(start, end - start);
    if (item.rfind("path=", 0) == 0) path = item.substr(5);
    if (item.rfind("abstract=", 0) == 0) {
      path = item.substr(9);
      abstract = true;
    }
    start = end + 1;
  }
  sockaddr_un where{};
  where.sun_family = AF_UNIX;
  // The name plus one terminating byte must fit sun_path. The zeroed struct supplies that
  // terminator, and for abstract names it also supplies the leading NUL byte, which is why the
  // copy starts one byte in.
  if (path.empty() || path.size() + 1 > sizeof(where.sun_path)) return false;
  const size_t offset = abstract ? 1 : 0;
  std::memcpy(where.sun_path + offset, path.data(), path.size());
  const socklen_t length =
      static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() + 1);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  Socket socket;
  if (socket.fd() < 0) return false;
  // A non-blocking connect may report EINPROGRESS or EAGAIN; the probe then waits for the socket
  // to become writable within the same deadline.
  if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&where), length) != 0) {
    if (errno != EINPROGRESS && errno != EAGAIN) return false;
    if (!WaitReady(socket.fd(), POLLOUT, deadline)) return false;
  }
  char uid_hex[64];
  std::string uid = std::to_string(::getuid());
  // The greeting begins with the single NUL byte that D-Bus requires before authentication, so the
  // length 15 is given explicitly. After it comes AUTH EXTERNAL with the decimal uid hex-encoded
  // byte by byte: uid 1000 becomes "31303030".
  std::string greeting("\0AUTH EXTERNAL ", 15);
  for (char ch : uid) {
    std::snprintf(uid_hex, sizeof(uid_hex), "%02x", static_cast<unsigned char>(ch));
    greeting += uid_hex;
  }
  greeting += "\r\n";
  // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE. A short send also counts as
  // failure.
  if (::send(socket.fd(), greeting.data(), greeting.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(greeting.size())) {
    return false;
  }
  std::string reply;
  // Reads until a full line has arrived; a timeout, end of stream or read error gives up.
  while (reply.find("\r\n") == std::string::npos) {
    if (!WaitReady(socket.fd(), POLLIN, deadline)) return false;
    char buffer[256];
    const ssize_t n = ::recv(socket.fd(), buffer, sizeof(buffer), 0);
    if (n <= 0) return false;
    reply.append(buffer, static_cast<size_t>(n));
  }
  // A successful authentication is answered with "OK" followed by the server's id, so any other
  // reply counts as no answer.
  return reply.rfind("OK ", 0) == 0;
}

// The object's address is part of the connection name, so two indicators never share a named
// connection.
TaskbarIndicator::TaskbarIndicator(QString desktop_id)
    : desktop_id_(std::move(desktop_id)),
      connection_name_(QStringLiteral("corvane-taskbar-%1").arg(reinterpret_cast<quintptr>(this))) {
}

// Joining first guarantees Connect has finished before connected_ is read; the named connection is
// dropped only if it was opened.
TaskbarIndicator::~TaskbarIndicator() {
  if (worker_.joinable()) worker_.join();
  if (connected_) QDBusConnection::disconnectFromBus(connection_name_);
}

QString TaskbarIndicator::ApplicationUri() const {
  return QStringLiteral("application://%1.desktop").arg(desktop_id_);
}

QString TaskbarIndicator::ObjectPath() const {
  return QStringLiteral("/com/canonical/unity/launcherentry/%1").arg(qHash(ApplicationUri()));
}

void TaskbarIndicator::Start() {
  // The worker is joined only in the destructor, so at most one Connect ever runs.
  if (worker_.joinable()) return;
  worker_ = std::thread([this] { Connect(); });
}

void TaskbarIndicator::Connect() {
  const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
  // With no address, or no answer within the limit, the indicator stays disconnected for good and
  // Send stays a no-op.
  if (address.isEmpty() || !SessionBusAnswers(address.toStdString(), kProbeTimeoutMs)) return;
  const QDBusConnection bus =
      QDBusConnection::connectToBus(QDBusConnection::SessionBus, connection_name_);
  if (!bus.isConnected()) return;
  // This is set before the Send is queued, so the queued call sees the connection as up and sends
  // the latest stored state and value.
  connected_ = true;
  // Whatever was set before the bus was up goes out now, from the window's thread.
  QMetaObject::invokeMethod(
      this, [this] { Send(); }, Qt::QueuedConnection);
}

void TaskbarIndicator::SetState(TaskbarState state) {
  state_ = state;
  Send();
}

void TaskbarIndicator::SetValue(int64_t percent) {
  value_ = TaskbarPercent(percent);
  Send();
}

void TaskbarIndicator::Send() {
  // Before the connection is up, calls only update state_ and value_.
  if (!connected_) return;
  QDBusMessage update = QDBusMessage::createSignal(
      ObjectPath(), QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
  QVariantMap properties;
  // The 0..100 value is sent as a fraction: 45 becomes 0.45.
  properties.insert(QStringLiteral("progress"), value_ / 100.0);
  // The bar is hidden only for kNoProgress, and the entry is marked urgent only for kError.
  properties.insert(QStringLiteral("progress-visible"), state_ != TaskbarState::kNoProgress);
  properties.insert(QStringLiteral("urgent"), state_ == TaskbarState::kError);
  update << ApplicationUri() << properties;
  QDBusConnection(connection_name_).send(update);
}

}  // namespace corvane
