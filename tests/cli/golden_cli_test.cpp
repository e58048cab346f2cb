// The golden files through corvane-cli, both ways, on both platforms: every case of MANIFEST.txt
// decrypts to its source with its password (from a file or standard input), engine setting and key
// files, to a file and to standard output; and the program's own encryption of each source, with
// the same settings, decrypts back to it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_system.h"
#include "support/golden.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

namespace cli = testing::cli;
using testing::ReadFileBytes;
using testing::TempDir;

// The arguments of a run on case `c`; its password from `password_file` ("-" for standard input)
// when given, from the case's own file otherwise.
std::vector<std::string> Arguments(const char* command, const testing::GoldenCase& c,
                                   const std::string& output, const std::string& source,
                                   const std::string& password_file = "") {
  std::vector<std::string> args = {
      command,    "--password-file",        password_file.empty() ? c.pw : password_file,
      "--engine", std::to_string(c.engine), "--output",
      output};
  const std::pair<const char*, const std::string*> keys[] = {
      {"--red", &c.red}, {"--green", &c.green}, {"--blue", &c.blue}};
  for (const auto& [option, path] : keys) {
    if (!path->empty()) {
      args.push_back(option);
      args.push_back(*path);
    }
  }
  args.push_back(source);
  return args;
}

TEST(GoldenThroughCli, EveryCaseDecryptsAndRoundTrips) {
  const auto cases = testing::LoadGoldenCases();
  ASSERT_EQ(cases.size(), 7u);
  for (const testing::GoldenCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string source = ReadFileBytes(c.source);

    const cli::Outcome decrypted = cli::RunCli({Arguments("decrypt", c, dir / "restored", c.cv3)});
    ASSERT_EQ(decrypted.exit_code, 0) << decrypted.err;
    EXPECT_TRUE(ReadFileBytes(dir / "restored") == source);

    const cli::Outcome encrypted =
        cli::RunCli({Arguments("encrypt", c, dir / "again.cv3", c.source)});
    ASSERT_EQ(encrypted.exit_code, 0) << encrypted.err;
    const cli::Outcome back =
        cli::RunCli({Arguments("decrypt", c, dir / "back", dir / "again.cv3")});
    ASSERT_EQ(back.exit_code, 0) << back.err;
    EXPECT_TRUE(ReadFileBytes(dir / "back") == source);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"again.cv3", "back", "restored"}));
  }
}

// The password read from standard input (a file there, not a terminal) and the restored bytes
// written to standard output (a pipe): the bytes exactly, and no file made anywhere, not even a
// temporary one beside the .cv3.
TEST(GoldenThroughCli, EveryCaseDecryptsFromStandardInputToStandardOutput) {
  for (const testing::GoldenCase& c : testing::LoadGoldenCases()) {
    SCOPED_TRACE(c.name);
    const std::string folder = std::filesystem::path(c.cv3).parent_path().string();
    const cli::Snapshot before = cli::TakeSnapshot(folder);
    cli::Run run{Arguments("decrypt", c, "-", c.cv3, "-")};
    run.input_from = c.pw;
    run.output = cli::Output::kCaptured;
    const cli::Outcome result = cli::RunCli(run);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_TRUE(result.out == ReadFileBytes(c.source)) << result.out.size() << " bytes";
    EXPECT_EQ(cli::TakeSnapshot(folder), before);
  }
}

}  // namespace
}  // namespace corvane
