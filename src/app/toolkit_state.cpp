#include "app/toolkit_state.h"

#include <utility>

namespace corvane {

void EventQueue::PushDrop(std::u16string path) {
  dropped_paths_.push_back(std::move(path));
  Push({EventType::kDrop, -1, {}});
}

EventType EventQueue::Pop() {
  if (events_.empty()) return EventType::kNone;
  current_ = events_.front();
  events_.pop_front();
  if (current_.type == EventType::kDrop && !dropped_paths_.empty()) {
    dropped_path_ = std::move(dropped_paths_.front());
    dropped_paths_.pop_front();
  }
  return current_.type;
}

void AccessibleTexts::Set(int control, std::string_view name, std::string_view description) {
  texts_[control] = {std::string(name), std::string(description)};
}

const AccessibleTexts::Text* AccessibleTexts::Find(int control) const {
  auto found = texts_.find(control);
  return found == texts_.end() ? nullptr : &found->second;
}

OptionGroups::Membership OptionGroups::Created(bool option) {
  if (!option) {
    last_was_option_ = false;
    return {};
  }
  const bool first = !last_was_option_;
  if (first) ++groups_;
  last_was_option_ = true;
  return {groups_, first};
}

}  // namespace corvane
