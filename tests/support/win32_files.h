#pragma once
// Windows file helpers for tests: files and folders at any path length (through the "\\?\"
// prefix, so that making them never depends on the code under test), and access lists as text.
#include <windows.h>
// After windows.h:
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/win32/wide_text.h"

namespace corvane::testing {

// A full path with the prefix that takes it to the file system at any length.
inline std::wstring Prefixed(const std::string& full_path) {
  std::wstring path = L"\\\\?\\" + win32::Widen(full_path);
  std::replace(path.begin(), path.end(), L'/', L'\\');
  return path;
}

// A folder under `base` whose path has at least `length` characters, made level by level.
inline std::string MakeLongFolder(const std::string& base, size_t length) {
  std::string path = base;
  for (char level = 'a'; path.size() < length; ++level) {
    path += "\\" + std::string(40, level);
    ::CreateDirectoryW(Prefixed(path).c_str(), nullptr);
  }
  return path;
}

// The bytes of a file and the entries of a folder, at any length.
inline void WriteAnyLength(const std::string& path, const std::string& bytes) {
  HANDLE file = ::CreateFileW(Prefixed(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  ::CloseHandle(file);
}

inline std::string ReadAnyLength(const std::string& path) {
  HANDLE file = ::CreateFileW(Prefixed(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  std::string bytes;
  char buffer[65536];
  DWORD got = 0;
  while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) != 0 && got > 0) {
    bytes.append(buffer, got);
  }
  ::CloseHandle(file);
  return bytes;
}

inline std::vector<std::string> EntriesAnyLength(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found{};
  HANDLE search = ::FindFirstFileW((Prefixed(folder) + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(win32::Narrow(name));
  } while (::FindNextFileW(search, &found) != 0);
  ::FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

// The access list of a file, as text ("D:P(A;;FA;;;BA)..."); "" when it cannot be read.
inline std::wstring AccessList(const std::string& path) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetNamedSecurityInfoW(win32::Widen(path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return L"";
  }
  wchar_t* text = nullptr;
  std::wstring list;
  if (::ConvertSecurityDescriptorToStringSecurityDescriptorW(
          descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr) != 0) {
    list = text;
    ::LocalFree(text);
  }
  ::LocalFree(descriptor);
  return list;
}

inline bool SetAccessList(const std::string& path, const wchar_t* sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor,
                                                             nullptr) == 0) {
    return false;
  }
  const bool set =
      ::SetFileSecurityW(win32::Widen(path).c_str(), DACL_SECURITY_INFORMATION, descriptor) != 0;
  ::LocalFree(descriptor);
  return set;
}

// The user this process runs as, as text ("S-1-5-21-...").
inline std::wstring CurrentUser() {
  HANDLE token = nullptr;
  if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token) == 0) return L"";
  std::string buffer(256, '\0');
  DWORD needed = 0;
  std::wstring user;
  wchar_t* text = nullptr;
  if (::GetTokenInformation(token, TokenUser, buffer.data(), static_cast<DWORD>(buffer.size()),
                            &needed) != 0 &&
      ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text) !=
          0) {
    user = text;
    ::LocalFree(text);
  }
  ::CloseHandle(token);
  return user;
}

}  // namespace corvane::testing
