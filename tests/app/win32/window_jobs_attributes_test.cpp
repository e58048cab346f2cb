// The window's outputs and Windows file rules: while an output is written nobody else can open it
// (share mode 0), a crushed read-only file stays read-only, and a crush replaces only a plain file
// that nobody holds: a folder, a link or a file another program holds open is refused.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/controls.h"
#include "app/support/platform.h"
#include "app/window_jobs_fixture.h"
#include "runtime/numbered_files.h"
#include "runtime/win32/wide_text.h"
#include "support/golden.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

namespace c = controls;
namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

DWORD AttributesOf(const std::string& path) {
  return ::GetFileAttributesW(win32::WidePath(path).c_str());
}

TEST_F(WindowJobsTest, OutputAttributesAndWhatACrushMayReplace) {
  const std::string source = testing::PatternBytes(30000, 9);
  WriteFileBytes(dir_ / "secret", source);
  TypePassword(u"pw");

  // Encrypt; the output, seen while the job writes it, is a temporary file beside the target that
  // no other open can reach, whatever it asks for.
  int seen = 0;
  int opened = 0;
  for (int i = 0; i < 3; ++i) {
    tk_.QueueClick(c::kPasswordClear, [&] {
      for (const std::string& name : dir_.Entries()) {
        if (name.rfind(".secret.cv3.", 0) != 0) continue;
        ++seen;
        const HANDLE other = ::CreateFileW(win32::WidePath(dir_ / name).c_str(), GENERIC_READ,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           nullptr, OPEN_EXISTING, 0, nullptr);
        if (other != INVALID_HANDLE_VALUE) {
          ++opened;
          ::CloseHandle(other);
        }
      }
    });
  }
  TypeFile(dir_ / "secret");
  Click(c::kCryptButton);
  EXPECT_EQ(LastEnglish(), "Created file : " + (dir_ / "secret.cv3"));
  EXPECT_GT(seen, 0);
  EXPECT_EQ(opened, 0);
  EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{"secret", "secret.cv3"}));

  // Crush a read-only file: replaced, and read-only still.
  fs::rename(dir_ / "secret", dir_ / "original");
  WriteFileBytes(dir_ / "secret", "to be crushed");
  ASSERT_NE(::SetFileAttributesW(win32::WidePath(dir_ / "secret").c_str(), FILE_ATTRIBUTE_READONLY),
            0);
  TypeFile(dir_ / "secret.cv3");
  Click(c::kDecryptButton);
  ASSERT_TRUE(PanelShown());
  Click(c::kCrushButton);
  EXPECT_EQ(LastEnglish(), "Created file : " + (dir_ / "secret"));
  EXPECT_NE(AttributesOf(dir_ / "secret") & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_TRUE(ReadFileBytes(dir_ / "secret") == source);
  ::SetFileAttributesW(win32::WidePath(dir_ / "secret").c_str(), FILE_ATTRIBUTE_NORMAL);

  // Crush a file another program holds open: refused as in use, the file untouched.
  WriteFileBytes(dir_ / "secret", "held elsewhere");
  {
    NumberedFiles other;
    ASSERT_TRUE(other.OpenForReading(0, dir_ / "secret"));
    Click(c::kDecryptButton);
    ASSERT_TRUE(PanelShown());
    Click(c::kCrushButton);
    EXPECT_EQ(LastEnglish(), "File in use...");
  }
  EXPECT_EQ(ReadFileBytes(dir_ / "secret"), "held elsewhere");
  Click(c::kCancelButton);

  // Crush a folder, or a link (where this user may make one): refused, nothing written.
  auto crush_is_refused = [&] {
    Click(c::kDecryptButton);
    ASSERT_TRUE(PanelShown());
    Click(c::kCrushButton);
    EXPECT_EQ(LastEnglish(), "Creating the impossible file...");
    EXPECT_EQ(French().back(), "Création du fichier impossible...");
  };
  fs::remove(dir_ / "secret");
  fs::create_directory(dir_ / "secret");
  {
    SCOPED_TRACE("a folder");
    crush_is_refused();
    EXPECT_TRUE(fs::is_directory(dir_ / "secret"));
  }
  fs::remove(dir_ / "secret");
  WriteFileBytes(dir_ / "target", "not through a link");
  if (testing::MakeSymbolicLink("target", dir_ / "secret")) {
    SCOPED_TRACE("a link");
    crush_is_refused();
    fs::remove(dir_ / "secret");
  }
  EXPECT_EQ(ReadFileBytes(dir_ / "target"), "not through a link");
  EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{"original", "secret.cv3", "target"}));
}

}  // namespace
}  // namespace corvane
