#pragma once
// Tones on the sound card through ALSA. A tone is played on a worker thread while the caller
// waits for it, so that a stuck device costs the window a short, bounded wait and never a hang;
// without a sound device Play returns at once.

#include <memory>
#include <string>

namespace corvane {

class TonePlayer {
 public:
  // `device` is an ALSA device name ("default", or e.g. "file:FILE=out.wav,FORMAT=wav").
  explicit TonePlayer(std::string device = "default");
  ~TonePlayer();
  TonePlayer(const TonePlayer&) = delete;
  TonePlayer& operator=(const TonePlayer&) = delete;

  // Plays a sine tone and returns when it has sounded, or at the latest some time after its
  // duration if the device does not keep up. A tone asked for while an earlier one is still
  // stuck in the device is dropped.
  void Play(int frequency_hz, int duration_ms);

  static constexpr int kSampleRate = 48000;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace corvane
