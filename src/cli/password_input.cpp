#include "cli/password_input.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace corvane::cli {
namespace {

// Reads a whole descriptor; false on a read error.
bool ReadAll(int fd, std::string& out) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out.append(buffer, static_cast<size_t>(n));
    if (out.size() > (1u << 20)) return false;  // no password is a megabyte long
  }
}

// Overwrites a string that held a secret before it is released.
void Wipe(std::string& secret) {
  volatile char* p = secret.data();
  for (size_t i = 0; i < secret.size(); ++i) p[i] = 0;
  secret.clear();
}

struct Terminal {
  int fd = -1;
  termios saved{};
  bool restore = false;
  ~Terminal() {
    if (restore) ::tcsetattr(fd, TCSAFLUSH, &saved);
    if (fd >= 0) ::close(fd);
  }
};

bool ReadLineNoEcho(Terminal& tty, const char* prompt, std::string& line) {
  if (::write(tty.fd, prompt, std::strlen(prompt)) < 0) return false;
  line.clear();
  char c;
  for (;;) {
    const ssize_t n = ::read(tty.fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || c == '\n' || c == '\r') break;
    line.push_back(c);
  }
  return ::write(tty.fd, "\n", 1) == 1;
}

}  // namespace

std::optional<Text> PasswordFromBytes(std::string bytes, std::string& error) {
  if (bytes.size() >= 2 && bytes.compare(bytes.size() - 2, 2, "\r\n") == 0) {
    bytes.resize(bytes.size() - 2);
  } else if (!bytes.empty() && bytes.back() == '\n') {
    bytes.pop_back();
  }
  Text password;
  const bool valid = FromUtf8(bytes, password);
  Wipe(bytes);
  if (!valid) {
    error = "the password is not valid UTF-8";
    return std::nullopt;
  }
  if (password.find(u'\0') != Text::npos) {
    error = "the password contains a NUL character";
    return std::nullopt;
  }
  if (password.empty()) {
    error = "the password is empty";
    return std::nullopt;
  }
  return password;
}

std::optional<Text> ReadPasswordFile(const std::string& path, std::string& error) {
  std::string bytes;
  if (path == "-") {
    if (!ReadAll(STDIN_FILENO, bytes)) {
      error = "cannot read the password from standard input";
      return std::nullopt;
    }
  } else {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
      error = "cannot open the password file '" + path + "': " + std::strerror(errno);
      return std::nullopt;
    }
    const bool ok = ReadAll(fd, bytes);
    ::close(fd);
    if (!ok) {
      error = "cannot read the password file '" + path + "'";
      return std::nullopt;
    }
  }
  return PasswordFromBytes(std::move(bytes), error);
}

std::optional<Text> PromptPassword(bool confirm, std::string& error) {
  Terminal tty;
  tty.fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (tty.fd < 0 || ::tcgetattr(tty.fd, &tty.saved) != 0) {
    error = "no terminal to ask for the password: use --password-file";
    return std::nullopt;
  }
  termios quiet = tty.saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  if (::tcsetattr(tty.fd, TCSAFLUSH, &quiet) != 0) {
    error = "cannot turn off the terminal's echo";
    return std::nullopt;
  }
  tty.restore = true;
  std::string first, second;
  if (!ReadLineNoEcho(tty, "Password: ", first)) {
    error = "cannot read the password from the terminal";
    return std::nullopt;
  }
  if (confirm) {
    if (!ReadLineNoEcho(tty, "Password again: ", second)) {
      Wipe(first);
      error = "cannot read the password from the terminal";
      return std::nullopt;
    }
    const bool same = first == second;
    Wipe(second);
    if (!same) {
      Wipe(first);
      error = "the two passwords differ";
      return std::nullopt;
    }
  }
  return PasswordFromBytes(std::move(first), error);
}

}  // namespace corvane::cli
