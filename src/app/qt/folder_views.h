#pragma once
// The two file-system views of the window: a tree of folders only, and a list of the files of one
// folder in four columns (name, size, type, date modified), with no folders and no parent entry.
// Both report the user's clicks and key moves through a callback; changes made by the program
// report nothing.

#include <QFileSystemModel>
#include <QSortFilterProxyModel>
#include <QTimer>
#include <QTreeView>

#include <functional>

#include "runtime/toolkit.h"

namespace corvane {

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

class FolderTree : public EventTreeView {
 public:
  // Shows the folders of the machine and selects the folder of `start_path`.
  FolderTree(QWidget* parent, const QString& start_path);

  // The selected folder ending with "/", or "" with no selection.
  QString Folder() const;
  // Selects the folder (or the folder of the file) without calling the change handler.
  void SelectPath(const QString& path);
  void set_change_handler(std::function<void()> handler) { change_handler_ = std::move(handler); }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void OnCurrentChanged();
  void BringSelectionIntoView();
  void StopBringingIntoView();

  QFileSystemModel* model_;
  QPersistentModelIndex pending_scroll_;
  QTimer scroll_timer_;
  int scroll_attempts_ = 0;
  int shown_ticks_ = 0;
  bool programmatic_ = false;
  std::function<void()> change_handler_;
};

// Keeps the files of the shown folder and the folders on the way to it (so that the folder's
// index maps); sorts the size and date columns by value.
class FileListProxy : public QSortFilterProxyModel {
 public:
  explicit FileListProxy(QObject* parent) : QSortFilterProxyModel(parent) {}
  void SetFolder(const QString& folder);  // "" shows nothing
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 protected:
  bool filterAcceptsRow(int source_row, const QModelIndex& source_parent) const override;
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

 private:
  QString folder_;  // absolute, without trailing "/" (except the root "/")
};

class FileList : public EventTreeView {
 public:
  static constexpr const char* kColumnTitles[] = {"Name", "Size", "Type", "Date Modified"};

  FileList(QWidget* parent, const QString& location);

  // "dir/" shows that folder, "pattern" filters the current one, "dir/pattern" does both, ""
  // empties the list.
  void SetLocation(const QString& location);
  // The shown folder ending with "/", or "" when none is shown.
  QString Folder() const { return folder_; }
  int SelectedLine() const;
  // The file name of a line, or the first column's title for -1.
  QString LineName(int line) const;
  QFileSystemModel* file_model() const { return model_; }

 private:
  void ShowFolder(const QString& folder);
  void ApplyPattern(const QString& pattern);

  QFileSystemModel* model_;
  FileListProxy* proxy_;
  QString folder_;
};

}  // namespace corvane
