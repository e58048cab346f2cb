#include "cli/password_input.h"

namespace corvane::cli {
namespace {

const char* Say(bool french, const char* french_text, const char* english_text) {
  return french ? french_text : english_text;
}

}  // namespace

void WipeSecret(std::string& secret) {
  volatile char* p = secret.data();
  for (size_t i = 0; i < secret.size(); ++i) p[i] = 0;
  secret.clear();
}

std::optional<Text> PasswordFromBytes(std::string bytes, bool french, std::string& error) {
  if (bytes.size() >= 2 && bytes.compare(bytes.size() - 2, 2, "\r\n") == 0) {
    bytes.resize(bytes.size() - 2);
  } else if (!bytes.empty() && bytes.back() == '\n') {
    bytes.pop_back();
  }
  Text password;
  const bool valid = FromUtf8(bytes, password);
  WipeSecret(bytes);
  if (!valid) {
    error =
        Say(french, "le mot de passe n'est pas en UTF-8 valide", "the password is not valid UTF-8");
    return std::nullopt;
  }
  if (password.find(u'\0') != Text::npos) {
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

}  // namespace corvane::cli
