#pragma once
// What a Windows SystemFile keeps. Every transfer names its file position (OVERLAPPED offsets):
// the position is kept here, so the positioned reads that another thread makes through a
// duplicate of the handle (which shares the system's file pointer) never disturb it.

#include <cstdint>

namespace corvane {

struct SystemFileState {
  intptr_t handle = -1;        // the HANDLE
  int64_t position = 0;        // where the next transfer starts
  int64_t opened_length = -1;  // a file opened for reading: its length then
};

}  // namespace corvane
