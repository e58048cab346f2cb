/*
 * Wraps Qt's non-native QFileDialog for choosing one file or one folder. Each chooser returns the
 * first selected path, or an empty string when the user cancels or selects nothing.
 */
#include "app/qt/choosers.h"

#include <QCoreApplication>
#include <QFileDialog>

namespace corvane {

QString Choosers::ChooseFile(QWidget* owner, const QString& title, const QString& start_folder,
                             const QString& pattern) const {
  QFileDialog dialog(owner, title, start_folder);
  dialog.setObjectName(QStringLiteral("corvane-file-chooser"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // Any name in an existing folder, also one typed by hand.
  dialog.setFileMode(QFileDialog::AnyFile);
  // "*.*" is every file, also one without a dot, named in Qt's words for the user's language.
  dialog.setNameFilter(pattern == QLatin1String("*.*")
                           ? QCoreApplication::translate("QFileDialog", "All Files (*)")
                           : QStringLiteral("Files (%1)").arg(pattern));
  // Only the first selected entry is returned, even if the dialog reports several.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}

QString Choosers::ChooseFolder(QWidget* owner, const QString& title,
                               const QString& start_folder) const {
  QFileDialog dialog(owner, title, start_folder);
  dialog.setObjectName(QStringLiteral("corvane-folder-chooser"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  QString folder = dialog.selectedFiles().first();
  // A trailing "/" is added so that file names can be appended directly. For example,
  // "/home/u/out" becomes "/home/u/out/"; a path that already ends in "/" is left unchanged.
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder;
}

}  // namespace corvane
