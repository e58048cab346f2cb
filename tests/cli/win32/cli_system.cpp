// The shared test programs' system services on Windows: CreateProcessW with the command line
// quoted as the C runtime splits it, standard error (and output) read from pipes, a run held still
// by suspending its threads, a file held through a handle that shares nothing. Windows has no file
// modes, owners of this kind, FIFOs or device nodes: those preparations answer false.

#include <windows.h>
// After windows.h:
#include <tlhelp32.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <utility>

#include "cli/cli_system.h"
#include "runtime/win32/wide_text.h"
#include "support/win32_command_line.h"

namespace corvane::testing::cli {
namespace {

class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() { Close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  HANDLE* out() { return &handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  void Close() {
    if (valid()) ::CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

std::string U8Name(const std::filesystem::path& path) {
  const std::u8string name = path.generic_u8string();
  return {name.begin(), name.end()};
}

// Where the program's standard streams come from and go to, its ends inheritable.
struct StandardHandles {
  explicit StandardHandles(const Run& run) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const std::wstring input_name =
        run.input_from.empty() ? L"NUL" : win32::WidePath(run.input_from);
    *input.out() =
        ::CreateFileW(input_name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      &inherit, OPEN_EXISTING, 0, nullptr);
    valid = input.valid();
    if (!run.output_appends_to.empty()) {
      *output.out() =
          ::CreateFileW(win32::WidePath(run.output_appends_to).c_str(), FILE_APPEND_DATA,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
      valid = valid && output.valid();
    } else if (run.output == Output::kCaptured || run.output == Output::kReaderGone) {
      valid = valid && ::CreatePipe(output_read.out(), output.out(), &inherit, 0) != 0;
      ::SetHandleInformation(output_read.get(), HANDLE_FLAG_INHERIT, 0);
      if (run.output == Output::kReaderGone) output_read.Close();
    } else if (run.output == Output::kNotRead) {
      *output.out() = ::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    &inherit, OPEN_EXISTING, 0, nullptr);
      valid = valid && output.valid();
    }
    if (run.output_appends_to.empty() && run.output == Output::kClosed) return;
    valid = valid && ::CreatePipe(error_read.out(), error.out(), &inherit, 0) != 0;
    ::SetHandleInformation(error_read.get(), HANDLE_FLAG_INHERIT, 0);
    if (run.error_reader_gone) error_read.Close();
  }

  bool valid = false;
  Handle input;
  Handle output;  // the program's end; none when closed
  Handle error;
  Handle output_read;  // ours, when standard output is captured
  Handle error_read;
};

void ReadToEnd(HANDLE pipe, std::string& into) {
  char buffer[65536];
  DWORD got = 0;
  while (::ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) != 0 && got > 0) {
    into.append(buffer, got);
  }
}

// Suspends or resumes every thread of a process.
void ForEachThread(DWORD process_id, DWORD (*action)(HANDLE)) {
  const Handle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
  if (!snapshot.valid()) return;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Thread32First(snapshot.get(), &entry); more != 0;
       more = ::Thread32Next(snapshot.get(), &entry)) {
    if (entry.th32OwnerProcessID != process_id) continue;
    const Handle thread(::OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID));
    if (thread.valid()) action(thread.get());
  }
}

}  // namespace

struct StartedCli::Process {
  Handle process;
  Handle thread;
  DWORD id = 0;
  Handle output_read;
  Handle error_read;
  bool killed = false;
  bool finished = false;
};

StartedCli::StartedCli(const Run& run) : process_(std::make_unique<Process>()) {
  std::wstring command = CommandLine(CORVANE_CLI_PATH, run.args);
  StandardHandles handles(run);
  if (!handles.valid) return;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = handles.input.get();
  startup.hStdOutput = handles.output.valid() ? handles.output.get() : nullptr;
  startup.hStdError = handles.error.valid() ? handles.error.get() : nullptr;
  PROCESS_INFORMATION process{};
  // Without a console of its own when its streams are closed: a console made for it would stand
  // in for them.
  const DWORD console = run.output == Output::kClosed && run.output_appends_to.empty()
                            ? DETACHED_PROCESS
                            : CREATE_NO_WINDOW;
  const std::wstring folder = win32::WidePath(run.current_folder);
  if (::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, console, nullptr,
                       run.current_folder.empty() ? nullptr : folder.c_str(), &startup,
                       &process) == 0) {
    return;
  }
  *process_->process.out() = process.hProcess;
  *process_->thread.out() = process.hThread;
  process_->id = process.dwProcessId;
  // The pipes end when the program's copies close.
  *process_->output_read.out() = std::exchange(*handles.output_read.out(), INVALID_HANDLE_VALUE);
  *process_->error_read.out() = std::exchange(*handles.error_read.out(), INVALID_HANDLE_VALUE);
}

StartedCli::~StartedCli() {
  if (started() && !process_->finished) {
    Kill();
    Finish();
  }
}

bool StartedCli::started() const {
  return process_->process.valid();
}

bool StartedCli::WritingOutputIn(const std::string& folder) const {
  // The output while it is written is a ".part" file beside it; once bytes are in it, the file
  // layer has marked it for deletion (a process killed before that instant may leave it).
  namespace fs = std::filesystem;
  std::error_code error;
  for (const auto& entry :
       fs::directory_iterator(std::u8string(folder.begin(), folder.end()), error)) {
    if (entry.path().filename().wstring().find(L".part") != std::wstring::npos &&
        entry.file_size(error) > 0 && !error) {
      return true;
    }
  }
  return false;
}

// Each acts on a started run only: INVALID_HANDLE_VALUE is also the handle of this very process.
void StartedCli::Freeze() {
  if (started()) ForEachThread(process_->id, ::SuspendThread);
}

void StartedCli::Thaw() {
  if (started()) ForEachThread(process_->id, ::ResumeThread);
}

void StartedCli::Kill() {
  // A run that had ended by itself keeps its own exit code.
  if (started() && ::TerminateProcess(process_->process.get(), 9) != 0) process_->killed = true;
}

Outcome StartedCli::Finish() {
  if (!started() || process_->finished) return {};
  process_->finished = true;
  Outcome outcome;
  std::thread reader;
  if (process_->output_read.valid()) {
    reader = std::thread([this, &outcome] { ReadToEnd(process_->output_read.get(), outcome.out); });
  }
  if (process_->error_read.valid()) ReadToEnd(process_->error_read.get(), outcome.err);
  if (reader.joinable()) reader.join();
  DWORD exit_code = 0;
  if (::WaitForSingleObject(process_->process.get(), INFINITE) == WAIT_OBJECT_0 &&
      ::GetExitCodeProcess(process_->process.get(), &exit_code) != 0 && !process_->killed) {
    outcome.exit_code = static_cast<int>(exit_code);
  }
  return outcome;
}

Outcome RunCli(const Run& run) {
  StartedCli started(run);
  return started.Finish();
}

System ThisSystem() {
  return System::kWindows;
}

bool LimitsAddressSpace() {
  return false;
}

bool RunningAsRoot() {
  return false;
}

Snapshot TakeSnapshot(const std::string& folder) {
  namespace fs = std::filesystem;
  Snapshot snapshot;
  const fs::path base(std::u8string(folder.begin(), folder.end()));
  for (auto it = fs::recursive_directory_iterator(base); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string name = U8Name(fs::relative(it->path(), base));
    if (it->is_directory()) {
      snapshot[name + "/"] = "";
    } else {
      // Read through the path itself: a narrow name is the ANSI code page's.
      std::ifstream in(it->path(), std::ios::binary);
      snapshot[name].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  return snapshot;
}

struct HeldFile::Holder {
  Handle handle;
};

HeldFile::HeldFile(const std::string& path) : holder_(std::make_unique<Holder>()) {
  *holder_->handle.out() = ::CreateFileW(win32::WidePath(path).c_str(), GENERIC_READ, 0, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}
HeldFile::~HeldFile() = default;
bool HeldFile::held() const {
  return holder_->handle.valid();
}

bool SetMode(const std::string&, unsigned) {
  return false;
}

unsigned ModeOf(const std::string&) {
  return 0;
}

unsigned SetCreationMask(unsigned) {
  return 0;
}

bool MakeFifo(const std::string&) {
  return false;
}

bool MakeDeviceOrSocket(const std::string&) {
  return false;
}

bool GiveToNobody(const std::string&, unsigned, bool) {
  return false;
}

std::string FileShorterThanItsSize() {
  return {};
}

}  // namespace corvane::testing::cli
