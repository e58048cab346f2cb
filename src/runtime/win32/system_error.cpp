/*
 * Reads the calling thread's last Windows error and turns it into the matching C library errno
 * value. It stores that value in errno and returns it, so shared code can tell a file in use,
 * missing, refused or named too long from other failures.
 */
#include "runtime/win32/system_error.h"

#include <windows.h>

#include <cerrno>

namespace corvane::win32 {

int ErrnoFromLastError() {
  int error;
  switch (::GetLastError()) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
      error = EBUSY;
      break;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      error = ENOENT;
      break;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      error = EACCES;
      break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      error = EEXIST;
      break;
    case ERROR_FILENAME_EXCED_RANGE:
      error = ENAMETOOLONG;
      break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      error = ENOSPC;
      break;
    case ERROR_DIRECTORY:
      error = EISDIR;
      break;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
      error = EINVAL;
      break;
    // Any code not listed, a zero last error included, becomes EIO.
    default:
      error = EIO;
      break;
  }
  errno = error;
  return error;
}

}  // namespace corvane::win32
