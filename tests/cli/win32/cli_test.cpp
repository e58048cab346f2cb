// corvane-cli.exe run as another Windows process: every golden file decrypts exactly, a name with
// accents and CJK characters in a folder with spaces round-trips with the password from standard
// input, a file this process holds is refused with its message and nothing changes, a replaced
// read-only file stays read-only, and a job killed outright leaves no temporary file.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/numbered_files.h"
#include "runtime/win32/wide_text.h"
#include "support/golden.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

using testing::TempDir;

std::filesystem::path U8(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(U8(path), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(U8(path), std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(U8(folder))) {
    const std::u8string name = entry.path().filename().u8string();
    names.emplace_back(name.begin(), name.end());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::wstring Quoted(const std::string& utf8) {
  return L"\"" + win32::Widen(utf8) + L"\"";
}

struct Result {
  DWORD exit_code = 0;
  std::string error;  // standard error, UTF-8 (redirected)
};

class Child {
 public:
  // Starts corvane-cli.exe with `args`, `input` on its standard input.
  Child(const std::vector<std::string>& args, const std::string& input) {
    std::wstring command = Quoted(CORVANE_CLI_PATH);
    for (const std::string& arg : args) command += L" " + Quoted(arg);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE in_read, in_write, err_read, err_write;
    ::CreatePipe(&in_read, &in_write, &inherit, 0);
    ::CreatePipe(&err_read, &err_write, &inherit, 0);
    ::SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in_read;
    startup.hStdOutput = err_write;
    startup.hStdError = err_write;
    started_ = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                nullptr, &startup, &process_) != 0;
    ::CloseHandle(in_read);
    ::CloseHandle(err_write);
    DWORD written = 0;
    ::WriteFile(in_write, input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
    ::CloseHandle(in_write);
    error_pipe_ = err_read;
  }
  ~Child() {
    if (started_) {
      ::CloseHandle(process_.hProcess);
      ::CloseHandle(process_.hThread);
    }
    ::CloseHandle(error_pipe_);
  }

  Result Wait() {
    Result result;
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(error_pipe_, buffer, sizeof buffer, &got, nullptr) != 0 && got > 0) {
      result.error.append(buffer, got);
    }
    ::WaitForSingleObject(process_.hProcess, INFINITE);
    ::GetExitCodeProcess(process_.hProcess, &result.exit_code);
    return result;
  }
  void Kill() { ::TerminateProcess(process_.hProcess, 9); }
  bool started() const { return started_; }

 private:
  bool started_ = false;
  PROCESS_INFORMATION process_{};
  HANDLE error_pipe_ = INVALID_HANDLE_VALUE;
};

Result RunCli(const std::vector<std::string>& args, const std::string& input = "") {
  Child child(args, input);
  EXPECT_TRUE(child.started());
  return child.Wait();
}

TEST(Win32Cli, DecryptsEveryGoldenFileExactly) {
  for (const testing::GoldenCase& c : testing::LoadGoldenCases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::vector<std::string> args = {"decrypt",  "--password-file",        c.pw,
                                     "--engine", std::to_string(c.engine), "--output",
                                     dir / "out"};
    for (const auto& [option, path] :
         {std::pair{"--red", c.red}, std::pair{"--green", c.green}, std::pair{"--blue", c.blue}}) {
      if (!path.empty()) {
        args.push_back(option);
        args.push_back(path);
      }
    }
    args.push_back(c.cv3);
    const Result result = RunCli(args);
    EXPECT_EQ(result.exit_code, 0u) << result.error;
    EXPECT_TRUE(ReadBytes(dir / "out") == ReadBytes(c.source));
  }
}

TEST(Win32Cli, AccentsAndCjkInAFolderWithSpacesRoundTrip) {
  TempDir dir;
  const std::string folder = dir / "Zo\xc3\xab documents";
  std::filesystem::create_directory(U8(folder));
  const std::string name = folder + "\\\xe6\x97\xa5\xe6\x9c\xac \xe5\xa0\xb1\xe5\x91\x8a.txt";
  const std::string content = testing::PatternBytes(100000, 3);
  WriteBytes(name, content);
  const std::string password = "p\xc3\xa4ss w\xc3\xb6rd\n";
  Result result = RunCli({"encrypt", "--password-file", "-", name}, password);
  ASSERT_EQ(result.exit_code, 0u) << result.error;
  EXPECT_NE(result.error.find("Created file : " + name + ".cv3"), std::string::npos)
      << result.error;
  std::filesystem::rename(U8(name), U8(folder + "\\original"));
  result = RunCli({"decrypt", "--password-file", "-", name + ".cv3"}, password);
  ASSERT_EQ(result.exit_code, 0u) << result.error;
  EXPECT_TRUE(ReadBytes(name) == content);
  // A wrong password: its message and status, and nothing written.
  result = RunCli({"decrypt", "--password-file", "-", "--output", folder + "\\x", name + ".cv3"},
                  "wrong\n");
  EXPECT_EQ(result.exit_code, 3u);
  EXPECT_NE(result.error.find("Unencrypted file or incorrect password !"), std::string::npos);
  EXPECT_EQ(Entries(folder).size(), 3u);
}

TEST(Win32Cli, FilesHeldByAnotherProcessAreRefusedAndNothingChanges) {
  TempDir dir;
  WriteBytes(dir / "plain", "secret data");
  WriteBytes(dir / "plain.cv3", "held elsewhere");
  WriteBytes(dir / "red.key", std::string(2000, 'r'));
  WriteBytes(dir / "pw", "pw\n");
  NumberedFiles holder;
  {
    SCOPED_TRACE("the existing output");
    ASSERT_TRUE(holder.OpenForReading(0, dir / "plain.cv3"));
    const Result result =
        RunCli({"encrypt", "--password-file", dir / "pw", "--force", dir / "plain"});
    EXPECT_EQ(result.exit_code, 1u);
    EXPECT_NE(result.error.find("File in use..."), std::string::npos) << result.error;
    holder.CloseNumber(0);
  }
  {
    SCOPED_TRACE("a key file");
    ASSERT_TRUE(holder.OpenForReading(2, dir / "red.key"));
    const Result result = RunCli({"encrypt", "--password-file", dir / "pw", "--red",
                                  dir / "red.key", "--force", dir / "plain"});
    EXPECT_NE(result.exit_code, 0u);
    EXPECT_NE(result.error.find("DANGER : Red key in use !"), std::string::npos) << result.error;
    holder.CloseNumber(2);
  }
  {
    SCOPED_TRACE("the source");
    ASSERT_TRUE(holder.OpenForReading(1, dir / "plain"));
    const Result result =
        RunCli({"encrypt", "--password-file", dir / "pw", "--force", dir / "plain"});
    EXPECT_EQ(result.exit_code, 1u);
    EXPECT_NE(result.error.find("File in use..."), std::string::npos) << result.error;
    holder.CloseNumber(1);
  }
  EXPECT_EQ(ReadBytes(dir / "plain.cv3"), "held elsewhere");
  EXPECT_EQ(ReadBytes(dir / "plain"), "secret data");
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"plain", "plain.cv3", "pw", "red.key"}));
}

TEST(Win32Cli, AReplacedReadOnlyFileStaysReadOnly) {
  TempDir dir;
  WriteBytes(dir / "plain", "data");
  WriteBytes(dir / "plain.cv3", "old");
  WriteBytes(dir / "pw", "pw\n");
  const std::wstring target = U8(dir / "plain.cv3").wstring();
  ASSERT_NE(::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY), 0);
  const Result result =
      RunCli({"encrypt", "--password-file", dir / "pw", "--force", dir / "plain"});
  EXPECT_EQ(result.exit_code, 0u) << result.error;
  EXPECT_NE(ReadBytes(dir / "plain.cv3"), "old");
  EXPECT_NE(::GetFileAttributesW(target.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  ::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"plain", "plain.cv3", "pw"}));
}

TEST(Win32Cli, AJobKilledOutrightLeavesNoTemporaryFile) {
  TempDir dir;
  WriteBytes(dir / "big", testing::PatternBytes(64 << 20, 5));
  WriteBytes(dir / "pw", "pw\n");
  Child child({"encrypt", "--password-file", dir / "pw", dir / "big"}, "");
  ASSERT_TRUE(child.started());
  // Killed once its temporary file is there.
  bool seen = false;
  for (int i = 0; i < 2000 && !seen; ++i) {
    for (const std::string& name : Entries(dir.path()))
      seen = seen || name.find(".part") != name.npos;
    if (!seen) ::Sleep(5);
  }
  EXPECT_TRUE(seen);
  child.Kill();
  child.Wait();
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"big", "pw"}));
}

}  // namespace
}  // namespace corvane
