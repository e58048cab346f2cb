// --recursive through corvane-cli, run as a user runs it: a tree of three levels encrypted next to
// itself and restored exactly, what the walk leaves out said once per kind, nothing outside the
// tree touched through its links, .cv3 files not encrypted again, a failing file or folder that
// does not stop the others, and the arguments that cannot go with it. Run on both platforms; the
// FIFO and the links of the tree, and the unreadable folder, are POSIX's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli_system.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

namespace cli = testing::cli;
namespace fs = std::filesystem;
using cli::Outcome;
using cli::Snapshot;
using cli::TakeSnapshot;
using testing::TempDir;
using testing::WriteFileBytes;

constexpr char kFileModes[] = "file modes and user 65534 are POSIX's own";
constexpr char kLanguage[] = "Windows programs follow the user's interface language, not LANG";

bool Posix() {
  return cli::ThisSystem() == cli::System::kPosix;
}

// The path of `name` (written with "/") in the tree of `dir`, as the walk makes it from the tree's
// argument: joined with the platform's separator.
std::string InTree(const TempDir& dir, const std::string& name) {
  std::string path = dir / "tree/" + name;
  const char separator = Posix() ? '/' : '\\';
  std::replace(path.end() - static_cast<std::ptrdiff_t>(name.size()) - 1, path.end(), '/',
               separator);
  return path;
}

// How many times `part` is in `text`.
size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// A tree of twelve files on three levels (an empty one and one under 8 bytes among them) and, on
// POSIX, a FIFO, a link to a folder outside the tree and a link to a file outside it.
class Tree : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFileBytes(dir_ / "pw", "recursive");
    const std::vector<std::string> names = {"report.pdf",    "notes.txt",   "empty",
                                            "one/photo.jpg", "one/small",   "one/b.bin",
                                            "one/a.bin",     "one/.hidden", "one/two/data.db",
                                            "one/two/z",     "one/two/y",   "one/two/archive.tar"};
    fs::create_directories(dir_ / "tree/one/two");
    for (size_t i = 0; i < names.size(); ++i) {
      const size_t size = names[i] == "empty" ? 0 : names[i] == "one/small" ? 5 : 700 + 911 * i;
      WriteFileBytes(dir_ / ("tree/" + names[i]), testing::PatternBytes(size, 40 + i));
      sources_.push_back(names[i]);
    }
    fs::create_directories(dir_ / "outside/folder");
    WriteFileBytes(dir_ / "outside/folder/kept.txt", "outside the tree");
    WriteFileBytes(dir_ / "outside/file.txt", "outside the tree too");
    if (Posix()) {
      ASSERT_TRUE(cli::MakeFifo(dir_ / "tree/one/fifo"));
      fs::create_directory_symlink(dir_ / "outside/folder", dir_ / "tree/one/two/to-folder");
      fs::create_symlink("../outside/file.txt", dir_ / "tree/to-file");
    }
  }

  Outcome Run(const std::string& command, std::vector<std::string> more,
              const std::string& lang = "C", bool unprivileged = false) {
    cli::Run run{{command, "--password-file", dir_ / "pw"}, unprivileged};
    run.args.insert(run.args.end(), more.begin(), more.end());
    run.lang = lang;
    return cli::RunCli(run);
  }

  // The snapshot of the tree with each source's .cv3 removed: false for one that is missing.
  bool TakeEncrypted(Snapshot& snapshot) const {
    bool all = true;
    for (const std::string& name : sources_) all = snapshot.erase(name + ".cv3") == 1 && all;
    return all;
  }

  TempDir dir_;
  std::vector<std::string> sources_;  // below tree/
};

TEST_F(Tree, EncryptsEveryFileNextToItselfAndRestoresTheTreeExactly) {
  const Snapshot tree = TakeSnapshot(dir_ / "tree");
  const Snapshot outside = TakeSnapshot(dir_ / "outside");

  const Outcome encrypted = Run("encrypt", {"--recursive", dir_ / "tree"});
  ASSERT_EQ(encrypted.exit_code, 0) << encrypted.err;
  Snapshot after = TakeSnapshot(dir_ / "tree");
  EXPECT_TRUE(TakeEncrypted(after)) << encrypted.err;
  EXPECT_EQ(after, tree) << "other than one .cv3 per source, the tree changed";
  EXPECT_EQ(TakeSnapshot(dir_ / "outside"), outside);
  EXPECT_EQ(Count(encrypted.err, "Created file"), 12u) << encrypted.err;
  // Each line names its file, and each kind of skip is said once, with its count.
  EXPECT_EQ(Count(encrypted.err, InTree(dir_, "one/two/z") + ": Created file : "), 1u)
      << encrypted.err;
  EXPECT_EQ(Count(encrypted.err, "2 symbolic links skipped (links are not followed)"),
            Posix() ? 1u : 0u)
      << encrypted.err;
  EXPECT_EQ(Count(encrypted.err, "1 FIFO skipped"), Posix() ? 1u : 0u) << encrypted.err;

  const Outcome checked = Run("check", {"-r", dir_ / "tree"});
  EXPECT_EQ(checked.exit_code, 0) << checked.err;
  EXPECT_EQ(Count(checked.err, ".cv3: password correct"), 12u) << checked.err;

  // The sources go; decrypt -r brings them back, byte for byte, and touches nothing else.
  for (const std::string& name : sources_) fs::remove(dir_ / ("tree/" + name));
  const Outcome restored = Run("decrypt", {"-r", dir_ / "tree"});
  EXPECT_EQ(restored.exit_code, 0) << restored.err;
  EXPECT_EQ(Count(restored.err, "Created file"), 12u) << restored.err;
  after = TakeSnapshot(dir_ / "tree");
  EXPECT_TRUE(TakeEncrypted(after));
  EXPECT_EQ(after, tree) << "the restored tree differs";
  EXPECT_EQ(TakeSnapshot(dir_ / "outside"), outside);
}

TEST_F(Tree, EncryptedFilesAreNotEncryptedAgainAndExistingOutputsFollowTheRules) {
  ASSERT_EQ(Run("encrypt", {"-r", dir_ / "tree"}).exit_code, 0);
  const Snapshot encrypted = TakeSnapshot(dir_ / "tree");

  // Every output exists: without --force none is replaced, and the run says so for each.
  const Outcome again = Run("encrypt", {"-r", dir_ / "tree"});
  EXPECT_EQ(again.exit_code, 4) << again.err;
  EXPECT_EQ(Count(again.err, "The file exists..."), 12u) << again.err;
  EXPECT_EQ(Count(again.err, "12 .cv3 files left as they are (already encrypted)"), 1u)
      << again.err;
  EXPECT_EQ(TakeSnapshot(dir_ / "tree"), encrypted);

  // With --force each source is encrypted anew over its .cv3; no .cv3 is encrypted in turn.
  const Outcome forced = Run("encrypt", {"--force", "-r", dir_ / "tree"});
  EXPECT_EQ(forced.exit_code, 0) << forced.err;
  EXPECT_EQ(Count(forced.err, "Created file"), 12u) << forced.err;
  Snapshot after = TakeSnapshot(dir_ / "tree");
  EXPECT_TRUE(TakeEncrypted(after));
  EXPECT_TRUE(std::none_of(after.begin(), after.end(), [](const auto& entry) {
    return entry.first.ends_with(".cv3");
  })) << "a .cv3 file was encrypted again";
}

// A file or folder of the tree that fails: the run says so, goes on with every other file and
// ends with the worst status.
struct FailingRow {
  const char* name;
  const char* command;  // run on the tree; a decryption on its files encrypted, sources removed
  // Prepares the tree and returns what another program holds until the run ends, if anything.
  std::function<std::unique_ptr<cli::HeldFile>(const TempDir& dir)> prepare;
  int exit_code;
  std::function<std::string(const TempDir& dir)> message;  // said once
  size_t created;
  const char* posix_only = nullptr;  // why the row cannot run elsewhere
  bool unprivileged = false;         // run as user 65534 when the tests run as root
};

const std::vector<FailingRow>& FailingRows() {
  static const std::vector<FailingRow> rows = {
      {"a .cv3 file that is not one", "decrypt",
       [](const TempDir& dir) {
         WriteFileBytes(dir / "tree/one/noise.cv3", testing::PatternBytes(3000, 9));
         return nullptr;
       },
       3,
       [](const TempDir& dir) {
         return InTree(dir, "one/noise.cv3") + ": Unencrypted file or incorrect password !";
       },
       12},
      {"a file held by another program", "encrypt",
       [](const TempDir& dir) { return std::make_unique<cli::HeldFile>(dir / "tree/one/b.bin"); },
       1, [](const TempDir& dir) { return InTree(dir, "one/b.bin") + ": File in use..."; }, 11},
      {"a folder that cannot be read", "encrypt",
       [](const TempDir& dir) {
         fs::create_directory(dir / "tree/one/locked");
         WriteFileBytes(dir / "tree/one/locked/hidden.txt", "never reached");
         cli::SetMode(dir / "tree/one/locked", 0);
         return nullptr;
       },
       1,
       [](const TempDir& dir) {
         return "cannot read the folder '" + InTree(dir, "one/locked") + "'";
       },
       12, kFileModes,
       /*unprivileged=*/true},
  };
  return rows;
}

class Failing : public Tree, public ::testing::WithParamInterface<size_t> {};

TEST_P(Failing, DoesNotStopTheOthers) {
  const FailingRow& row = FailingRows()[GetParam()];
  if (row.posix_only != nullptr && !Posix()) GTEST_SKIP() << row.posix_only;
  const bool decrypt = std::string(row.command) == "decrypt";
  if (decrypt) {
    ASSERT_EQ(Run("encrypt", {"-r", dir_ / "tree"}).exit_code, 0);
    for (const std::string& name : sources_) fs::remove(dir_ / ("tree/" + name));
  }
  if (row.unprivileged && cli::RunningAsRoot()) {
    // Root reads every folder: the program runs as user 65534, which must read the tree and
    // write into it.
    cli::SetMode(dir_.path(), 0777);
    for (const auto& entry : fs::recursive_directory_iterator(dir_.path())) {
      if (entry.is_symlink()) continue;
      if (entry.is_directory() || entry.is_regular_file()) {
        cli::SetMode(entry.path().string(), entry.is_directory() ? 0777 : 0644);
      }
    }
    const Outcome probe = Run("decrypt", {dir_ / "missing.cv3"}, "C", true);
    if (probe.exit_code != 1) {
      GTEST_SKIP() << "user 65534 cannot run the program here: " << probe.exit_code << " "
                   << probe.err;
    }
  }
  const std::unique_ptr<cli::HeldFile> held = row.prepare(dir_);
  if (held) {
    ASSERT_TRUE(held->held());
  }
  const Outcome result = Run(row.command, {"-r", dir_ / "tree"}, "C", row.unprivileged);
  EXPECT_EQ(result.exit_code, row.exit_code) << result.err;
  EXPECT_EQ(Count(result.err, row.message(dir_)), 1u) << result.err;
  EXPECT_EQ(Count(result.err, "Created file"), row.created) << result.err;
  // Every other file was done.
  for (const std::string& name : sources_) {
    if (decrypt || name != "one/b.bin") {
      EXPECT_TRUE(fs::exists(dir_ / ("tree/" + name + (decrypt ? "" : ".cv3")))) << name;
    }
  }
  // Let the cleanup remove what the row locked.
  cli::SetMode(dir_ / "tree/one/locked", 0755);
}

INSTANTIATE_TEST_SUITE_P(Rows, Failing, ::testing::Range<size_t>(0, FailingRows().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           std::string name;
                           for (const char c : std::string(FailingRows()[info.param].name)) {
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           }
                           return name;
                         });

// A name found in a tree is shown escaped, as a name given on the command line is, and used as it
// is.
TEST_F(Tree, NamesThatWouldActOnTheTerminalAreShownEscaped) {
  if (!Posix()) GTEST_SKIP() << "Windows names cannot hold control characters";
  fs::create_directory(dir_ / "names");
  WriteFileBytes(dir_ / "names/line\nbreak", "a name with a newline");
  WriteFileBytes(dir_ / "names/\x1b]0;title\x07", "a name that retitles a terminal");
  const Outcome result = Run("encrypt", {"-r", dir_ / "names"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_TRUE(fs::exists(dir_ / "names/line\nbreak.cv3"));
  EXPECT_TRUE(fs::exists(dir_ / "names/\x1b]0;title\x07.cv3"));
  EXPECT_EQ(Count(result.err, dir_ / "names/line\\nbreak: Created file"), 1u) << result.err;
  EXPECT_EQ(Count(result.err, dir_ / "names/\\e]0;title\\x07: Created file"), 1u) << result.err;
  EXPECT_EQ(result.err.find('\x1b'), std::string::npos) << result.err;
}

TEST_F(Tree, NothingToDoIsSaid) {
  const Snapshot tree = TakeSnapshot(dir_ / "tree");
  const Outcome result = Run("decrypt", {"-r", dir_ / "tree"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(Count(result.err, "no .cv3 file in the folders given"), 1u) << result.err;
  EXPECT_EQ(TakeSnapshot(dir_ / "tree"), tree);
}

TEST_F(Tree, OutputDoesNotGoWithRecursive) {
  const Snapshot before = TakeSnapshot(dir_.path());
  const std::vector<std::string> cases[] = {
      {"encrypt", "-r", "--output", dir_ / "x.cv3", dir_ / "tree"},
      {"decrypt", "--output", "-", "--recursive", dir_ / "tree"},
      {"encrypt", "--recursive", "--output", dir_ / "x.cv3", dir_ / "tree/notes.txt"},
  };
  for (const auto& args : cases) {
    const Outcome result = Run(args[0], {args.begin() + 1, args.end()});
    EXPECT_EQ(result.exit_code, 2) << result.err;
    EXPECT_EQ(Count(result.err, "--output names one output: it does not go with --recursive"), 1u)
        << result.err;
  }
  EXPECT_EQ(TakeSnapshot(dir_.path()), before);
}

TEST_F(Tree, SaysItInFrench) {
  if (!Posix()) GTEST_SKIP() << kLanguage;
  const Outcome nothing = Run("decrypt", {"-r", dir_ / "tree"}, "fr_FR.UTF-8");
  EXPECT_EQ(nothing.exit_code, 0) << nothing.err;
  for (const char* line : {"aucun fichier .cv3 dans les dossiers donnés",
                           "2 liens symboliques ignorés (les liens ne sont pas suivis)",
                           "1 tube nommé (FIFO) ignoré"}) {
    EXPECT_EQ(Count(nothing.err, line), 1u) << nothing.err;
  }
  const Outcome refused =
      Run("encrypt", {"-r", "--output", dir_ / "x.cv3", dir_ / "tree"}, "fr_FR.UTF-8");
  EXPECT_EQ(refused.exit_code, 2) << refused.err;
  EXPECT_EQ(Count(refused.err, "--output nomme une seule sortie : elle ne va pas avec --recursive"),
            1u)
      << refused.err;
}

}  // namespace
}  // namespace corvane
