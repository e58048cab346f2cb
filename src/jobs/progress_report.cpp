#include "jobs/progress_report.h"

#include <cmath>
#include <utility>

#include "jobs/messages.h"
#include "jobs/printable_name.h"

namespace corvane {
namespace {

// Bytes per second that one pass of the engine is reckoned at, and the share that the password
// length adds: every 47 characters cost one more pass.
constexpr double kBytesPerSecond = 9600000.0;
constexpr double kPasswordCharsPerPass = 47.0;
// Each key file costs a minute per 18000 blocks of 8 bytes.
constexpr double kBlockBytes = 8.0;
constexpr double kKeyBlocksPerMinute = 18000.0;
constexpr double kSecondsPerMinute = 60.0;

constexpr int64_t kMaxRefreshInterval = 10000;
constexpr int64_t kRefreshesPerJob = 30;

constexpr int kEndBeepHz = 1800;
constexpr int kFirstEndBeepMs = 100;
constexpr int kEndBeepPauseMs = 8;
constexpr int kSecondEndBeepMs = 90;

// Rounds to the nearest integer, halves to the even neighbour, whatever the floating-point
// environment's rounding mode.
int64_t RoundHalfToEven(double value) {
  const double floor = std::floor(value);
  const double fraction = value - floor;
  double rounded = floor;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(floor, 2.0) != 0.0)) rounded = floor + 1.0;
  return static_cast<int64_t>(rounded);
}

std::string_view Plural(int64_t count) {
  return count > 1 ? "s" : "";
}

// "<head>12 secondes)" or "<head>1 minute et 16 secondes)", with the unit words of one language.
std::string DurationLine(std::string_view head, int64_t total_seconds, std::string_view minute_word,
                         std::string_view second_word) {
  const int64_t minutes = total_seconds / 60;
  const int64_t seconds = total_seconds % 60;
  std::string line(head);
  if (minutes != 0) {
    line += std::to_string(minutes);
    line += minute_word;
    line += Plural(minutes);
    line += messages::kJoinWord;
  }
  line += std::to_string(seconds);
  line += second_word;
  line += Plural(seconds);
  line += ")";
  return line;
}

NoticeText DurationNotice(const Notice& head, int64_t total_seconds) {
  return {DurationLine(head.french, total_seconds, messages::kMinuteWord.french,
                       messages::kSecondWord.french),
          DurationLine(head.english, total_seconds, messages::kMinuteWord.english,
                       messages::kSecondWord.english)};
}

}  // namespace

int64_t EstimateTime(int64_t selected_size, int64_t password_length, int64_t key_count) {
  // A missing file (-1) or a folder (-2) would give a tiny negative figure; it takes no time.
  if (selected_size < 0) return 0;
  const double size = static_cast<double>(selected_size);

  // The two partial figures are kept in single precision, the sum is formed in double.
  const float engine = static_cast<float>(size / kBytesPerSecond);
  float keys = 0.0F;
  if (key_count > 0) {
    keys = static_cast<float>(size / kBlockBytes / kKeyBlocksPerMinute);
    keys = static_cast<float>(static_cast<double>(keys) * static_cast<double>(key_count) /
                              kSecondsPerMinute);
  }
  const double seconds =
      static_cast<double>(engine) +
      static_cast<double>(engine) * static_cast<double>(password_length) / kPasswordCharsPerPass +
      static_cast<double>(keys);
  return RoundHalfToEven(seconds);
}

NoticeText WaitingTimeNotice(int64_t seconds) {
  return DurationNotice(messages::kWaitingHead, seconds);
}

CompletionNotices CompletionNotice(JobKind job, int64_t elapsed_ms, const std::string& out_path) {
  const Notice& head =
      job == JobKind::kEncryption ? messages::kEncryptDoneHead : messages::kDecryptDoneHead;
  const std::string shown = PrintableName(out_path);
  NoticeText created{std::string(messages::kCreatedFile.french) + shown,
                     std::string(messages::kCreatedFile.english) + shown};
  return {DurationNotice(head, elapsed_ms / 1000), std::move(created)};
}

int64_t RefreshIntervalFor(int64_t quad_count) {
  const int64_t interval = quad_count / kRefreshesPerJob;
  return interval > kMaxRefreshInterval ? kMaxRefreshInterval : interval;
}

int64_t TaskbarPercent(int64_t block, int64_t quad_count) {
  if (quad_count == 0) return 0;  // no block is ever refreshed then; keeps the division defined
  // block × 100 can exceed 64 bits for counts above 2^56; the quotient itself always fits.
  __extension__ using Wide = __int128;
  const Wide percent = static_cast<Wide>(block) * 100 / quad_count - 1;
  return percent > 100 ? 0 : static_cast<int64_t>(percent);
}

void ProgressReporter::PostWaitingTime(JobKind job, int64_t estimated_seconds) {
  Post(WaitingTimeNotice(estimated_seconds));
  const Notice& in_progress =
      job == JobKind::kEncryption ? messages::kEncryptInProgress : messages::kDecryptInProgress;
  host_.PostNotice(in_progress.french, in_progress.english);
}

void ProgressReporter::StartProgress(int64_t quad_count) {
  quad_count_ = quad_count;
  host_.ResetJobProgress(quad_count - 1);
  refresh_interval_ = RefreshIntervalFor(quad_count);
  refresh_counter_ = 0;
  refreshed_block_ = 0;
  drawn_ = true;
  drawn_ms_.reset();
  told_state_.reset();
  told_percent_.reset();
}

bool ProgressReporter::RefreshProgress(int64_t block) {
  ++refresh_counter_;
  if (refresh_counter_ <= refresh_interval_) return false;
  refresh_counter_ = 0;

  refreshed_block_ = block;
  drawn_ = false;
  const int64_t now = host_.Milliseconds();
  if (drawn_ms_ && now - *drawn_ms_ < kDrawIntervalMs) {
    // Between two paced looks at the window, a press that the last drain delivered still stops
    // the job at once: the host reads it from what it holds, without asking the system.
    return host_.EscapePressedSinceSnapshot();
  }
  drawn_ms_ = now;
  Draw(block);
  const bool escape = host_.SnapshotEscape();
  host_.DrainEvents();
  return escape;
}

void ProgressReporter::Draw(int64_t block) {
  TellTaskbarState(TaskbarState::kNormal);
  TellTaskbarValue(TaskbarPercent(block, quad_count_));
  host_.SetJobProgress(block);
  drawn_ = true;
}

void ProgressReporter::TellTaskbarState(TaskbarState state) {
  if (told_state_ == state) return;
  told_state_ = state;
  host_.SetTaskbarState(state);
}

void ProgressReporter::TellTaskbarValue(int64_t percent) {
  if (told_percent_ == percent) return;
  told_percent_ = percent;
  host_.SetTaskbarValue(percent);
}

void ProgressReporter::FinishJob(JobKind job, int64_t job_start_ms, const OutputTarget& target) {
  if (!drawn_) Draw(refreshed_block_);
  TellTaskbarState(TaskbarState::kNoProgress);
  host_.DrainEvents();
  const CompletionNotices lines =
      CompletionNotice(job, host_.Milliseconds() - job_start_ms, target.path());
  Post(lines.completed);
  if (!target.standard_output()) Post(lines.created_file);
  host_.Beep(kEndBeepHz, kFirstEndBeepMs);
  host_.DelayMs(kEndBeepPauseMs);
  host_.Beep(kEndBeepHz, kSecondEndBeepMs);
}

}  // namespace corvane
