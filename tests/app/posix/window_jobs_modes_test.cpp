// The window's outputs and POSIX file modes: the mode a new output gets, the bits a crushed file
// keeps, and what a crush may replace (a link's target, never a FIFO).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/controls.h"
#include "app/window_jobs_fixture.h"
#include "runtime/numbered_files.h"
#include "runtime/posix/descriptor.h"
#include "support/golden.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

namespace c = controls;
namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

// The outputs' permissions under the usual file-creation mask, and what a crush may replace.
TEST_F(WindowJobsTest, OutputModesAndWhatACrushMayReplace) {
  const mode_t previous = ::umask(022);
  auto mode_of = [](const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0u;
  };
  const std::string source = testing::PatternBytes(30000, 9);
  WriteFileBytes(dir_ / "secret", source);
  ::chmod((dir_ / "secret").c_str(), 0600);
  TypePassword(u"pw");

  // Encrypt a 0600 file; the output, seen while the job writes it, is never readable by others.
  mode_t widest = 0;
  for (int i = 0; i < 3; ++i) {
    tk_.QueueClick(c::kPasswordClear, [&] {
      struct stat info {};
      ASSERT_EQ(::fstat(Descriptor(window_state().files, kEncryptOutputNumber), &info), 0);
      widest |= info.st_mode & 0777;
    });
  }
  TypeFile(dir_ / "secret");
  Click(c::kCryptButton);
  EXPECT_EQ(LastEnglish(), "Created file : " + (dir_ / "secret.cv3"));
  EXPECT_EQ(widest, 0600u);
  EXPECT_EQ(mode_of(dir_ / "secret.cv3"), 0600u);

  // Decrypt it, also after chmod 644 on it.
  fs::rename(dir_ / "secret", dir_ / "original");
  TypeFile(dir_ / "secret.cv3");
  Click(c::kDecryptButton);
  EXPECT_EQ(mode_of(dir_ / "secret"), 0600u);
  fs::remove(dir_ / "secret");
  ::chmod((dir_ / "secret.cv3").c_str(), 0644);
  Click(c::kDecryptButton);
  EXPECT_EQ(mode_of(dir_ / "secret"), 0600u);
  EXPECT_TRUE(ReadFileBytes(dir_ / "secret") == source);

  // Crush a 0640 file: its bits stay.
  WriteFileBytes(dir_ / "secret", "to be crushed");
  ::chmod((dir_ / "secret").c_str(), 0640);
  Click(c::kDecryptButton);
  ASSERT_TRUE(PanelShown());
  Click(c::kCrushButton);
  EXPECT_EQ(mode_of(dir_ / "secret"), 0640u);
  EXPECT_TRUE(ReadFileBytes(dir_ / "secret") == source);

  // Crush a link to a 0600 file: the link stays, its target is replaced.
  fs::remove(dir_ / "secret");
  WriteFileBytes(dir_ / "target", "to be crushed through a link");
  ::chmod((dir_ / "target").c_str(), 0600);
  fs::create_symlink("target", dir_ / "secret");
  Click(c::kDecryptButton);
  ASSERT_TRUE(PanelShown());
  Click(c::kCrushButton);
  EXPECT_TRUE(fs::is_symlink(dir_ / "secret"));
  EXPECT_EQ(mode_of(dir_ / "target"), 0600u);
  EXPECT_TRUE(ReadFileBytes(dir_ / "target") == source);

  // Crush a FIFO: refused, the FIFO stays, the panel stays for a rename or a cancel.
  fs::remove(dir_ / "secret");
  ASSERT_EQ(::mkfifo((dir_ / "secret").c_str(), 0644), 0);
  Click(c::kDecryptButton);
  ASSERT_TRUE(PanelShown());
  Click(c::kCrushButton);
  EXPECT_EQ(LastEnglish(), "Creating the impossible file...");
  EXPECT_EQ(French().back(), "Création du fichier impossible...");
  EXPECT_TRUE(fs::is_fifo(dir_ / "secret"));
  EXPECT_EQ(dir_.Entries(),
            (std::vector<std::string>{"original", "secret", "secret.cv3", "target"}));
  ::umask(previous);
}

}  // namespace
}  // namespace corvane
