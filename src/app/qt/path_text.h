#pragma once
// Paths go between the window and the file layer in the file system's byte form; Qt holds them as
// QString. These convert one to the other the way QFile names files, and let an edit field keep
// the exact bytes of a path whose name is not text.

#include <QByteArray>
#include <QFile>
#include <QLineEdit>
#include <QString>
#include <QVariant>

#include <optional>
#include <string>
#include <string_view>

namespace corvane {

inline QString FromPath(std::string_view path) {
  return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

inline std::string ToPath(const QString& text) {
  return QFile::encodeName(text).toStdString();
}

// A name that is not UTF-8 (a Latin-1 byte, as older systems wrote them) has no exact text: the
// field shows it with replacement marks, and keeps its bytes beside the text for as long as
// nobody edits it, so that the file it names is still the one used.
namespace path_field {
inline constexpr char kBytes[] = "corvane-path-bytes";
inline constexpr char kShown[] = "corvane-path-shown";
}  // namespace path_field

inline void ForgetPathBytes(QLineEdit& field) {
  field.setProperty(path_field::kBytes, QVariant());
  field.setProperty(path_field::kShown, QVariant());
}

inline void ShowPath(QLineEdit& field, std::string_view path) {
  const QString text = FromPath(path);
  ForgetPathBytes(field);
  field.setText(text);
  if (ToPath(text) == path) return;
  field.setProperty(path_field::kBytes,
                    QByteArray(path.data(), static_cast<qsizetype>(path.size())));
  field.setProperty(path_field::kShown, text);
}

// The bytes a field keeps for the path it shows, while its text is still the one shown for them.
inline std::optional<std::string> KeptPathBytes(const QLineEdit& field) {
  const QVariant bytes = field.property(path_field::kBytes);
  if (!bytes.isValid() || field.text() != field.property(path_field::kShown).toString()) {
    return std::nullopt;
  }
  return bytes.toByteArray().toStdString();
}

}  // namespace corvane
