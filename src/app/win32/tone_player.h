#pragma once
// Tones through the system's Beep, which plays them on the default sound device and returns when
// the tone has sounded (at once when there is no device, as under Wine).

namespace corvane::win32 {

class TonePlayer {
 public:
  void Play(int frequency_hz, int duration_ms) const;
};

}  // namespace corvane::win32
