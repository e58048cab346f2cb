/*
 * Plays sine tones through ALSA on one worker thread, while the caller waits with a time limit.
 * Play stores a single request in Shared under its mutex, wakes the worker, and waits on
 * `finished` until the completed count reaches its target. Loop takes the request, plays it
 * through PlayOn with the mutex released, and then increments the count. Shared is held by a
 * shared_ptr that the worker also owns, so the destructor can detach a worker blocked in the
 * device while the state stays valid until that thread ends.
 */
#include "app/qt/tone_player.h"

#include <alsa/asoundlib.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <mutex>
#include <numbers>
#include <thread>
#include <vector>

namespace corvane {

namespace {

// Wait this much longer than a tone lasts before giving up on the device.
constexpr auto kGrace = std::chrono::milliseconds(400);
// The latency in microseconds requested from snd_pcm_set_params.
constexpr int kLatencyUs = 50000;
constexpr double kRampSeconds = 0.004;  // fade in and out, against clicks
constexpr double kAmplitude = 0.45 * 32767.0;

// Installed as ALSA's error handler so that library errors print nothing.
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// The sample count is duration × 48000 / 1000, so 200 ms gives 9600 samples. The ramp is 0.004 ×
// 48000 = 192 samples: gain rises linearly over the first 192 and falls over the last 192. A
// negative duration gives no samples.
std::vector<int16_t> Samples(int frequency_hz, int duration_ms) {
  const size_t count =
      static_cast<size_t>(duration_ms > 0 ? duration_ms : 0) * TonePlayer::kSampleRate / 1000;
  const size_t ramp = static_cast<size_t>(kRampSeconds * TonePlayer::kSampleRate);
  std::vector<int16_t> samples(count);
  for (size_t i = 0; i < count; ++i) {
    double gain = 1.0;
    if (i < ramp) gain = static_cast<double>(i) / ramp;
    if (count - i < ramp) gain = static_cast<double>(count - i) / ramp;
    const double t = static_cast<double>(i) / TonePlayer::kSampleRate;
    samples[i] = static_cast<int16_t>(
        std::lround(kAmplitude * gain * std::sin(2.0 * std::numbers::pi * frequency_hz * t)));
  }
  return samples;
}

void PlayOn(const std::string& device, int frequency_hz, int duration_ms) {
  snd_pcm_t* pcm = nullptr;
  // A non-blocking open fails at once when there is no device.
  if (snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return;
  // Back to blocking after the open, so that writei waits for room in the buffer.
  snd_pcm_nonblock(pcm, 0);
  // Asks for mono 16-bit samples at 48 kHz, with ALSA allowed to resample. If the parameters are
  // refused, nothing is played.
  if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                         TonePlayer::kSampleRate, 1, kLatencyUs) == 0) {
    const std::vector<int16_t> samples = Samples(frequency_hz, duration_ms);
    size_t done = 0;
    while (done < samples.size()) {
      snd_pcm_sframes_t n = snd_pcm_writei(pcm, samples.data() + done, samples.size() - done);
      // recover tries to resume after an underrun or suspend, quietly; if it fails, writing stops.
      if (n < 0) n = snd_pcm_recover(pcm, static_cast<int>(n), 1);
      if (n < 0) break;
      done += static_cast<size_t>(n);
    }
    // Drain blocks until the queued samples have played, so a completed count means the tone has
    // sounded.
    snd_pcm_drain(pcm);
  }
  snd_pcm_close(pcm);
}

}  // namespace

struct TonePlayer::Shared {
  std::string device;
  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable finished;
  bool has_request = false;
  bool busy = false;
  bool stop = false;
  int frequency_hz = 0;
  int duration_ms = 0;
  uint64_t completed = 0;
  std::thread worker;

  void Loop() {
    std::unique_lock lock(mutex);
    for (;;) {
      // Stop is checked before the request, so a request still pending at shutdown is not played.
      wake.wait(lock, [this] { return has_request || stop; });
      if (stop) return;
      has_request = false;
      busy = true;
      const int hz = frequency_hz;
      const int ms = duration_ms;
      // Playing without the lock lets Play's timed wait expire and the destructor read busy while
      // the device is stuck.
      lock.unlock();
      PlayOn(device, hz, ms);
      lock.lock();
      busy = false;
      ++completed;
      finished.notify_all();
    }
  }
};

TonePlayer::TonePlayer(std::string device) : shared_(std::make_shared<Shared>()) {
  // The once_flag makes the handler install once per process, however many players are made.
  static std::once_flag quiet;
  std::call_once(quiet, [] { snd_lib_error_set_handler(IgnoreAlsaError); });
  shared_->device = std::move(device);
  // The thread holds its own reference, so a thread stuck in the device can be let go safely.
  shared_->worker = std::thread([shared = shared_] { shared->Loop(); });
}

TonePlayer::~TonePlayer() {
  bool stuck = false;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stop = true;
    stuck = shared_->busy;
  }
  shared_->wake.notify_all();
  // busy means the worker is inside PlayOn, where joining could hang. The detached thread keeps
  // Shared alive through its captured copy and exits at the stop check.
  if (stuck) {
    shared_->worker.detach();
  } else {
    shared_->worker.join();
  }
}

void TonePlayer::Play(int frequency_hz, int duration_ms) {
  std::unique_lock lock(shared_->mutex);
  // A request is dropped while a tone is still playing or one is already pending, so at most one
  // request is ever queued.
  if (shared_->busy || shared_->has_request) return;
  shared_->frequency_hz = frequency_hz;
  shared_->duration_ms = duration_ms;
  shared_->has_request = true;
  const uint64_t target = shared_->completed + 1;
  shared_->wake.notify_all();
  // The wait lasts at most the duration plus 400 ms, so a 200 ms tone waits at most 600 ms.
  shared_->finished.wait_for(lock, std::chrono::milliseconds(duration_ms) + kGrace,
                             [&] { return shared_->completed >= target; });
}

}  // namespace corvane
