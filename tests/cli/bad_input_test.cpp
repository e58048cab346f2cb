// Bad inputs through corvane-cli, run as a user runs it: each row prepares a folder, runs the
// program and checks its exit status, its message on standard error, and that the folder holds
// exactly what it held before plus the row's expected new files, byte for byte: nothing stray,
// nothing damaged, no temporary file left.
//
// The table runs on both platforms through the system seam of cli_system.h. A row that is one
// platform's own (file modes, owners, FIFOs, devices, symbolic links) is marked so, and skipped
// with its reason on the other.
//
// Permission rows (an unreadable source, a read-only output folder) need a real EACCES. The tests
// run as root in CI, and root passes every permission check, so the program is then run as the
// unprivileged user 65534 in a folder open to it; a run that is not root gets EACCES as it is.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli_system.h"
#include "engine/key_schedule.h"
#include "engine/random_generator.h"
#include "support/golden.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

namespace cli = testing::cli;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

constexpr char kPassword[] = "hostile input\n";

// The folder of one row, with a password file, a source and its encrypted form in it.
struct Folder {
  TempDir dir;
  std::vector<std::unique_ptr<cli::HeldFile>> held;

  std::string operator/(const std::string& name) const { return dir / name; }
  // Has another holder hold `name` until the row ends.
  void Hold(const std::string& name) {
    held.push_back(std::make_unique<cli::HeldFile>(dir / name));
    ASSERT_TRUE(held.back()->held());
  }
};

int64_t Load64(const std::string& bytes, size_t at) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
  return static_cast<int64_t>(value);
}

void Store64(std::string& bytes, size_t at, int64_t value) {
  for (int i = 0; i < 8; ++i)
    bytes[at + i] = static_cast<char>(static_cast<uint64_t>(value) >> (8 * i));
}

// An encrypted file whose header promises `quads` blocks: the block-count field is rewritten under
// the file's own count mask, as the writer would have written it.
std::string WithPromisedBlocks(std::string cv3, TextView password, int64_t quads) {
  KeySchedule keys;
  keys.PreparePassword(password);
  const auto noise_count = static_cast<size_t>(keys.password_sum());
  const std::vector<int8_t> noise(cv3.begin(), cv3.begin() + static_cast<ptrdiff_t>(noise_count));
  keys.ReadNoiseValues(noise);
  const size_t seed_at = noise_count + static_cast<size_t>(keys.filler_count());
  RandomGenerator generator;
  keys.ExpandJobKey(Load64(cv3, seed_at) ^ keys.seed_mask(), generator);
  Store64(cv3, seed_at + 8, quads ^ keys.NextCountMask(generator));
  return cv3;
}

// The golden case used by the crafted rows: its password, engine setting and no key files.
testing::GoldenCase CraftCase() {
  for (const auto& c : testing::LoadGoldenCases()) {
    if (c.red.empty() && c.green.empty() && c.blue.empty() && c.quads > 100) return c;
  }
  return {};
}

struct Row {
  const char* name;
  // Prepares the folder and returns the arguments after the program name.
  std::function<std::vector<std::string>(Folder&)> setup;
  int exit_code;
  const char* message;  // part of standard error
  std::vector<std::string> new_files = {};
  bool unprivileged = false;
  // Files of another user (made with chown) need root: the row is skipped elsewhere.
  bool needs_root = false;
  // A file of the folder that the program's standard output appends to (a shell's ">>").
  const char* output_appends_to = nullptr;
  // Why the row is POSIX's own, when it is: elsewhere it is skipped with this reason.
  const char* posix_only = nullptr;
  // The message on Windows, where the same refusal comes at another step.
  const char* windows_message = nullptr;
  // A file of the folder read as the program's standard input (for "--password-file -").
  const char* input_from = nullptr;
  // The locale the program runs in (POSIX's LANG).
  const char* lang = "C";
  // Where the program's standard output goes, when no file of the folder is its end.
  cli::Output output = cli::Output::kNotRead;
};

Row PosixOnly(const char* reason, Row row) {
  row.posix_only = reason;
  return row;
}

// On Windows the handle of the tool's standard output shares the file with no exclusive opener: the
// file it names is refused as in use when the tool opens it, before any output is created.
Row WindowsSays(const char* message, Row row) {
  row.windows_message = message;
  return row;
}

// The row's standard input is the folder's file `name`.
Row ReadsInputFrom(const char* name, Row row) {
  row.input_from = name;
  return row;
}

// The row runs in the locale `lang`.
Row InLanguage(const char* lang, Row row) {
  row.lang = lang;
  return row;
}

// The row's standard output is `output`.
Row WritesTo(cli::Output output, Row row) {
  row.output = output;
  return row;
}

constexpr char kFileModes[] = "file modes, owners and user 65534 are POSIX's own";
constexpr char kLinks[] =
    "symbolic links need a privilege or developer mode on Windows, and Wine makes none";
constexpr char kSpecialFiles[] = "FIFOs, sockets and device nodes are POSIX's own";
constexpr char kSysFiles[] = "/sys files are POSIX's own";
constexpr char kEndlessFile[] = "/dev/zero is POSIX's own";
constexpr char kLanguage[] = "Windows programs follow the user's interface language, not LANG";

// A sticky folder that others may write (`mode`: 01777 as /tmp, or 01770), owned by the test's
// user, holding a file of `name` that belongs to user 65534.
void StickyFolderWithOthersFile(Folder& f, unsigned mode, const std::string& name) {
  std::filesystem::create_directory(f / "shared");
  cli::SetMode(f / "shared", mode);
  WriteFileBytes(f / ("shared/" + name), "planted by another user");
  cli::SetMode(f / ("shared/" + name), 0666);
  EXPECT_TRUE(cli::GiveToNobody(f / ("shared/" + name), 65534));
}

std::vector<std::string> Encrypt(Folder& f, std::vector<std::string> more) {
  std::vector<std::string> args = {"encrypt", "--password-file", f / "pw"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

std::vector<std::string> Decrypt(Folder& f, std::vector<std::string> more) {
  std::vector<std::string> args = {"decrypt", "--password-file", f / "pw"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

std::vector<std::string> DecryptCrafted(Folder& f, const std::string& bytes) {
  const testing::GoldenCase c = CraftCase();
  WriteFileBytes(f / "crafted.cv3", bytes);
  return {"decrypt",  "--password-file",        c.pw,
          "--engine", std::to_string(c.engine), f / "crafted.cv3"};
}

Text CraftPassword() {
  Text password;
  FromUtf8(ReadFileBytes(CraftCase().pw), password);
  return password;
}

constexpr char kCannotRead[] = "Can not read the file...";
constexpr char kCannotCreate[] = "Creating the impossible file...";
constexpr char kInUse[] = "File in use...";

const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      {"missing source, encrypt", [](Folder& f) { return Encrypt(f, {f / "missing.bin"}); }, 1,
       kCannotRead},
      {"missing source, decrypt", [](Folder& f) { return Decrypt(f, {f / "missing.bin.cv3"}); }, 1,
       kCannotRead},
      {"folder as source, encrypt",
       [](Folder& f) {
         std::filesystem::create_directory(f / "folder");
         return Encrypt(f, {f / "folder"});
       },
       1, kCannotRead},
      {"folder as source, decrypt",
       [](Folder& f) {
         std::filesystem::create_directory(f / "folder.cv3");
         return Decrypt(f, {f / "folder.cv3"});
       },
       1, kCannotRead},
      {"folder path ending with /, decrypt",
       [](Folder& f) {
         std::filesystem::create_directory(f / "folder");
         return Decrypt(f, {f / "folder/"});
       },
       1, kCannotRead},
      PosixOnly(kFileModes, {"source without read permission, encrypt",
                             [](Folder& f) {
                               cli::SetMode(f / "source.bin", 0);
                               return Encrypt(f, {"--output", f / "out.cv3", f / "source.bin"});
                             },
                             1,
                             kCannotRead,
                             {},
                             /*unprivileged=*/true}),
      PosixOnly(kFileModes,
                {"source without read permission, decrypt",
                 [](Folder& f) {
                   cli::SetMode(f / "source.bin.cv3", 0);
                   return Decrypt(f, {"--output", f / "restored.bin", f / "source.bin.cv3"});
                 },
                 1,
                 kCannotRead,
                 {},
                 /*unprivileged=*/true}),
      {"source locked by another process, encrypt",
       [](Folder& f) {
         f.Hold("source.bin");
         return Encrypt(f, {"--output", f / "out.cv3", f / "source.bin"});
       },
       1, kInUse},
      {"source locked by another process, decrypt",
       [](Folder& f) {
         f.Hold("source.bin.cv3");
         return Decrypt(f, {"--output", f / "restored.bin", f / "source.bin.cv3"});
       },
       1, kInUse},
      {"key file that is the source, encrypt",
       [](Folder& f) {
         return Encrypt(f,
                        {"--red", f / "source.bin", "--output", f / "out.cv3", f / "source.bin"});
       },
       1, kInUse},
      {"key file that is the source, decrypt",
       [](Folder& f) {
         return Decrypt(f, {"--green", f / "source.bin.cv3", "--output", f / "restored.bin",
                            f / "source.bin.cv3"});
       },
       1, kInUse},
      {"red key file of 1023 bytes",
       [](Folder& f) {
         WriteFileBytes(f / "key", std::string(1023, 'k'));
         return Encrypt(f, {"--red", f / "key", f / "source.bin"});
       },
       1, "DANGER : Red key too small !"},
      {"blue key file of 1023 bytes, decrypt",
       [](Folder& f) {
         WriteFileBytes(f / "key", std::string(1023, 'k'));
         return Decrypt(
             f, {"--blue", f / "key", "--output", f / "restored.bin", f / "source.bin.cv3"});
       },
       1, "DANGER : Blue key too small !"},
      {"output folder that does not exist",
       [](Folder& f) {
         return Encrypt(f, {"--output", f / "none/out.cv3", f / "source.bin"});
       },
       1, kCannotCreate},
      PosixOnly(kFileModes,
                {"read-only output folder",
                 [](Folder& f) {
                   std::filesystem::create_directory(f / "read-only");
                   cli::SetMode(f / "read-only", 0555);
                   return Encrypt(f, {"--output", f / "read-only/out.cv3", f / "source.bin"});
                 },
                 1,
                 kCannotCreate,
                 {},
                 /*unprivileged=*/true}),
      PosixOnly(kFileModes,
                {"read-only output folder, decrypt",
                 [](Folder& f) {
                   std::filesystem::create_directory(f / "read-only");
                   cli::SetMode(f / "read-only", 0555);
                   return Decrypt(f, {"--output", f / "read-only/out", f / "source.bin.cv3"});
                 },
                 1,
                 kCannotCreate,
                 {},
                 /*unprivileged=*/true}),
      PosixOnly(kLinks, {"output that is the source through a link, replacing",
                         [](Folder& f) {
                           std::filesystem::create_symlink("source.bin", f / "link");
                           return Encrypt(f, {"--force", "--output", f / "link", f / "source.bin"});
                         },
                         1, kCannotCreate}),
      PosixOnly(kLinks, {"output that is the source through a link",
                         [](Folder& f) {
                           std::filesystem::create_symlink("source.bin", f / "link");
                           return Encrypt(f, {"--output", f / "link", f / "source.bin"});
                         },
                         4, "The file exists..."}),
      PosixOnly(kLinks,
                {"output that is the source through a link, decrypt replacing",
                 [](Folder& f) {
                   std::filesystem::create_symlink("source.bin.cv3", f / "link");
                   return Decrypt(f, {"--force", "--output", f / "link", f / "source.bin.cv3"});
                 },
                 1, kCannotCreate}),
      PosixOnly(kSpecialFiles,
                {"--force onto a FIFO",
                 [](Folder& f) {
                   EXPECT_TRUE(cli::MakeFifo(f / "fifo"));
                   return Encrypt(f, {"--force", "--output", f / "fifo", f / "source.bin"});
                 },
                 1, kCannotCreate}),
      PosixOnly(kSpecialFiles,
                {"--force onto a link to a FIFO, decrypt",
                 [](Folder& f) {
                   EXPECT_TRUE(cli::MakeFifo(f / "fifo"));
                   std::filesystem::create_symlink("fifo", f / "link");
                   return Decrypt(f, {"--force", "--output", f / "link", f / "source.bin.cv3"});
                 },
                 1, kCannotCreate}),
      PosixOnly(kSpecialFiles,
                {"--force onto a device node",
                 [](Folder& f) {
                   // A device node needs root; elsewhere a socket stands in for it.
                   EXPECT_TRUE(cli::MakeDeviceOrSocket(f / "null"));
                   return Encrypt(f, {"--force", "--output", f / "null", f / "source.bin"});
                 },
                 1, kCannotCreate}),
      PosixOnly(kLinks,
                {"--force onto a dangling link",
                 [](Folder& f) {
                   std::filesystem::create_symlink("nowhere", f / "dangling");
                   return Decrypt(f, {"--force", "--output", f / "dangling", f / "source.bin.cv3"});
                 },
                 1, kCannotCreate}),
      PosixOnly(
          kFileModes,
          {"--force onto a writable file in a folder the user may not write",
           [](Folder& f) {
             std::filesystem::create_directory(f / "read-only");
             WriteFileBytes(f / "read-only/out", "writable, in a folder that is not");
             cli::SetMode(f / "read-only/out", 0666);
             cli::SetMode(f / "read-only", 0555);
             return Decrypt(f, {"--force", "--output", f / "read-only/out", f / "source.bin.cv3"});
           },
           1,
           kCannotCreate,
           {},
           /*unprivileged=*/true}),
      PosixOnly(
          kFileModes,
          {"--force onto another user's file in a sticky folder open to all",
           [](Folder& f) {
             StickyFolderWithOthersFile(f, 01777, "out");
             return Decrypt(f, {"--force", "--output", f / "shared/out", f / "source.bin.cv3"});
           },
           1,
           kCannotCreate,
           {},
           false,
           /*needs_root=*/true}),
      PosixOnly(
          kFileModes,
          {"--force onto another user's file in a sticky folder open to its group",
           [](Folder& f) {
             StickyFolderWithOthersFile(f, 01770, "out");
             return Decrypt(f, {"--force", "--output", f / "shared/out", f / "source.bin.cv3"});
           },
           1,
           kCannotCreate,
           {},
           false,
           /*needs_root=*/true}),
      PosixOnly(
          kFileModes,
          {"--force onto another user's link in a sticky folder open to all",
           [](Folder& f) {
             StickyFolderWithOthersFile(f, 01777, "unused");
             WriteFileBytes(f / "root-only", "a file only its owner may write");
             cli::SetMode(f / "root-only", 0600);
             std::filesystem::create_symlink(f / "root-only", f / "shared/link");
             EXPECT_TRUE(cli::GiveToNobody(f / "shared/link", 65534, /*of_link=*/true));
             return Decrypt(f, {"--force", "--output", f / "shared/link", f / "source.bin.cv3"});
           },
           1,
           kCannotCreate,
           {},
           false,
           /*needs_root=*/true}),
      PosixOnly(kFileModes,
                {"--force onto a file whose group the user cannot give",
                 [](Folder& f) {
                   // User 65534's file, of group 0 which that user is not in, readable by the
                   // group: the output would be of 65534's own group instead, readable by others
                   // than before.
                   WriteFileBytes(f / "grouped", "readable by group 0");
                   cli::SetMode(f / "grouped", 0640);
                   EXPECT_TRUE(cli::GiveToNobody(f / "grouped", 0));
                   return Decrypt(f, {"--force", "--output", f / "grouped", f / "source.bin.cv3"});
                 },
                 1,
                 kCannotCreate,
                 {},
                 /*unprivileged=*/true,
                 /*needs_root=*/true}),
      WindowsSays(kInUse, {"--output - appending to the .cv3 itself",
                           [](Folder& f) {
                             return Decrypt(f, {"--output", "-", f / "source.bin.cv3"});
                           },
                           1,
                           kCannotCreate,
                           {},
                           false,
                           false,
                           /*output_appends_to=*/"source.bin.cv3"}),
      WindowsSays("DANGER : Red key in use !",
                  {"--output - appending to a key file",
                   [](Folder& f) {
                     WriteFileBytes(f / "key", std::string(2000, 'k'));
                     return Decrypt(f, {"--red", f / "key", "--output", "-", f / "source.bin.cv3"});
                   },
                   1,
                   kCannotCreate,
                   {},
                   false,
                   false,
                   /*output_appends_to=*/"key"}),
      PosixOnly(kSysFiles,
                {"red key file shorter than its size",
                 [](Folder& f) {
                   const std::string key = cli::FileShorterThanItsSize();
                   if (key.empty())
                     [] { GTEST_SKIP() << "no /sys file here reads shorter than its size"; }();
                   return Encrypt(f, {"--red", key, "--output", f / "out.cv3", f / "source.bin"});
                 },
                 1, "DANGER : Red key can not be read !"}),
      {"output name longer than the file system allows",
       [](Folder& f) {
         // 252 characters: the source exists, its ".cv3" name (256) cannot.
         const std::string name(252, 'n');
         WriteFileBytes(f / name, "a name at the limit");
         return Encrypt(f, {f / name});
       },
       1, "File name too long !"},
      {"existing output held by another process, replacing",
       [](Folder& f) {
         WriteFileBytes(f / "old.cv3", "held by another process");
         f.Hold("old.cv3");
         return Encrypt(f, {"--force", "--output", f / "old.cv3", f / "source.bin"});
       },
       1, kInUse},
      {"red key held by another process",
       [](Folder& f) {
         WriteFileBytes(f / "key", std::string(2000, 'k'));
         f.Hold("key");
         return Encrypt(f, {"--red", f / "key", "--output", f / "out.cv3", f / "source.bin"});
       },
       1, "DANGER : Red key in use !"},
      {"existing output",
       [](Folder& f) {
         WriteFileBytes(f / "old.cv3", "an older file");
         return Encrypt(f, {"--output", f / "old.cv3", f / "source.bin"});
       },
       4, "The file exists..."},
      {"empty file, encrypt",
       [](Folder& f) {
         WriteFileBytes(f / "empty", "");
         return Encrypt(f, {f / "empty"});
       },
       0,
       "Created file : ",
       {"empty.cv3"}},
      {"empty file, decrypt",
       [](Folder& f) {
         WriteFileBytes(f / "empty.cv3", "");
         return Decrypt(f, {f / "empty.cv3"});
       },
       3, "Unencrypted file or incorrect password !"},
      {"truncated .cv3, inside the body",
       [](Folder& f) { return DecryptCrafted(f, ReadFileBytes(CraftCase().cv3).substr(0, 1000)); },
       1, "Incomplete or damaged encrypted file !"},
      {"truncated .cv3, inside the header",
       [](Folder& f) { return DecryptCrafted(f, ReadFileBytes(CraftCase().cv3).substr(0, 100)); },
       3, "Unencrypted file or incorrect password !"},
      {".cv3 whose header promises 20 times its length",
       [](Folder& f) {
         const std::string cv3 = ReadFileBytes(CraftCase().cv3);
         const auto promised = static_cast<int64_t>(cv3.size()) * 20 / 8;
         return DecryptCrafted(f, WithPromisedBlocks(cv3, CraftPassword(), promised));
       },
       1, "Incomplete or damaged encrypted file !"},
      {".cv3 whose header promises more than 20 times its length",
       [](Folder& f) {
         const std::string cv3 = ReadFileBytes(CraftCase().cv3);
         const auto promised = static_cast<int64_t>(cv3.size()) * 20 / 8 + 1;
         return DecryptCrafted(f, WithPromisedBlocks(cv3, CraftPassword(), promised));
       },
       3, "Unencrypted file or incorrect password !"},
      {"password file missing",
       [](Folder& f) {
         return std::vector<std::string>{"encrypt", "--password-file", f / "no-pw",
                                         f / "source.bin"};
       },
       2, "cannot open the password file"},
      {"password file not UTF-8",
       [](Folder& f) {
         WriteFileBytes(f / "latin1-pw", "mot de passe \xe9t\xe9\n");
         return std::vector<std::string>{"encrypt", "--password-file", f / "latin1-pw",
                                         f / "source.bin"};
       },
       2, "the password is not valid UTF-8"},
      ReadsInputFrom(
          "input-pw",
          {"password on standard input, empty",
           [](Folder& f) {
             WriteFileBytes(f / "input-pw", "\n");
             return std::vector<std::string>{"encrypt", "--password-file", "-", f / "source.bin"};
           },
           2, "the password is empty"}),
      ReadsInputFrom(
          "input-pw",
          {"password on standard input over 1 MiB",
           [](Folder& f) {
             WriteFileBytes(f / "input-pw", std::string((1 << 20) + 1, 'p'));
             return std::vector<std::string>{"encrypt", "--password-file", "-", f / "source.bin"};
           },
           2, "the password is too long (over 1 MiB)"}),
      ReadsInputFrom(
          "input-pw",
          {"password on standard input far over 1 MiB",
           [](Folder& f) {
             WriteFileBytes(f / "input-pw", std::string(size_t{16} << 20, 'p'));
             return std::vector<std::string>{"encrypt", "--password-file", "-", f / "source.bin"};
           },
           2, "the password is too long (over 1 MiB)"}),
      {"password file over 1 MiB",
       [](Folder& f) {
         WriteFileBytes(f / "huge-pw", std::string((1 << 20) + 1, 'p'));
         return std::vector<std::string>{"encrypt", "--password-file", f / "huge-pw",
                                         f / "source.bin"};
       },
       2, "the password is too long (over 1 MiB)"},
      PosixOnly(kEndlessFile, {"password file without end",
                               [](Folder& f) {
                                 return std::vector<std::string>{"encrypt", "--password-file",
                                                                 "/dev/zero", f / "source.bin"};
                               },
                               2, "the password is too long (over 1 MiB)"}),
      PosixOnly(kLanguage,
                InLanguage("fr_FR.UTF-8", {"password file without end, in French",
                                           [](Folder& f) {
                                             return std::vector<std::string>{
                                                 "encrypt", "--password-file", "/dev/zero",
                                                 f / "source.bin"};
                                           },
                                           2, "le mot de passe est trop long (plus de 1 Mio)"})),
      {"--engine 64",
       [](Folder& f) {
         return Encrypt(f, {"--engine", "64", f / "source.bin"});
       },
       2, "--engine takes a whole number from 0 to 63"},
      PosixOnly(kLanguage, InLanguage("fr_FR.UTF-8",
                                      {"--engine 64, in French",
                                       [](Folder& f) {
                                         return Encrypt(f, {"--engine", "64", f / "source.bin"});
                                       },
                                       2,
                                       "corvane-cli: --engine demande un nombre entier de 0 à "
                                       "63, pas '64'\nEssayez 'corvane-cli --help'."})),
      PosixOnly(kLanguage,
                InLanguage("fr_FR.UTF-8", {"--jobs 0, in French",
                                           [](Folder& f) {
                                             return Encrypt(f, {"--jobs", "0", f / "source.bin"});
                                           },
                                           2,
                                           "corvane-cli: --jobs demande un nombre entier de 1 à "
                                           "256, pas '0'\nEssayez 'corvane-cli --help'."})),
      PosixOnly(kLanguage,
                InLanguage("fr_FR.UTF-8", {"unknown option, in French",
                                           [](Folder& f) {
                                             return Encrypt(f, {"--fast", f / "source.bin"});
                                           },
                                           2, "option inconnue '--fast'"})),
      {"missing key file",
       [](Folder& f) {
         return Encrypt(f, {"--green", f / "missing.key", f / "source.bin"});
       },
       1, "cannot open the key file '"},
      PosixOnly(kLanguage,
                InLanguage("fr_FR.UTF-8",
                           {"missing key file, in French",
                            [](Folder& f) {
                              return Encrypt(f, {"--green", f / "missing.key", f / "source.bin"});
                            },
                            1, "ouverture du fichier de clé impossible '"})),
      // --help and --version fail when their text cannot be written.
      PosixOnly(kSpecialFiles, {"--help into a full device",
                                [](Folder& f) {
                                  std::filesystem::create_symlink("/dev/full", f / "full");
                                  return std::vector<std::string>{"--help"};
                                },
                                1,
                                "cannot write to standard output",
                                {},
                                false,
                                false,
                                /*output_appends_to=*/"full"}),
      // Standard error is closed as well: the status is all that tells.
      WritesTo(cli::Output::kClosed,
               {"--help, standard output closed",
                [](Folder&) { return std::vector<std::string>{"--help"}; }, 1, ""}),
      WritesTo(cli::Output::kReaderGone,
               {"--version, its reader gone",
                [](Folder&) { return std::vector<std::string>{"--version"}; }, 1,
                "cannot write to standard output"}),
  };
  return rows;
}

class BadInput : public ::testing::TestWithParam<size_t> {
 protected:
  static void SetUpTestSuite() {
    // The encrypted form of the source, made once by the program itself.
    TempDir dir;
    WriteFileBytes(dir / "pw", kPassword);
    WriteFileBytes(dir / "source.bin", Source());
    const cli::Outcome made =
        cli::RunCli({{"encrypt", "--password-file", dir / "pw", dir / "source.bin"}});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    encrypted_ = new std::string(ReadFileBytes(dir / "source.bin.cv3"));
  }
  static void TearDownTestSuite() {
    delete encrypted_;
    encrypted_ = nullptr;
  }

  static std::string Source() { return testing::PatternBytes(3000, 5); }

  static std::string* encrypted_;
};

std::string* BadInput::encrypted_ = nullptr;

TEST_P(BadInput, ClearMessageRightStatusNothingStrayNothingDamaged) {
  const Row& row = Rows()[GetParam()];
  SCOPED_TRACE(row.name);
  ASSERT_NE(encrypted_, nullptr);
  if (row.posix_only != nullptr && cli::ThisSystem() != cli::System::kPosix) {
    GTEST_SKIP() << row.posix_only;
  }
  Folder f;
  ASSERT_FALSE(f.dir.path().empty());
  cli::SetMode(f.dir.path(), row.unprivileged ? 0777 : 0755);
  WriteFileBytes(f / "pw", kPassword);
  WriteFileBytes(f / "source.bin", Source());
  WriteFileBytes(f / "source.bin.cv3", *encrypted_);
  if (row.unprivileged && cli::RunningAsRoot()) {
    // Root passes permission checks: the program runs as user 65534 instead, which must be able
    // to run it, to reach the folder and to read the password file.
    const cli::Outcome probe =
        cli::RunCli({{"decrypt", "--password-file", f / "pw", f / "missing.cv3"}, true});
    if (probe.exit_code != 1) {
      GTEST_SKIP() << "user 65534 cannot run the program here: " << probe.exit_code << " "
                   << probe.err;
    }
  }
  if (row.needs_root && !cli::RunningAsRoot()) {
    GTEST_SKIP() << "needs root, to make files that belong to another user";
  }
  const std::vector<std::string> args = row.setup(f);
  if (::testing::Test::HasFailure() || ::testing::Test::IsSkipped()) return;

  const cli::Snapshot before = cli::TakeSnapshot(f.dir.path());
  cli::Run run{args, row.unprivileged};
  if (row.output_appends_to != nullptr) run.output_appends_to = f / row.output_appends_to;
  if (row.input_from != nullptr) run.input_from = f / row.input_from;
  run.lang = row.lang;
  run.output = row.output;
  const cli::Outcome result = cli::RunCli(run);
  cli::Snapshot after = cli::TakeSnapshot(f.dir.path());

  EXPECT_EQ(result.exit_code, row.exit_code) << result.err;
  const bool windows = cli::ThisSystem() == cli::System::kWindows;
  const char* message = windows && row.windows_message ? row.windows_message : row.message;
  EXPECT_NE(result.err.find(message), std::string::npos) << result.err;
  for (const std::string& name : row.new_files) {
    EXPECT_EQ(after.erase(name), 1u) << name << " was not made";
  }
  EXPECT_EQ(after, before) << "the folder changed";
  // Let the cleanup remove what the rows locked down.
  cli::SetMode(f / "source.bin", 0644);
  cli::SetMode(f / "source.bin.cv3", 0644);
}

INSTANTIATE_TEST_SUITE_P(Rows, BadInput, ::testing::Range<size_t>(0, Rows().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           std::string name;
                           for (const char c : std::string(Rows()[info.param].name)) {
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           }
                           return name;
                         });

// A long password of high characters has a noise length of hundreds of megabytes (billions for the
// longest): checking it against a small file reads the few noise bytes it needs, not the whole
// noise, so the refusal comes in little memory instead of an exhausted one.
TEST(LongPassword, RefusedOnASmallFileInLittleMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a sanitized program reserves terabytes of address space";
#else
  if (!cli::LimitsAddressSpace()) GTEST_SKIP() << "no address-space limit for one process here";
  TempDir dir;
  WriteFileBytes(dir / "pw", kPassword);
  WriteFileBytes(dir / "small", "a small file\n");
  ASSERT_EQ(cli::RunCli({{"encrypt", "--password-file", dir / "pw", dir / "small"}}).exit_code, 0);
  std::string long_password;
  for (int i = 0; i < 4096; ++i) long_password += "\xef\xbf\xbf";  // U+FFFF: 268 MB of noise
  WriteFileBytes(dir / "long", long_password);
  cli::Run run{
      {"decrypt", "--password-file", dir / "long", "--output", dir / "out", dir / "small.cv3"}};
  run.address_space = uint64_t{160} << 20;
  const cli::Outcome result = cli::RunCli(run);
  EXPECT_EQ(result.exit_code, 3) << result.err;
  EXPECT_NE(result.err.find("incorrect password !"), std::string::npos) << result.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "out"));
#endif
}

// Too little memory anywhere, from the 1 MiB buffer that a password is read into to the job's own
// buffers: the run ends with "Not enough memory" and status 1, never an abort, with nothing left
// behind. The limits go up from the least in which the program starts at all until a job
// completes, so that every allocation on the way fails once.
TEST(LittleMemory, EveryFailedAllocationIsNotEnoughMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a sanitized program reserves terabytes of address space";
#else
  if (!cli::LimitsAddressSpace()) GTEST_SKIP() << "no address-space limit for one process here";
  TempDir dir;
  WriteFileBytes(dir / "pw", kPassword);
  WriteFileBytes(dir / "plain", testing::PatternBytes(3 << 20, 2));
  const std::vector<std::string> before = dir.Entries();
  auto run = [&](uint64_t limit, std::vector<std::string> args) {
    cli::Run run{std::move(args)};
    run.address_space = limit;
    run.output = cli::Output::kCaptured;
    return cli::RunCli(run);
  };
  constexpr uint64_t kStep = 256 << 10;
  uint64_t limit = kStep;
  while (limit < (uint64_t{256} << 20) && run(limit, {"--version"}).exit_code != 0) limit += kStep;
  int out_of_memory = 0;
  for (bool completed = false; !completed && limit < (uint64_t{512} << 20); limit += kStep) {
    SCOPED_TRACE("address space of " + std::to_string(limit >> 10) + " KiB");
    const cli::Outcome result = run(limit, {"encrypt", "--password-file", dir / "pw", "--output",
                                            dir / "out.cv3", dir / "plain"});
    completed = result.exit_code == 0;
    if (completed) break;
    ASSERT_EQ(result.exit_code, 1) << result.err;
    EXPECT_NE(result.err.find("Not enough memory : operation abandoned !"), std::string::npos)
        << result.err;
    EXPECT_EQ(dir.Entries(), before);
    ++out_of_memory;
  }
  EXPECT_GT(out_of_memory, 0) << "no run was short of memory";
  EXPECT_TRUE(std::filesystem::exists(dir / "out.cv3")) << "no run completed";
#endif
}

// Passwords past the limits the jobs serve are refused before any work, with status 2 and the
// message in the user's language, nothing created, in little memory (20,000 × U+FFFD once asked
// for 1.3 GB of noise at once and aborted). Key preparation limits both jobs; the noise limit
// only encryption, so files made with a larger sum still open.
TEST(LongPassword, RefusedBeforeAnyWorkPastTheLimits) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a sanitized program reserves terabytes of address space";
#else
  if (!cli::LimitsAddressSpace()) GTEST_SKIP() << "no address-space limit for one process here";
  auto repeat = [](std::string_view unit, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += unit;
    return text;
  };
  struct LimitRow {
    const char* name;
    std::string command;
    std::string password;
    std::string lang;
    int exit_code;
    const char* message;
  };
  const std::string fffd = repeat("\xef\xbf\xbd", 20000);  // 60 KB, sum 1.3 × 10^9
  const std::string cjk = repeat("\xe4\xb8\x80", 1000);    // U+4E00: sum 19,968,000
  const std::vector<LimitRow> rows = {
      {"noise of 1.3 GB", "encrypt", fffd, "C", 2, "Password too long !"},
      {"in French", "encrypt", fffd, "fr_FR.UTF-8", 2, "Mot de passe trop long !"},
      {"key preparation, decrypt", "decrypt", repeat("\xef\xbf\xbd", 40000), "C", 2,
       "Password too long !"},
      {"one past decryption's preparation limit", "check", repeat("a", 65537), "C", 2,
       "Password too long !"},
      {"one past encryption's preparation limit", "encrypt", repeat("a", 8193), "C", 2,
       "Password too long !"},
      // Files made before the limits with a longer password still open.
      {"past encryption's limit, within decryption's", "check", repeat("a", 8193), "C", 3,
       "incorrect password !"},
      {"noise sum past the limit", "encrypt", cjk, "C", 2, "Password too long !"},
      {"the same sum still decrypts", "decrypt", cjk, "C", 3, "incorrect password !"},
  };
  TempDir dir;
  WriteFileBytes(dir / "pw", kPassword);
  WriteFileBytes(dir / "small", "a small file\n");
  ASSERT_EQ(cli::RunCli({{"encrypt", "--password-file", dir / "pw", dir / "small"}}).exit_code, 0);
  for (const LimitRow& row : rows) {
    SCOPED_TRACE(row.name);
    WriteFileBytes(dir / "long", row.password);
    const std::string target = row.command == "encrypt" ? dir / "small" : dir / "small.cv3";
    cli::Run run{{row.command, "--password-file", dir / "long", "--output", dir / "out", target}};
    if (row.command == "check") run.args = {"check", "--password-file", dir / "long", target};
    run.lang = row.lang;
    run.address_space = uint64_t{1} << 30;
    const cli::Outcome result = cli::RunCli(run);
    EXPECT_EQ(result.exit_code, row.exit_code) << result.err;
    EXPECT_NE(result.err.find(row.message), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "out"));
    std::vector<std::string> expected = {"long", "pw", "small", "small.cv3"};
    EXPECT_EQ(dir.Entries(), expected);
  }
#endif
}

// A path in UTF-8 as the file system takes it (std::string paths are the ANSI code page on
// Windows).
std::filesystem::path U8Path(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// Names with accents and CJK characters, in a folder with a space, the password given on standard
// input: the file encrypts, is named in the messages as it was given, and decrypts back under its
// own name; a wrong password writes nothing.
TEST(OddNames, AccentsAndCjkInAFolderWithSpacesRoundTrip) {
  TempDir dir;
  const std::string folder = dir / "Zo\xc3\xab documents";
  std::filesystem::create_directory(U8Path(folder));
  const std::string name = folder + "/\xe6\x97\xa5\xe6\x9c\xac \xe5\xa0\xb1\xe5\x91\x8a.txt";
  const std::string content = testing::PatternBytes(100000, 3);
  {
    std::ofstream out(U8Path(name), std::ios::binary);
    out << content;
  }
  WriteFileBytes(dir / "pw", "p\xc3\xa4ss w\xc3\xb6rd\n");
  WriteFileBytes(dir / "wrong", "wrong\n");
  auto run = [&](std::vector<std::string> args, const std::string& password) {
    cli::Run run{std::move(args)};
    run.input_from = dir / password;
    return cli::RunCli(run);
  };
  cli::Outcome result = run({"encrypt", "--password-file", "-", name}, "pw");
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(result.err.find("Created file : " + name + ".cv3"), std::string::npos) << result.err;
  std::filesystem::rename(U8Path(name), U8Path(folder + "/original"));
  result = run({"decrypt", "--password-file", "-", name + ".cv3"}, "pw");
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const cli::Snapshot restored = cli::TakeSnapshot(folder);
  const std::string base = name.substr(folder.size() + 1);
  ASSERT_EQ(restored.count(base), 1u);
  EXPECT_TRUE(restored.at(base) == content);
  EXPECT_TRUE(restored.at("original") == content);
  result =
      run({"decrypt", "--password-file", "-", "--output", folder + "/x", name + ".cv3"}, "wrong");
  EXPECT_EQ(result.exit_code, 3) << result.err;
  EXPECT_NE(result.err.find("Unencrypted file or incorrect password !"), std::string::npos)
      << result.err;
  EXPECT_EQ(cli::TakeSnapshot(folder), restored);
}

// A name that holds terminal control sequences is shown with them escaped: the messages bring no
// control byte to the terminal, and the file is encrypted under its own name.
TEST(OddNames, ControlCharactersInANameAreShownEscaped) {
  if (cli::ThisSystem() != cli::System::kPosix) {
    GTEST_SKIP() << "Windows names hold no control characters";
  }
  TempDir dir;
  const std::string name = "evil\x1b]0;pwned\x07\x1b[2K\rinnocent.txt";
  WriteFileBytes(dir / "pw", kPassword);
  WriteFileBytes(dir / name, "content");
  const cli::Outcome result = cli::RunCli({{"encrypt", "--password-file", dir / "pw", dir / name}});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_TRUE(std::filesystem::exists(dir / (name + ".cv3")));
  for (const char c : {'\x1b', '\x07', '\r'}) {
    EXPECT_EQ(result.err.find(c), std::string::npos) << "control byte " << int{c};
  }
  EXPECT_NE(result.err.find("Created file : " + dir.path() +
                            "/evil\\e]0;pwned\\x07\\e[2K\\rinnocent.txt.cv3"),
            std::string::npos)
      << result.err;
}

// Names that are hard to type are still names: a newline, bytes that are not UTF-8, a backslash.
// Each file encrypts and decrypts back to itself under its own name.
TEST(OddNames, EncryptAndDecryptBackUnderTheirOwnNames) {
  if (cli::ThisSystem() != cli::System::kPosix) {
    GTEST_SKIP() << "Windows names hold no newline, no bytes outside UTF-16 and no backslash";
  }
  for (const std::string name : {"new\nline.bin", "not \xff\xfe utf-8", "back\\slash\ttab"}) {
    SCOPED_TRACE(name);
    TempDir dir;
    WriteFileBytes(dir / "pw", kPassword);
    const std::string source = testing::PatternBytes(777, 9);
    WriteFileBytes(dir / name, source);
    const cli::Outcome encrypted =
        cli::RunCli({{"encrypt", "--password-file", dir / "pw", dir / name}});
    ASSERT_EQ(encrypted.exit_code, 0) << encrypted.err;
    ASSERT_TRUE(std::filesystem::exists(dir / (name + ".cv3")));
    std::filesystem::remove(dir / name);
    const cli::Outcome decrypted =
        cli::RunCli({{"decrypt", "--password-file", dir / "pw", dir / (name + ".cv3")}});
    ASSERT_EQ(decrypted.exit_code, 0) << decrypted.err;
    EXPECT_TRUE(ReadFileBytes(dir / name) == source);
    std::vector<std::string> expected = {name, name + ".cv3", "pw"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.Entries(), expected);
  }
}

}  // namespace
}  // namespace corvane
