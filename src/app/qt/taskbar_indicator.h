#pragma once
// Progress on the program's launcher or taskbar entry, sent as the LauncherEntry "Update" signal
// on the session bus (docks and panels that know it show a bar on the program's icon; the others
// ignore it). The bus is reached lazily on a worker thread, after a short probe with a time
// limit, so that a missing or silent bus never holds up the window: until the connection is up,
// and for good when there is none, the calls only remember the last state and value.

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <thread>

#include "runtime/taskbar_state.h"

namespace corvane {

class TaskbarIndicator : public QObject {
 public:
  // `desktop_id` names the program's desktop entry without ".desktop".
  explicit TaskbarIndicator(QString desktop_id);
  ~TaskbarIndicator() override;

  // Starts reaching the bus in the background; the state starts as "no progress" at 0 of 100.
  void Start();
  // Shown while a job has progress; an error makes the entry ask for attention.
  void SetState(TaskbarState state);
  // Clamped to 0..100.
  void SetValue(int64_t percent);

  // True once the bus connection is up (for tests).
  bool connected() const { return connected_.load(); }
  // The object path and application URI that the signal carries.
  QString ObjectPath() const;
  QString ApplicationUri() const;
  TaskbarState state() const { return state_; }
  int value() const { return value_; }

 private:
  void Connect();  // on the worker thread
  void Send();

  QString desktop_id_;
  QString connection_name_;
  TaskbarState state_ = TaskbarState::kNoProgress;
  int value_ = 0;
  std::atomic<bool> connected_{false};
  std::thread worker_;
};

// Tries the session bus's socket with a time limit: true when it answers the authentication
// greeting. Only "unix:path=" and "unix:abstract=" addresses are tried.
bool SessionBusAnswers(const std::string& address, int timeout_ms);

}  // namespace corvane
