#include "cli/password_input.h"

namespace corvane::cli {
namespace {

const char* Say(bool french, const char* french_text, const char* english_text) {
  return french ? french_text : english_text;
}

}  // namespace

void WipeSecret(std::string& secret) {
  WipeString(secret);
}

const char* PasswordTooLong(bool french) {
  return Say(french, "le mot de passe est trop long (plus de 1 Mio)",
             "the password is too long (over 1 MiB)");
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
    error =
        Say(french, "le mot de passe n'est pas en UTF-8 valide", "the password is not valid UTF-8");
    return std::nullopt;
  }
  if (password.find(u'\0') != SecretText::npos) {
    error = Say(french, "le mot de passe contient un caractère NUL",
                "the password contains a NUL character");
    return std::nullopt;
  }
  if (password.empty()) {
    error = Say(french, "le mot de passe est vide", "the password is empty");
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
