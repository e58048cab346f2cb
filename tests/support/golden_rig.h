#pragma once
// A job rig set up as a golden case was made: its password, engine setting and key files, each
// key opened under its colour's number.

#include <gtest/gtest.h>

#include <string>

#include "engine/fingerprint.h"
#include "jobs/key_numbers.h"
#include "support/fake_job_host.h"
#include "support/golden.h"

namespace corvane::testing {

inline ::testing::AssertionResult SetUpAsGolden(JobRig& rig, const GoldenCase& c) {
  if (!FromUtf8(ReadFileBytes(c.pw), rig.host.password)) {
    return ::testing::AssertionFailure() << "the password of " << c.name << " is not UTF-8";
  }
  rig.host.engine_level = c.engine;
  const std::string* keys[] = {&c.red, &c.green, &c.blue};
  for (int k = 0; k < 3; ++k) {
    if (!keys[k]->empty() && !rig.files.OpenForReading(kRedKeyNumber + k, *keys[k])) {
      return ::testing::AssertionFailure() << "cannot open the key file " << *keys[k];
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace corvane::testing
