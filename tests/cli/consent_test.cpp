// An existing output is replaced only with the user's consent: a file that another program creates
// after corvane-cli found the output absent, and before its job opens the output, is left as it
// is, and the tool ends as for an existing output (exit 4, "The file exists..."). The file appears
// through a preload library that acts right after the tool's existence check, so the moment is
// exact (POSIX's own).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/posix/cli_runner.h"
#include "support/golden.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

using testing::CliResult;
using testing::CliRun;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

constexpr char kAppeared[] = "another program's file";

// Runs the tool with a file made at `appears` as soon as it finds that path absent.
CliResult RunWithAppearingFile(std::vector<std::string> args, const std::string& appears) {
  CliRun run{std::move(args)};
  run.in_child = [appears] {
    // The preload library comes before everything else, the sanitizers' runtime included: a
    // sanitizer build is told not to refuse that order (the library only wraps one call).
    const char* sanitizer = ::getenv("ASAN_OPTIONS");
    const std::string options = std::string(sanitizer != nullptr ? sanitizer : "") +
                                (sanitizer != nullptr && *sanitizer != '\0' ? ":" : "") +
                                "verify_asan_link_order=0";
    ::setenv("ASAN_OPTIONS", options.c_str(), 1);
    ::setenv("LD_PRELOAD", CORVANE_APPEAR_AFTER_CHECK_PATH, 1);
    ::setenv("CORVANE_TEST_APPEARS", appears.c_str(), 1);
  };
  return testing::RunCli(run);
}

TEST(Consent, AFileThatAppearsAfterTheCheckIsNotReplaced) {
  TempDir dir;
  WriteFileBytes(dir / "pw", "consent");
  const std::string source = testing::PatternBytes(30000, 5);
  WriteFileBytes(dir / "plain", source);
  ASSERT_EQ(testing::RunCli({"encrypt", "--password-file", dir / "pw", dir / "plain"}).exit_code,
            0);
  const std::string encrypted = ReadFileBytes(dir / "plain.cv3");
  const struct {
    const char* what;
    std::vector<std::string> args;  // before the password file
    std::string output;
  } rows[] = {
      {"encrypt", {"encrypt", "--output", dir / "new.cv3"}, dir / "new.cv3"},
      {"decrypt", {"decrypt", "--output", dir / "restored"}, dir / "restored"},
      {"decrypt to its default name", {"decrypt"}, dir / "plain"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<std::string> args = row.args;
    args.insert(args.end(), {"--password-file", dir / "pw"});
    args.push_back(row.args[0] == "encrypt" ? dir / "plain" : dir / "plain.cv3");
    if (row.output == dir / "plain") std::filesystem::remove(dir / "plain");
    const CliResult result = RunWithAppearingFile(args, row.output);
    EXPECT_EQ(result.exit_code, 4) << result.err;
    EXPECT_NE(result.err.find("The file exists..."), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("Created file"), std::string::npos) << result.err;
    EXPECT_EQ(ReadFileBytes(row.output), kAppeared);
    EXPECT_EQ(ReadFileBytes(dir / "plain.cv3"), encrypted);
    // Nothing but the sources and that one output.
    std::vector<std::string> expected = {"plain", "plain.cv3", "pw"};
    if (row.output != dir / "plain") expected.push_back(row.output.substr(dir.path().size() + 1));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.Entries(), expected);
    std::filesystem::remove(row.output);
    WriteFileBytes(dir / "plain", source);
  }
}

}  // namespace
}  // namespace corvane
