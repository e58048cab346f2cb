// Two corvane-cli processes writing the same output at once: one completes, the other fails
// cleanly with its message, and the output is one complete file that decrypts to the source. The
// first process is held still in the middle of its job while the second one runs; each race is
// run a few times, on both platforms.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/cli_system.h"
#include "support/deadline.h"
#include "support/golden.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
namespace cli = testing::cli;
using cli::Outcome;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

constexpr size_t kSourceSize = size_t{12} << 20;
constexpr int kRounds = 3;

// Starts the first run, freezes it as soon as it writes its output (it is then in the middle of
// its job), runs the second one to its end, then lets the first one finish. The two jobs overlap
// whatever the speed of the machine: nothing when the first job had ended its writing before it
// was held (a fast job on a busy machine), and the round is run again.
std::optional<std::pair<Outcome, Outcome>> RunOverlapping(const TempDir& dir,
                                                          const std::vector<std::string>& a,
                                                          const std::vector<std::string>& b) {
  cli::StartedCli first(cli::Run{a});
  EXPECT_TRUE(first.started());
  testing::PollUntil(
      10s, [&] { return first.WritingOutputIn(dir.path()); }, 500us);
  first.Freeze();
  if (!first.WritingOutputIn(dir.path())) {
    first.Thaw();
    first.Finish();
    return std::nullopt;
  }
  Outcome result_b = cli::RunCli({b});
  first.Thaw();
  Outcome result_a = first.Finish();
  return std::pair{std::move(result_a), std::move(result_b)};
}

struct Race {
  const char* name;
  bool decrypt;
  bool existing_output;  // both replace it (--force)
  int loser_exit;
  const char* loser_message;
};

class TwoWriters : public ::testing::TestWithParam<Race> {
 protected:
  static void SetUpTestSuite() {
    source_ = new std::string(testing::PatternBytes(kSourceSize, 3));
    TempDir dir;
    WriteFileBytes(dir / "pw", "two writers");
    WriteFileBytes(dir / "big", *source_);
    const Outcome made =
        cli::RunCli({{"encrypt", "--password-file", dir / "pw", "--engine", "9", dir / "big"}});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    encrypted_ = new std::string(ReadFileBytes(dir / "big.cv3"));
  }
  static void TearDownTestSuite() {
    delete source_;
    delete encrypted_;
  }
  static std::string* source_;
  static std::string* encrypted_;
};

std::string* TwoWriters::source_ = nullptr;
std::string* TwoWriters::encrypted_ = nullptr;

TEST_P(TwoWriters, OneCompletesTheOtherFailsCleanly) {
  const Race& race = GetParam();
  ASSERT_NE(encrypted_, nullptr);
  for (int round = 0, missed = 0; round < kRounds;) {
    SCOPED_TRACE("round " + std::to_string(round));
    TempDir dir;
    WriteFileBytes(dir / "pw", "two writers");
    std::vector<std::string> names = {"pw"};
    auto add = [&](const std::string& name, const std::string& bytes) {
      WriteFileBytes(dir / name, bytes);
      names.push_back(name);
    };
    std::vector<std::string> a, b;
    const std::string out = race.decrypt ? "restored" : "out.cv3";
    // Each process reads its own copy of the source: a process holds its source locked, so one
    // file cannot serve both.
    const char* command = race.decrypt ? "decrypt" : "encrypt";
    const std::string& input = race.decrypt ? *encrypted_ : *source_;
    add("one", input);
    add("two", input);
    a = {command, "--password-file", dir / "pw", "--engine",
         "9",     "--output",        dir / out,  dir / "one"};
    b = a;
    b.back() = dir / "two";
    if (race.existing_output) {
      WriteFileBytes(dir / out, "the older output");
      a.insert(a.begin() + 1, "--force");
      b.insert(b.begin() + 1, "--force");
    }
    names.push_back(out);
    std::sort(names.begin(), names.end());

    const auto raced = RunOverlapping(dir, a, b);
    if (!raced) {
      ASSERT_LT(++missed, 3 * kRounds) << "the first job was never held in the middle of its job";
      continue;
    }
    ++round;
    const auto& [first, second] = *raced;
    const bool first_won = first.exit_code == 0;
    const Outcome& winner = first_won ? first : second;
    const Outcome& loser = first_won ? second : first;
    EXPECT_EQ(winner.exit_code, 0) << winner.err;
    EXPECT_EQ(loser.exit_code, race.loser_exit) << loser.err;
    EXPECT_NE(loser.err.find(race.loser_message), std::string::npos) << loser.err;
    EXPECT_EQ(dir.Entries(), names) << "a temporary file or a stray file remains";

    // The output is one complete, correct file.
    if (race.decrypt) {
      EXPECT_TRUE(ReadFileBytes(dir / out) == *source_);
    } else {
      const Outcome back = cli::RunCli({{"decrypt", "--password-file", dir / "pw", "--engine", "9",
                                         "--output", dir / "back", dir / out}});
      ASSERT_EQ(back.exit_code, 0) << back.err;
      EXPECT_TRUE(ReadFileBytes(dir / "back") == *source_);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Races, TwoWriters,
    ::testing::Values(Race{"encrypt_new", false, false, 4, "The file exists..."},
                      Race{"encrypt_replacing", false, true, 1, "File in use..."},
                      Race{"decrypt_new", true, false, 4, "The file exists..."},
                      Race{"decrypt_replacing", true, true, 1, "File in use..."}),
    [](const ::testing::TestParamInfo<Race>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvane
