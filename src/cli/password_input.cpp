#include "cli/password_input.h"
#include "cli/tool_messages.h"

namespace corvane::cli {

void WipeSecret(std::string& secret) {
  WipeString(secret);
}

const char* PasswordTooLong(bool french) {
  return text::kPasswordTooLong.In(french);
}

std::optional<SecretText> PasswordFromBytes(std::string_view bytes, bool french,
                                            std::string& error) {
  if (bytes.size() > kMaxPasswordBytes) {
    error = PasswordTooLong(french);
    return std::nullopt;
  }
  if (bytes.size() >= 2 && bytes.substr(bytes.size() - 2) == "\r\n") {
    bytes.remove_suffix(2);
  } else if (!bytes.empty() && bytes.back() == '\n') {
    bytes.remove_suffix(1);
  }
  Text units;
  units.reserve(bytes.size());  // never more units than bytes: the text is not moved as it grows
  const bool valid = FromUtf8(bytes, units);
  SecretText password = TakeSecret(std::move(units));
  if (!valid) {
    error = text::kPasswordNotUtf8.In(french);
    return std::nullopt;
  }
  if (password.find(u'\0') != SecretText::npos) {
    error = text::kPasswordHasNul.In(french);
    return std::nullopt;
  }
  if (password.empty()) {
    error = text::kPasswordEmpty.In(french);
    return std::nullopt;
  }
  return password;
}

std::optional<SecretText> PasswordFromBytes(std::string bytes, bool french, std::string& error) {
  std::optional<SecretText> password = PasswordFromBytes(std::string_view(bytes), french, error);
  WipeSecret(bytes);
  return password;
}

}  // namespace corvane::cli
