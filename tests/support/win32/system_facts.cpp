// The shared file tables' system facts on Windows: no file-creation mask, no mode bits, no FIFOs
// or sockets in folders; drive letters are the system's.

#include <windows.h>

#include "support/system_facts.h"

namespace corvane::testing {

System ThisSystem() {
  return System::kWindows;
}

ScopedUmask::ScopedUmask(unsigned) : previous_(0) {}
ScopedUmask::~ScopedUmask() = default;

unsigned ModeOfOpenFile(const NumberedFiles&, int) {
  return 0;
}

bool MakeFifo(const std::string&) {
  return false;
}

bool MakeSocket(const std::string&) {
  return false;
}

std::string MissingDrive() {
  const DWORD drives = ::GetLogicalDrives();
  for (int letter = 'Z'; letter >= 'D'; --letter) {
    if ((drives & (1u << (letter - 'A'))) == 0)
      return std::string(1, static_cast<char>(letter)) + ":";
  }
  return "";
}

}  // namespace corvane::testing
