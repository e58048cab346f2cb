#pragma once
// The two choosers of the Qt window, a file and a folder, on Qt's own file dialog (the same on
// every desktop, with Qt's words in the user's language). Each runs modal over its owner until the
// user chooses or cancels.

#include <QString>

class QWidget;

namespace corvane {

class Choosers {
 public:
  // A file of `pattern` ("*.*" for any, also a name without a dot); a name typed by hand need not
  // exist, but its folder must. "" when the user cancels.
  QString ChooseFile(QWidget* owner, const QString& title, const QString& start_folder,
                     const QString& pattern) const;
  // A folder, ending with "/"; "" when the user cancels.
  QString ChooseFolder(QWidget* owner, const QString& title, const QString& start_folder) const;
};

}  // namespace corvane
