#pragma once
// The two file-system views of the window: a tree of folders only, and a list of the files of one
// folder in four columns (name, size, type, date modified), with no folders and no parent entry.
// Both report the user's clicks and key moves through a callback; changes made by the program
// report nothing.

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QFileSystemWatcher>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QTimer>
#include <QTreeView>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/toolkit.h"
#include "app/window_rules.h"

namespace corvane {

// Icons and type names from the file's name alone: nothing opens a listed file, so a file that
// blocks when read (a pipe, /proc/kmsg) cannot hold up the views, and a large folder lists at
// once. Folders and other kinds of entries keep Qt's own icons and words.
class NameOnlyIconProvider : public QFileIconProvider {
 public:
  NameOnlyIconProvider();
  using QFileIconProvider::icon;
  QIcon icon(const QFileInfo& info) const override;
  QString type(const QFileInfo& info) const override;
  // The icon and type name of a file of that name.
  QIcon FileIcon(const QString& name) const;
  QString FileType(const QString& name) const;

 private:
  // The type that the name gives, "application/octet-stream" when it gives none.
  QMimeType TypeOfName(const QString& name) const;

  QMimeDatabase mime_types_;
  // The icon of each type, looked up in the theme once: a lookup searches the icon folders on
  // disk (hundreds of paths when the theme lacks the icon), and the list asks again for every
  // file each time its folder changes, as it does all along while a job writes there. Both the
  // model's loader thread and the window's thread ask.
  mutable std::mutex icons_mutex_;
  mutable std::map<QString, QIcon> icons_by_type_;
};

// A tree view that reports left and right clicks, double clicks and key moves.
class EventTreeView : public QTreeView {
 public:
  using Listener = std::function<void(ControlEvent)>;
  explicit EventTreeView(QWidget* parent) : QTreeView(parent) {}
  void set_listener(Listener listener) { listener_ = std::move(listener); }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void Report(ControlEvent kind) {
    if (listener_) listener_(kind);
  }
  // Set while the view changes its current line on its own (on gaining focus): not a user change.
  bool self_change_ = false;

 private:
  Listener listener_;
};

// The folders of the machine. Only the left button chooses a folder: a right click reports itself
// and changes nothing. The tree scrolls sideways for deep folders and long names, and a folder the
// user opens is scrolled so that its sub-folders show.
class FolderTree : public EventTreeView {
 public:
  // Shows the folders of the machine and selects the folder of `start_path`.
  FolderTree(QWidget* parent, const QString& start_path);
  ~FolderTree() override;

  // The selected folder ending with "/", or "" with no selection.
  QString Folder() const;
  // Selects the folder (or the folder of the file) without calling the change handler.
  void SelectPath(const QString& path);
  void set_change_handler(std::function<void()> handler) { change_handler_ = std::move(handler); }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void OnCurrentChanged();
  void BringSelectionIntoView();
  void StopBringingIntoView();
  // After the user opened `folder`: as many of its sub-folders in view as fit, the folder itself
  // staying in view; again as they arrive (they load in the background).
  void OnExpanded(const QModelIndex& folder);
  void BringChildrenIntoView();
  // Scrolls sideways so that the line's name starts in view, with its branch mark.
  void ShowStartOf(const QModelIndex& index);

  NameOnlyIconProvider icons_;
  QFileSystemModel* model_;
  QPersistentModelIndex pending_scroll_;
  QPersistentModelIndex opened_folder_;
  QElapsedTimer opened_clock_;
  QTimer children_timer_;
  bool expanding_for_selection_ = false;
  QTimer scroll_timer_;
  int scroll_attempts_ = 0;
  int shown_ticks_ = 0;
  bool programmatic_ = false;
  // Set while the tree handles the user's left button press or key: only then is a new current
  // folder the user's choice (the tree also moves off a folder that another program removes).
  bool user_input_ = false;
  std::function<void()> change_handler_;
};

// The files of one folder, read through the file layer so that every name the system allows is
// listed, text or not: a name that is not UTF-8 shows with replacement marks and keeps its bytes.
// Four columns: name, size, type and date modified, titled with Qt's words in the user's language.
// Rows stay in the order of their names' bytes; a sorting proxy orders them for the view. A
// re-read removes, inserts and updates rows one by one, so that the view keeps its selection and
// its scroll position through it.
class FileListModel : public QAbstractTableModel {
 public:
  // The value of each column to sort by (sizes and dates by value, not by their text).
  static constexpr int kSortRole = Qt::UserRole;

  FileListModel(QObject* parent, const NameOnlyIconProvider& icons)
      : QAbstractTableModel(parent), icons_(icons) {}

  // Lists `folder` (absolute, ending with "/"; "" lists nothing) with a name pattern ("*" for
  // all); shows its files from scratch.
  void Show(const std::string& folder, const QString& pattern);
  // Reads the shown folder again, keeping what did not change.
  void Reread();
  // The bytes of a row's file name.
  const std::string& NameBytes(int row) const { return entries_[static_cast<size_t>(row)].name; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

 private:
  struct Entry {
    std::string name;
    QString shown;
    int64_t size = 0;
    int64_t modified_ms = 0;
    bool operator<(const Entry& other) const { return name < other.name; }
  };
  // The shown files of the folder as it is now, in the order of their names' bytes.
  std::vector<Entry> ReadFolder() const;

  const NameOnlyIconProvider& icons_;
  std::string folder_;
  QRegularExpression pattern_;
  std::vector<Entry> entries_;
};

// The files of one folder in four columns. Files that appear, go or change in the folder (a job's
// output) show without the user asking; the selected file stays selected.
class FileList : public EventTreeView {
 public:
  FileList(QWidget* parent, const ListLocation& location);
  ~FileList() override;

  // Shows the location's folder (the current one when it names none) with its name filter.
  void SetLocation(const ListLocation& location);
  // The shown folder ending with "/", or "" when none is shown, in the file system's byte form.
  const std::string& Folder() const { return folder_; }
  int SelectedLine() const;
  // The file name of a line in the file system's byte form, or the first column's title for -1.
  std::string LineName(int line) const;

 private:
  void ShowFolder(const std::string& folder);

  NameOnlyIconProvider icons_;
  FileListModel* model_;
  QSortFilterProxyModel* proxy_;
  QFileSystemWatcher watcher_;
  // Changes come in bursts (a job's temporary file, then its output): one re-read for each.
  QTimer reread_timer_;
  QTimer poll_timer_;
  std::string folder_;
  QString pattern_ = QStringLiteral("*");
};

}  // namespace corvane
