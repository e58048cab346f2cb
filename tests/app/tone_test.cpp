// Tones through ALSA's file device: the right length and pitch reach the device, and a missing
// device costs nothing.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/qt/tone_player.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

using testing::TempDir;

// The 16-bit mono samples of a WAV file written by ALSA.
std::vector<int16_t> ReadWavSamples(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t data = bytes.find("data");
  if (bytes.compare(0, 4, "RIFF") != 0 || data == std::string::npos) return {};
  std::vector<int16_t> samples((bytes.size() - data - 8) / 2);
  std::memcpy(samples.data(), bytes.data() + data + 8, samples.size() * 2);
  return samples;
}

TEST(TonePlayerTest, PlaysTheAskedLengthAndPitch) {
  struct Case {
    int frequency_hz;
    int duration_ms;
  };
  for (const Case& k : {Case{500, 100}, Case{1500, 200}, Case{1800, 90}}) {
    TempDir dir;
    const std::string wav = dir / "tone.wav";
    {
      TonePlayer player("file:FILE=" + wav + ",FORMAT=wav");
      player.Play(k.frequency_hz, k.duration_ms);
    }
    const std::vector<int16_t> samples = ReadWavSamples(wav);
    ASSERT_EQ(samples.size(), static_cast<size_t>(TonePlayer::kSampleRate * k.duration_ms / 1000))
        << k.frequency_hz;
    int crossings = 0;
    for (size_t i = 1; i < samples.size(); ++i) {
      if ((samples[i - 1] < 0) != (samples[i] < 0)) ++crossings;
    }
    const double measured = crossings / 2.0 / (k.duration_ms / 1000.0);
    EXPECT_NEAR(measured, k.frequency_hz, k.frequency_hz * 0.02) << k.frequency_hz;
    // Soft edges: no click at the start or the end.
    EXPECT_LT(std::abs(samples.front()), 2000);
    EXPECT_LT(std::abs(samples.back()), 2000);
  }
}

// Without a device Play returns at once: it does not wait out the tone it cannot play. The tones
// are long, so that a player that waited for them shows whatever the machine's load.
TEST(TonePlayerTest, MissingDeviceReturnsAtOnce) {
  TonePlayer player("no-such-device-here");
  const auto start = std::chrono::steady_clock::now();
  player.Play(500, 2000);
  player.Play(1500, 3000);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
}

}  // namespace
}  // namespace corvane
