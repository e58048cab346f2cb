// The window tests' system services on Windows: CreateProcessW with the command line quoted as
// the C runtime splits it, CreateSymbolicLinkW.

#include "app/support/platform.h"

#include <windows.h>

#include "runtime/win32/wide_text.h"
#include "support/win32_command_line.h"

namespace corvane::testing {
namespace {

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr) ::CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }

 private:
  HANDLE handle_;
};

}  // namespace

int RunProgram(const std::string& program, const std::vector<std::string>& arguments) {
  std::wstring command = CommandLine(program, arguments);

  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const Handle input(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   &inherit, OPEN_EXISTING, 0, nullptr));
  const Handle output(::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    &inherit, OPEN_EXISTING, 0, nullptr));
  if (!input.valid() || !output.valid()) return -1;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input.get();
  startup.hStdOutput = output.get();
  startup.hStdError = output.get();
  PROCESS_INFORMATION process{};
  if (::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                       nullptr, &startup, &process) == 0) {
    return -1;
  }
  const Handle thread(process.hThread);
  const Handle child(process.hProcess);
  DWORD exit_code = 0;
  if (::WaitForSingleObject(child.get(), INFINITE) != WAIT_OBJECT_0 ||
      ::GetExitCodeProcess(child.get(), &exit_code) == 0) {
    return -1;
  }
  return static_cast<int>(exit_code);
}

bool MakeSymbolicLink(const std::string& target, const std::string& link) {
  // Without the administrator's right, only in developer mode (the flag); the target is named
  // with the system's separator. Wine 8 answers success and makes nothing: the link is looked
  // for afterwards.
  std::wstring wide_target = win32::Widen(target);
  for (wchar_t& c : wide_target) c = c == L'/' ? L'\\' : c;
  const std::wstring wide_link = win32::WidePath(link);
  if (::CreateSymbolicLinkW(wide_link.c_str(), wide_target.c_str(),
                            SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) == 0) {
    return false;
  }
  const DWORD attributes = ::GetFileAttributesW(wide_link.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool NamesMayHoldDoubleQuotes() {
  return false;
}

}  // namespace corvane::testing
