#pragma once
// What a POSIX SystemFile keeps: the descriptor, read and written at the system's file position,
// and what Unchanged compares.

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace corvane {

struct SystemFileState {
  int fd = -1;
  std::string path;  // the path the file was opened by ("" for an adopted descriptor)
  dev_t device = 0;  // the file's identity and length when it was taken over
  ino_t inode = 0;
  int64_t opened_length = 0;
};

}  // namespace corvane
