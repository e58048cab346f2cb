#pragma once
// What the shared test tables of the file layer and the jobs need from the system they run on,
// one implementation per platform (posix/, win32/ system_facts.cpp), chosen by CMake: which system
// this is, and the POSIX file facts (the file-creation mask, the mode of an open file, FIFOs,
// sockets) that some rows prepare or look at. Where the system has no such thing a preparation
// answers false; the rows that need one are POSIX's own and skip elsewhere with one of the reasons
// below.

#include <string>

namespace corvane {
class NumberedFiles;
}

namespace corvane::testing {

enum class System { kPosix, kWindows };
System ThisSystem();

// Why a row that is POSIX's own cannot run on Windows.
inline constexpr char kFileModes[] =
    "file modes and the file-creation mask are POSIX's own (Windows has access lists)";
inline constexpr char kLinks[] =
    "symbolic links need a privilege or developer mode on Windows, and Wine makes none";
inline constexpr char kSpecialFiles[] = "FIFOs and sockets are POSIX's own";
inline constexpr char kSysFiles[] = "/sys files are POSIX's own";
inline constexpr char kHeldFilesChange[] =
    "a file held open on Windows shares nothing: nobody deletes, replaces or resizes it meanwhile";

// The process's file-creation mask for as long as this lives (nothing on Windows).
class ScopedUmask {
 public:
  explicit ScopedUmask(unsigned mask);
  ~ScopedUmask();
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  unsigned previous_;
};

// The permission bits of the file open under `number`, as the system reports them for the open
// file itself (not for a name); 0 where the system has none or nothing is open.
unsigned ModeOfOpenFile(const NumberedFiles& files, int number);

bool MakeFifo(const std::string& path);
bool MakeSocket(const std::string& path);

// A drive letter that names no drive here, as "Q:"; on POSIX, where "Q:" is only a file name, any
// letter.
std::string MissingDrive();

}  // namespace corvane::testing
