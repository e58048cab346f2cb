// The shared tables' system services on Windows: CreateProcessW with the command line quoted as
// the C runtime splits it, standard error read from a pipe, a file held through a handle that
// shares nothing. Windows has no file modes, owners of this kind, FIFOs or device nodes: those
// preparations answer false.

#include <windows.h>

#include <filesystem>

#include "cli/cli_system.h"
#include "runtime/win32/wide_text.h"
#include "support/golden.h"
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

}  // namespace

Outcome RunCli(const Run& run) {
  std::wstring command = CommandLine(CORVANE_CLI_PATH, run.args);
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const Handle input(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   &inherit, OPEN_EXISTING, 0, nullptr));
  const Handle output(run.output_appends_to.empty()
                          ? ::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          &inherit, OPEN_EXISTING, 0, nullptr)
                          : ::CreateFileW(win32::WidePath(run.output_appends_to).c_str(),
                                          FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          &inherit, OPEN_EXISTING, 0, nullptr));
  Handle error_read;
  Handle error_write;
  if (!input.valid() || !output.valid() ||
      ::CreatePipe(error_read.out(), error_write.out(), &inherit, 0) == 0) {
    return {};
  }
  ::SetHandleInformation(error_read.get(), HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input.get();
  startup.hStdOutput = output.get();
  startup.hStdError = error_write.get();
  PROCESS_INFORMATION process{};
  const bool started =
      ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                       nullptr, &startup, &process) != 0;
  error_write.Close();  // the pipe ends when the program's copy closes
  if (!started) return {};
  const Handle thread(process.hThread);
  const Handle child(process.hProcess);
  Outcome outcome;
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(error_read.get(), buffer, sizeof buffer, &got, nullptr) != 0 && got > 0) {
    outcome.err.append(buffer, got);
  }
  DWORD exit_code = 0;
  if (::WaitForSingleObject(child.get(), INFINITE) == WAIT_OBJECT_0 &&
      ::GetExitCodeProcess(child.get(), &exit_code) != 0) {
    outcome.exit_code = static_cast<int>(exit_code);
  }
  return outcome;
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
      snapshot[name] = ReadFileBytes(U8Name(it->path()));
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
