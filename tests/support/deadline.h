#pragma once
// Waits in the tests, bounded by the clock: a busy machine makes every round slower, so a limit
// counted in rounds would give up early (or late) where a deadline does not. A wait that gives up
// says what it waited for and how long.

#include <gtest/gtest.h>

#include <chrono>
#include <concepts>
#include <string_view>
#include <thread>

namespace corvane::testing {

using namespace std::chrono_literals;

// Looks at `done` until it holds or `limit` has passed, calling `step` between two looks (which
// should let the awaited thing happen: handle events, or pause). Returns whether `done` held; it
// is looked at once more after the deadline, so a step that made it true is never missed.
template <typename Done, std::invocable Step>
bool PollUntil(std::chrono::steady_clock::duration limit, Done&& done, Step&& step) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return done();
    step();
  }
  return true;
}

// The same, pausing `pause` between two looks.
template <typename Done>
bool PollUntil(std::chrono::steady_clock::duration limit, Done&& done,
               std::chrono::steady_clock::duration pause = 1ms) {
  return PollUntil(limit, done, [pause] { std::this_thread::sleep_for(pause); });
}

// The outcome of a wait for an assertion: on failure, what was awaited and for how long.
inline ::testing::AssertionResult Waited(bool held, std::string_view what,
                                         std::chrono::steady_clock::duration limit) {
  if (held) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "gave up after " << std::chrono::duration_cast<std::chrono::milliseconds>(limit).count()
         << " ms waiting for " << what;
}

}  // namespace corvane::testing
