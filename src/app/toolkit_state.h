#pragma once
// What every toolkit keeps the same way, whatever system draws its window: the queue of events
// with the files of the drops, the accessible texts given per control number, the state of the
// Escape key that a job looks at, the grouping of options, and which bitmaps DecodeBitmap takes.
// Each toolkit holds these and only feeds them what its system reports, so the Qt, Win32 and
// scripted toolkits cannot drift apart.

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/toolkit.h"

namespace corvane {

// One event as the shell fetches it: what happened, to which control (or menu item), and how.
struct QueuedEvent {
  EventType type = EventType::kNone;
  int control = -1;
  ControlEvent kind = ControlEvent::kLeftClick;
};

// The events waiting for the shell, in the order they came. A drop carries its file, which
// becomes DroppedPath() when that drop is handed out, and not before: the path of a drop still
// queued never shows through an earlier event.
class EventQueue {
 public:
  void Push(QueuedEvent event) { events_.push_back(event); }
  void PushDrop(std::u16string path);
  bool empty() const { return events_.empty(); }
  // Hands out the next event and returns its type; kNone (and no change) when none is queued.
  EventType Pop();
  // The event last handed out.
  const QueuedEvent& current() const { return current_; }
  // The file of the last drop handed out.
  const std::u16string& dropped_path() const { return dropped_path_; }

 private:
  std::deque<QueuedEvent> events_;
  std::deque<std::u16string> dropped_paths_;  // the files of the queued drops, in their order
  QueuedEvent current_;
  std::u16string dropped_path_;
};

// The name and description of each control number for assistive technology. They belong to the
// number, not to the control: they may be given before the control exists, and a control created
// again under the number gets them again.
class AccessibleTexts {
 public:
  struct Text {
    std::string name;
    std::string description;
  };
  void Set(int control, std::string_view name, std::string_view description);
  // The texts given for `control`, or nullptr when none were.
  const Text* Find(int control) const;

 private:
  std::map<int, Text> texts_;
};

// The Escape key as a job sees it: a snapshot per refresh, in which Escape counts when it is down
// at the snapshot or was pressed since the snapshot before (a short tap between two refreshes
// still stops the job). A job looks only at presses made after the event that started it.
class EscapeState {
 public:
  // The key went down (auto-repeats included) or up in the window; a toolkit that loses the
  // keyboard while the key is down reports it released.
  void Pressed() {
    held_ = true;
    pressed_ = true;
  }
  void Released() { held_ = false; }
  // Called when an event is handed out: the job it may start ignores the presses before it.
  void ForgetPresses() { pressed_ = false; }
  // Takes the snapshot; `down_now` is whether the key is down now as the system tells it.
  void Snapshot(bool down_now) {
    snapshot_ = down_now || pressed_;
    pressed_ = false;
  }
  // Whether Escape counts at the last snapshot.
  bool down() const { return snapshot_; }
  // Whether the key is down as the presses and releases reported so far tell it.
  bool held() const { return held_; }
  // Whether a press was reported since the last snapshot.
  bool pressed() const { return pressed_; }

 private:
  bool held_ = false;
  bool pressed_ = false;
  bool snapshot_ = false;
};

// Options created one after another form one group: checking one clears the others. Every
// control creation is told here, in order; any other control ends the group in progress.
class OptionGroups {
 public:
  struct Membership {
    int group = 0;       // 1, 2, ... for an option; 0 for any other control
    bool first = false;  // the option opens its group
  };
  Membership Created(bool option);

 private:
  int groups_ = 0;
  bool last_was_option_ = false;
};

// A BMP file image that DecodeBitmap takes: 24 bits a pixel, uncompressed, one plane, a width
// above zero, a height other than zero (negative for rows stored top down), and every row within
// the data, from the offset the file header gives. ReadBitmap24 gives where its rows are, or
// nothing when `bmp` is no such image.
struct Bitmap24 {
  uint32_t pixels_offset = 0;  // where the rows start in the file image
  uint64_t pixels_size = 0;    // the bytes of all rows, each padded to four bytes
};
std::optional<Bitmap24> ReadBitmap24(std::span<const std::uint8_t> bmp);
inline bool IsBitmap24(std::span<const std::uint8_t> bmp) {
  return ReadBitmap24(bmp).has_value();
}

}  // namespace corvane
