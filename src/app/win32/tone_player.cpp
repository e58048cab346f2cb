/*
 * Plays a tone by passing frequency and length straight to the system's Beep.
 */
#include "app/win32/tone_player.h"

#include <windows.h>

namespace corvane::win32 {

void TonePlayer::Play(int frequency_hz, int duration_ms) const {
  ::Beep(static_cast<DWORD>(frequency_hz), static_cast<DWORD>(duration_ms));
}

}  // namespace corvane::win32
