#pragma once
// The fixture of the numbered-file tests, shared by the rows that run on every platform
// (numbered_files_test.cpp) and those that are one platform's own (posix/, win32/).

#include <gtest/gtest.h>

#include <string>

#include "runtime/numbered_files.h"
#include "temp_folder.h"

namespace corvane::testing {

class NumberedFilesTest : public ::testing::Test {
 protected:
  // Creates `name` with `bytes` and opens it under `number` for reading.
  std::string OpenWith(int number, const std::string& name, const Bytes& bytes) {
    const std::string path = folder_ / name;
    WriteFile(path, bytes);
    EXPECT_TRUE(files_.OpenForReading(number, path));
    return path;
  }

  TempFolder folder_;  // declared first: removed after the files are closed
  NumberedFiles files_;
};

}  // namespace corvane::testing
