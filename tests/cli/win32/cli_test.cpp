// corvane-cli.exe run as another Windows process, for what is Windows's own: a long path holding
// ".." works like its short form, device names and names too long are refused before any work, a
// replaced read-only file stays read-only, a restored file is private by its access list, the
// programs' manifests, and consoles (standard output on one, a password typed there, its control
// events). What both platforms share (the golden files, standard output, a job killed outright, two
// writers, several files, names beyond ASCII, bad inputs...) is in the shared programs of
// tests/cli, which run here too.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/win32/wide_text.h"
#include "support/deadline.h"
#include "support/golden.h"
#include "support/temp_dir.h"
#include "support/win32_files.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::AccessList;
using testing::CurrentUser;
using testing::EntriesAnyLength;
using testing::MakeLongFolder;
using testing::ReadAnyLength;
using testing::SetAccessList;
using testing::TempDir;
using testing::WriteAnyLength;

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
  std::string error;   // standard error, UTF-8 (redirected)
  std::string output;  // standard output
};

// corvane-cli.exe as a child process: `input` on its standard input (written by a thread of its
// own, so that a large input that the tool stops reading ends with the tool), its standard output
// and error read from pipes.
class Child {
 public:
  Child(const std::vector<std::string>& args, const std::string& input, DWORD creation_flags = 0)
      : input_(input) {
    std::wstring command = Quoted(CORVANE_CLI_PATH);
    for (const std::string& arg : args) command += L" " + Quoted(arg);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE in_read, out_write, err_write;
    ::CreatePipe(&in_read, &input_pipe_, &inherit, 0);
    ::CreatePipe(&output_pipe_, &out_write, &inherit, 0);
    ::CreatePipe(&error_pipe_, &err_write, &inherit, 0);
    for (HANDLE ours : {input_pipe_, output_pipe_, error_pipe_}) {
      ::SetHandleInformation(ours, HANDLE_FLAG_INHERIT, 0);
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in_read;
    startup.hStdOutput = out_write;
    startup.hStdError = err_write;
    started_ = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, creation_flags,
                                nullptr, nullptr, &startup, &process_) != 0;
    for (HANDLE theirs : {in_read, out_write, err_write}) ::CloseHandle(theirs);
    writer_ = std::thread([this] {
      DWORD written = 0;
      for (size_t at = 0; at < input_.size(); at += written) {
        const auto chunk = static_cast<DWORD>(std::min<size_t>(input_.size() - at, 1 << 16));
        if (::WriteFile(input_pipe_, input_.data() + at, chunk, &written, nullptr) == 0) break;
      }
      ::CloseHandle(input_pipe_);
    });
  }
  ~Child() {
    if (started_) {
      ::TerminateProcess(process_.hProcess, 9);
      Wait();
      ::CloseHandle(process_.hProcess);
      ::CloseHandle(process_.hThread);
    }
    if (writer_.joinable()) writer_.join();
    ::CloseHandle(output_pipe_);
    ::CloseHandle(error_pipe_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Reads what the tool writes until it has ended. The pipes are drained as they fill rather than
  // read to their end: a console made for the tool may hold copies of their ends for a while.
  // A tool that has not ended after five minutes is ended, and the test fails.
  Result Wait() {
    if (!started_) {
      ADD_FAILURE() << "corvane-cli.exe did not start: error " << ::GetLastError();
      result_.exit_code = ~DWORD{0};
      return result_;
    }
    const ULONGLONG deadline = ::GetTickCount64() + 300000;
    for (bool ended = false;;) {
      const bool got = Drain(output_pipe_, result_.output) | Drain(error_pipe_, result_.error);
      if (ended && !got) break;
      if (!got) {
        const DWORD waited = ::WaitForSingleObject(process_.hProcess, 2);
        ended = waited != WAIT_TIMEOUT;
        if (!ended && ::GetTickCount64() > deadline) {
          ADD_FAILURE() << "corvane-cli.exe still runs after five minutes";
          ::TerminateProcess(process_.hProcess, 9);
        }
      }
    }
    ::GetExitCodeProcess(process_.hProcess, &result_.exit_code);
    if (writer_.joinable()) writer_.join();
    return result_;
  }
  void Kill() { ::TerminateProcess(process_.hProcess, 9); }
  bool started() const { return started_; }
  HANDLE process() const { return process_.hProcess; }
  DWORD id() const { return process_.dwProcessId; }

 private:
  // Appends what `pipe` holds now; true when there was something.
  static bool Drain(HANDLE pipe, std::string& to) {
    bool any = false;
    DWORD available = 0;
    while (::PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) != 0 && available > 0) {
      std::string buffer(available, '\0');
      DWORD got = 0;
      if (::ReadFile(pipe, buffer.data(), available, &got, nullptr) == 0 || got == 0) break;
      to.append(buffer, 0, got);
      any = true;
    }
    return any;
  }

  bool started_ = false;
  std::string input_;
  PROCESS_INFORMATION process_{};
  HANDLE input_pipe_ = INVALID_HANDLE_VALUE;
  HANDLE output_pipe_ = INVALID_HANDLE_VALUE;
  HANDLE error_pipe_ = INVALID_HANDLE_VALUE;
  std::thread writer_;
  Result result_;
};

// corvane-cli.exe in a console of its own (without a window), its standard streams that
// console's.
class InConsole {
 public:
  explicit InConsole(const std::vector<std::string>& args) {
    std::wstring command = Quoted(CORVANE_CLI_PATH);
    for (const std::string& arg : args) command += L" " + Quoted(arg);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    started_ = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                                nullptr, nullptr, &startup, &process_) != 0;
  }
  ~InConsole() {
    if (started_) {
      ::TerminateProcess(process_.hProcess, 9);
      ::WaitForSingleObject(process_.hProcess, INFINITE);
      ::CloseHandle(process_.hProcess);
      ::CloseHandle(process_.hThread);
    }
  }
  InConsole(const InConsole&) = delete;
  InConsole& operator=(const InConsole&) = delete;

  bool started() const { return started_; }
  DWORD id() const { return process_.dwProcessId; }
  // Its exit status once it has ended; ~0 when it did not start.
  DWORD Wait() {
    if (!started_) return ~DWORD{0};
    ::WaitForSingleObject(process_.hProcess, INFINITE);
    DWORD exit_code = 0;
    ::GetExitCodeProcess(process_.hProcess, &exit_code);
    return exit_code;
  }

 private:
  bool started_ = false;
  PROCESS_INFORMATION process_{};
};

// Runs corvane-cli.exe in a console of its own; returns its exit status.
DWORD RunInConsole(const std::vector<std::string>& args) {
  return InConsole(args).Wait();
}

Result RunCli(const std::vector<std::string>& args, const std::string& input = "") {
  Child child(args, input);
  EXPECT_TRUE(child.started());
  return child.Wait();
}

// A path of 300 characters holding ".." encrypts, decrypts and names its outputs like its short
// form.
TEST(Win32Cli, ALongPathHoldingDotsWorksLikeItsShortForm) {
  TempDir dir;
  const std::string deep = MakeLongFolder(dir.path(), 300);
  const std::string last = deep.substr(deep.rfind('\\') + 1);
  const std::string dotted = deep + "\\..\\" + last;
  const std::string content = testing::PatternBytes(100000, 11);
  WriteAnyLength(deep + "\\plain", content);
  WriteBytes(dir / "pw", "pw\n");
  ASSERT_GE(dotted.size(), 300u);
  Result result = RunCli({"encrypt", "--password-file", dir / "pw", dotted + "\\plain"});
  ASSERT_EQ(result.exit_code, 0u) << result.error;
  EXPECT_NE(result.error.find("Created file : " + dotted + "\\plain.cv3"), std::string::npos)
      << result.error;
  result = RunCli({"decrypt", "--password-file", dir / "pw", "--output", dotted + "\\restored",
                   dotted + "\\plain.cv3"});
  ASSERT_EQ(result.exit_code, 0u) << result.error;
  EXPECT_TRUE(ReadAnyLength(deep + "\\restored") == content);
  EXPECT_EQ(EntriesAnyLength(deep), (std::vector<std::string>{"plain", "plain.cv3", "restored"}));
}

// Refused before any work (no job message), with nothing left: an output name longer than its
// folder allows, and a device name, in a short folder and in a long one alike.
TEST(Win32Cli, OverlongNamesAndDeviceNamesAreRefusedBeforeAnyWork) {
  TempDir dir;
  const std::string deep = MakeLongFolder(dir.path(), 280);
  WriteBytes(dir / "pw", "pw\n");
  WriteBytes(dir / "plain", testing::PatternBytes(100000, 12));
  ASSERT_EQ(RunCli({"encrypt", "--password-file", dir / "pw", dir / "plain"}).exit_code, 0u);
  const std::string too_long(256, 'n');
  const std::string too_long_message = "File name too long !";
  const std::string cannot_create = "Creating the impossible file...";
  for (const std::string& folder : {dir.path(), deep}) {
    const std::vector<std::string> before = EntriesAnyLength(folder);
    const struct {
      const char* what;
      std::vector<std::string> args;
      const char* message;
    } rows[] = {
        {"encrypt to a 256-character name",
         {"encrypt", "--output", folder + "\\" + too_long, dir / "plain"},
         too_long_message.c_str()},
        {"decrypt to a 256-character name",
         {"decrypt", "--output", folder + "\\" + too_long, dir / "plain.cv3"},
         too_long_message.c_str()},
        {"encrypt to CON",
         {"encrypt", "--force", "--output", folder + "\\CON", dir / "plain"},
         cannot_create.c_str()},
        {"decrypt to nul.txt",
         {"decrypt", "--force", "--output", folder + "\\nul.txt", dir / "plain.cv3"},
         cannot_create.c_str()},
    };
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(row.what) + " in a folder of " + std::to_string(folder.size()));
      std::vector<std::string> args = row.args;
      args.insert(args.begin() + 1, {"--password-file", dir / "pw"});
      const Result result = RunCli(args);
      EXPECT_EQ(result.exit_code, 1u) << result.error;
      EXPECT_NE(result.error.find(row.message), std::string::npos) << result.error;
      EXPECT_EQ(result.error.find("in progress"), std::string::npos) << result.error;
      EXPECT_EQ(EntriesAnyLength(folder), before);
    }
  }
  // A device name as the source: not a file to read.
  const Result result =
      RunCli({"encrypt", "--password-file", dir / "pw", "--output", dir / "x", deep + "\\CON"});
  EXPECT_EQ(result.exit_code, 1u) << result.error;
  EXPECT_NE(result.error.find("Can not read the file..."), std::string::npos) << result.error;
  EXPECT_EQ(Entries(dir.path()),
            (std::vector<std::string>{std::string(40, 'a'), "plain", "plain.cv3", "pw"}));
}

// A restored file is readable by its user alone, whatever its folder lets others do; an encrypted
// copy gets its folder's permissions, as any new file does.
TEST(Win32Cli, ARestoredFileIsPrivate) {
  TempDir dir;
  WriteBytes(dir / "pw", "pw\n");
  WriteBytes(dir / "plain", "secret");
  ASSERT_EQ(RunCli({"encrypt", "--password-file", dir / "pw", dir / "plain"}).exit_code, 0u);
  ASSERT_EQ(RunCli({"decrypt", "--password-file", dir / "pw", "--output", dir / "restored",
                    dir / "plain.cv3"})
                .exit_code,
            0u);
  EXPECT_EQ(ReadBytes(dir / "restored"), "secret");
  // As a file whose list lets in its user alone reads (Wine shows it as Unix permissions).
  WriteBytes(dir / "owner only", "");
  ASSERT_TRUE(SetAccessList(dir / "owner only", (L"D:P(A;;FA;;;" + CurrentUser() + L")").c_str()));
  EXPECT_EQ(AccessList(dir / "restored"), AccessList(dir / "owner only"));
  EXPECT_NE(AccessList(dir / "restored"), AccessList(dir / "plain"));
  EXPECT_EQ(AccessList(dir / "plain.cv3"), AccessList(dir / "plain"));
}

// The manifest a program carries, as text; "" without one.
std::string ManifestOf(const std::string& program) {
  HMODULE module = ::LoadLibraryExW(win32::Widen(program).c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (module == nullptr) return "";
  std::string text;
  if (HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
      found != nullptr) {
    const void* bytes = ::LockResource(::LoadResource(module, found));
    if (bytes != nullptr)
      text.assign(static_cast<const char*>(bytes), ::SizeofResource(module, found));
  }
  ::FreeLibrary(module);
  return text;
}

// Both programs tell the system that they take paths beyond MAX_PATH (where it allows them).
TEST(Win32Cli, BothProgramsAreLongPathAware) {
  std::vector<std::string> programs = {CORVANE_CLI_PATH};
#ifdef CORVANE_APP_PATH
  programs.push_back(CORVANE_APP_PATH);
#endif
  for (const std::string& program : programs) {
    SCOPED_TRACE(program);
    const std::string manifest = ManifestOf(program);
    EXPECT_NE(manifest.find(">true</longPathAware>"), std::string::npos) << manifest;
    EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos) << manifest;
  }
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

TEST(Win32Cli, StandardOutputTakesALargeFileOnAPipeOrAConsoleAndAWrongPasswordWritesNothing) {
  TempDir dir;
  // Past the size at which the file layer starts flushing an output to its device.
  const std::string content = testing::PatternBytes((80 << 20) + 5, 7);
  WriteBytes(dir / "big", content);
  WriteBytes(dir / "pw", "pw\n");
  Result result = RunCli({"encrypt", "--password-file", dir / "pw", dir / "big"});
  ASSERT_EQ(result.exit_code, 0u) << result.error;
  std::filesystem::remove(U8(dir / "big"));
  result = RunCli({"decrypt", "--password-file", dir / "pw", "--output", "-", dir / "big.cv3"});
  EXPECT_EQ(result.exit_code, 0u) << result.error;
  EXPECT_EQ(result.output.size(), content.size());
  EXPECT_TRUE(result.output == content);
  // Standard output a console: written there too.
  EXPECT_EQ(
      RunInConsole({"decrypt", "--password-file", dir / "pw", "--output", "-", dir / "big.cv3"}),
      0u);
  result = RunCli({"decrypt", "--password-file", "-", "--output", "-", dir / "big.cv3"}, "wrong\n");
  EXPECT_EQ(result.exit_code, 3u);
  EXPECT_EQ(result.output, "");
  EXPECT_NE(result.error.find("Unencrypted file or incorrect password !"), std::string::npos);
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"big.cv3", "pw"}));
}

// How the system hands a console's control event to a process: a new thread at the system's
// control routine, with the event as its argument. Wine's console generates only Ctrl+C, and a
// console made for a child has no window to close: the other events are handed over this way.
bool DeliverControlEvent(HANDLE process, DWORD event) {
  HMODULE base = ::GetModuleHandleW(L"kernelbase.dll");
  auto* routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(
      reinterpret_cast<void*>(base ? ::GetProcAddress(base, "CtrlRoutine") : nullptr));
  if (routine == nullptr) return false;
  HANDLE thread =
      ::CreateRemoteThread(process, nullptr, 0, routine,
                           reinterpret_cast<void*>(static_cast<uintptr_t>(event)), 0, nullptr);
  if (thread == nullptr) return false;
  ::CloseHandle(thread);
  return true;
}

BOOL WINAPI IgnoreControl(DWORD) {
  return TRUE;
}

// Sends Ctrl+C or Ctrl+Break to the processes of a child's console, as pressing the keys there
// would: this process joins that console for the moment (and ignores the event itself).
bool GenerateOnConsoleOf(DWORD process_id, DWORD event) {
  ::FreeConsole();
  bool sent = false;
  if (::AttachConsole(process_id) != 0) {
    ::SetConsoleCtrlHandler(IgnoreControl, TRUE);
    sent = ::GenerateConsoleCtrlEvent(event, 0) != 0;
    ::FreeConsole();
    ::SetConsoleCtrlHandler(IgnoreControl, FALSE);
  }
  ::AttachConsole(ATTACH_PARENT_PROCESS);
  return sent;
}

// Types `text` on the console of another process, as key presses.
bool TypeOnConsoleOf(DWORD process_id, const std::wstring& text) {
  ::FreeConsole();
  // The child's console may not be there yet just after its start.
  const auto type = [&] {
    if (::AttachConsole(process_id) == 0) return false;
    HANDLE input =
        ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
    std::vector<INPUT_RECORD> keys;
    for (const wchar_t c : text) {
      for (const BOOL down : {TRUE, FALSE}) {
        INPUT_RECORD key{};
        key.EventType = KEY_EVENT;
        key.Event.KeyEvent.bKeyDown = down;
        key.Event.KeyEvent.wRepeatCount = 1;
        key.Event.KeyEvent.wVirtualKeyCode = c == L'\r' ? VK_RETURN : 0;
        key.Event.KeyEvent.uChar.UnicodeChar = c;
        keys.push_back(key);
      }
    }
    DWORD written = 0;
    const bool typed =
        input != INVALID_HANDLE_VALUE &&
        ::WriteConsoleInputW(input, keys.data(), static_cast<DWORD>(keys.size()), &written) != 0 &&
        written == keys.size();
    if (input != INVALID_HANDLE_VALUE) ::CloseHandle(input);
    ::FreeConsole();
    return typed;
  };
  const bool typed = testing::PollUntil(5s, type, 10ms);
  ::AttachConsole(ATTACH_PARENT_PROCESS);
  return typed;
}

// Without a password file the password is typed on the console (twice to encrypt): a password
// beyond ASCII works as its file would, and two that differ are refused.
TEST(Win32Cli, APasswordTypedOnTheConsole) {
  TempDir dir;
  WriteBytes(dir / "plain", "typed");
  WriteBytes(dir / "pw", "p\xc3\xa4ss w\xc3\xb6rd\n");
  const struct {
    const char* what;
    std::wstring typed;
    DWORD exit_code;
    const char* message;
  } rows[] = {
      {"the same twice", L"p\u00e4ss w\u00f6rd\rp\u00e4ss w\u00f6rd\r", 0, "Created file : "},
      {"two that differ", L"one\rtwo\r", 2, "the two passwords differ"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Child child({"encrypt", "--force", dir / "plain"}, "", CREATE_NO_WINDOW);
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(TypeOnConsoleOf(child.id(), row.typed));
    const Result result = child.Wait();
    EXPECT_EQ(result.exit_code, row.exit_code) << result.error;
    EXPECT_NE(result.error.find(row.message), std::string::npos) << result.error;
  }
  const Result result = RunCli(
      {"decrypt", "--password-file", dir / "pw", "--output", dir / "restored", dir / "plain.cv3"});
  EXPECT_EQ(result.exit_code, 0u) << result.error;
  EXPECT_EQ(ReadBytes(dir / "restored"), "typed");
}

// The text on the console of another process (its screen buffer, lines joined).
std::wstring ScreenOf(DWORD process_id) {
  ::FreeConsole();
  std::wstring text;
  if (::AttachConsole(process_id) != 0) {
    HANDLE output =
        ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (output != INVALID_HANDLE_VALUE && ::GetConsoleScreenBufferInfo(output, &info) != 0) {
      const DWORD cells = static_cast<DWORD>(info.dwSize.X) * (info.dwCursorPosition.Y + 1);
      text.resize(cells);
      DWORD read = 0;
      ::ReadConsoleOutputCharacterW(output, text.data(), cells, COORD{0, 0}, &read);
      text.resize(read);
    }
    if (output != INVALID_HANDLE_VALUE) ::CloseHandle(output);
    ::FreeConsole();
  }
  ::AttachConsole(ATTACH_PARENT_PROCESS);
  return text;
}

// "--password-file -" with the console as standard input: the password is typed there once,
// without echo, and works as its file would.
TEST(Win32Cli, APasswordFileDashTypedOnTheConsole) {
  TempDir dir;
  WriteBytes(dir / "plain", "typed once");
  WriteBytes(dir / "pw", "p\xc3\xa4ss w\xc3\xb6rd\n");
  InConsole child({"encrypt", "--password-file", "-", dir / "plain"});
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(TypeOnConsoleOf(child.id(), L"p\u00e4ss w\u00f6rd"));
  // The prompt is there, the typed characters are not.
  std::wstring screen;
  EXPECT_TRUE(testing::Waited(testing::PollUntil(
                                  5s,
                                  [&] {
                                    screen = ScreenOf(child.id());
                                    return screen.find(L"Password: ") != std::wstring::npos;
                                  },
                                  10ms),
                              "the prompt on the console", 5s));
  EXPECT_EQ(screen.find(L"ss w"), std::wstring::npos);
  ASSERT_TRUE(TypeOnConsoleOf(child.id(), L"\r"));
  EXPECT_EQ(child.Wait(), 0u);
  const Result result = RunCli(
      {"decrypt", "--password-file", dir / "pw", "--output", dir / "restored", dir / "plain.cv3"});
  EXPECT_EQ(result.exit_code, 0u) << result.error;
  EXPECT_EQ(ReadBytes(dir / "restored"), "typed once");
}

// A job on a large source, in a console of its own (without a window), stopped by each console
// event: the stop message, exit status 130, and nothing left in the output's folder.
class Win32CliStop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    source_dir_ = new TempDir;
    const std::string piece = testing::PatternBytes(1 << 20, 9);
    std::ofstream out(U8(*source_dir_ / "big"), std::ios::binary);
    for (int i = 0; i < 512; ++i) out << piece;
    WriteBytes(*source_dir_ / "pw", "pw\n");
  }
  static void TearDownTestSuite() {
    delete source_dir_;
    source_dir_ = nullptr;
  }

  // Starts the job and waits until its temporary file is there: the job is under way.
  static bool WaitForJob(const TempDir& out_dir) {
    return testing::PollUntil(10s, [&] { return !Entries(out_dir.path()).empty(); });
  }

  static TempDir* source_dir_;
};

TempDir* Win32CliStop::source_dir_ = nullptr;

TEST_F(Win32CliStop, EveryConsoleEventStopsTheJobWithNothingLeft) {
  const struct {
    const char* name;
    DWORD event;
  } cases[] = {
      {"Ctrl+C", CTRL_C_EVENT},
      {"Ctrl+Break", CTRL_BREAK_EVENT},
      {"closing the console", CTRL_CLOSE_EVENT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir out_dir;
    Child child({"encrypt", "--password-file", *source_dir_ / "pw", "--output", out_dir / "big.cv3",
                 *source_dir_ / "big"},
                "", CREATE_NO_WINDOW);
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(WaitForJob(out_dir));
    // The keys as the console generates them; Wine's console generates Ctrl+C only, and closing a
    // console is no key: those go the system's way.
    bool sent = c.event != CTRL_CLOSE_EVENT && GenerateOnConsoleOf(child.id(), c.event);
    if (c.event != CTRL_C_EVENT && !sent) sent = DeliverControlEvent(child.process(), c.event);
    ASSERT_TRUE(sent);
    const Result result = child.Wait();
    EXPECT_EQ(result.exit_code, 130u) << result.error;
    EXPECT_NE(result.error.find("Stopped by the user !"), std::string::npos) << result.error;
    EXPECT_EQ(result.error.find("Created file"), std::string::npos) << result.error;
    EXPECT_EQ(Entries(out_dir.path()), std::vector<std::string>{});
    EXPECT_EQ(Entries(source_dir_->path()), (std::vector<std::string>{"big", "pw"}));
  }
}

// Two jobs side by side, each in its long key preparation (a password of 800 high code points:
// 16 MB of noise to make), their temporary files already there: Ctrl+C stops both, with nothing
// of either left.
TEST_F(Win32CliStop, CtrlCStopsEveryJobSideBySideWithNothingLeft) {
  TempDir dir;
  std::string password;
  for (int i = 0; i < 800; ++i) password += "\xe4\xb8\x80";
  WriteBytes(dir / "long-pw", password);
  WriteBytes(dir / "a", "first file");
  WriteBytes(dir / "b", "second file");
  const std::vector<std::string> before = Entries(dir.path());
  Child child({"encrypt", "--jobs", "2", "--password-file", dir / "long-pw", dir / "a", dir / "b"},
              "", CREATE_NO_WINDOW);
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(testing::PollUntil(10s, [&] { return Entries(dir.path()).size() == 5; }))
      << "the two jobs' temporary files";
  ASSERT_TRUE(GenerateOnConsoleOf(child.id(), CTRL_C_EVENT));
  const Result result = child.Wait();
  EXPECT_EQ(result.exit_code, 130u) << result.error;
  for (const char* name : {"a", "b"}) {
    EXPECT_NE(result.error.find(dir / name + ": Stopped by the user !"), std::string::npos)
        << result.error;
  }
  EXPECT_EQ(Entries(dir.path()), before);
}

}  // namespace
}  // namespace corvane
