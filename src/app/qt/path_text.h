#pragma once
// Paths go between the window and the file layer in the file system's byte form; Qt holds them as
// QString. These convert one to the other the way QFile names files.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <string>
#include <string_view>

namespace corvane {

inline QString FromPath(std::string_view path) {
  return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

inline std::string ToPath(const QString& text) {
  return QFile::encodeName(text).toStdString();
}

}  // namespace corvane
