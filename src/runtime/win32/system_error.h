#pragma once
// The C library's errno value for the last Windows error, so that code shared with the other
// platforms can tell the usual failures apart (a file in use, missing, refused, a name too long).

namespace corvane::win32 {

// Sets errno from GetLastError() and returns it.
int ErrnoFromLastError();

}  // namespace corvane::win32
