#include "app/qt/folder_views.h"

#include <QContextMenuEvent>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QMouseEvent>

namespace corvane {

namespace {

QString CleanAbsolute(const QString& path) {
  return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString WithSlash(const QString& folder) {
  return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// Windows-style "*.*" stands for every file, also those without a dot.
QString NameFilter(const QString& pattern) {
  return pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern;
}

}  // namespace

void EventTreeView::mouseReleaseEvent(QMouseEvent* event) {
  QTreeView::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton) Report(ControlEvent::kLeftClick);
}

void EventTreeView::mouseDoubleClickEvent(QMouseEvent* event) {
  QTreeView::mouseDoubleClickEvent(event);
  if (event->button() == Qt::LeftButton) Report(ControlEvent::kLeftDoubleClick);
  if (event->button() == Qt::RightButton) Report(ControlEvent::kRightDoubleClick);
}

void EventTreeView::contextMenuEvent(QContextMenuEvent* event) {
  // The line under the pointer becomes the selected one before the click is reported.
  if (event->reason() == QContextMenuEvent::Mouse) {
    const QModelIndex under = indexAt(event->pos());
    if (under.isValid() && under != currentIndex()) setCurrentIndex(under);
  }
  Report(ControlEvent::kRightClick);
  event->accept();
}

void EventTreeView::keyPressEvent(QKeyEvent* event) {
  const QModelIndex before = currentIndex();
  QTreeView::keyPressEvent(event);
  if (currentIndex() != before) Report(ControlEvent::kContentChanged);
}

void EventTreeView::focusInEvent(QFocusEvent* event) {
  // Qt makes the first line current when a view without one gains focus: that is no user choice.
  self_change_ = true;
  QTreeView::focusInEvent(event);
  self_change_ = false;
}

FolderTree::FolderTree(QWidget* parent, const QString& start_path)
    : EventTreeView(parent), model_(new QFileSystemModel(this)) {
  model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
  model_->setRootPath(QString());
  setModel(model_);
  for (int column = 1; column < model_->columnCount(); ++column) hideColumn(column);
  setHeaderHidden(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setUniformRowHeights(true);
  connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this] { OnCurrentChanged(); });
  // The folders on the way to a selected folder load in the background: keep opening the way
  // and bringing the folder into view until it is shown, the user takes over, or time is up.
  scroll_timer_.setInterval(50);
  connect(&scroll_timer_, &QTimer::timeout, this, [this] { BringSelectionIntoView(); });
  SelectPath(start_path);
}

QString FolderTree::Folder() const {
  const QModelIndex current = currentIndex();
  if (!current.isValid()) return QString();
  return WithSlash(model_->filePath(current));
}

void FolderTree::SelectPath(const QString& path) {
  if (path.isEmpty()) return;
  const QFileInfo info(path);
  const QString folder = info.isDir() ? CleanAbsolute(path) : CleanAbsolute(info.absolutePath());
  if (!QFileInfo(folder).isDir()) return;
  const QModelIndex index = model_->index(folder);
  if (!index.isValid()) return;
  programmatic_ = true;
  setCurrentIndex(index);
  programmatic_ = false;
  for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent()) {
    expand(parent);
  }
  pending_scroll_ = index;
  scroll_attempts_ = 0;
  shown_ticks_ = 0;
  scroll_timer_.start();
  BringSelectionIntoView();
}

void FolderTree::BringSelectionIntoView() {
  constexpr int kMaxAttempts = 200;  // 10 s
  if (!pending_scroll_.isValid() || ++scroll_attempts_ > kMaxAttempts) {
    StopBringingIntoView();
    return;
  }
  for (QModelIndex parent = pending_scroll_.parent(); parent.isValid(); parent = parent.parent()) {
    if (!isExpanded(parent)) expand(parent);
  }
  scrollTo(pending_scroll_, QAbstractItemView::PositionAtCenter);
  // Loading may still move the rows: done once the folder has stayed in view for a while.
  const QRect shown = visualRect(pending_scroll_);
  const bool in_view = shown.isValid() && viewport()->rect().contains(shown.center());
  shown_ticks_ = in_view ? shown_ticks_ + 1 : 0;
  if (shown_ticks_ >= 10) StopBringingIntoView();
}

void FolderTree::StopBringingIntoView() {
  scroll_timer_.stop();
  pending_scroll_ = QPersistentModelIndex();
}

void FolderTree::mousePressEvent(QMouseEvent* event) {
  StopBringingIntoView();
  EventTreeView::mousePressEvent(event);
}

void FolderTree::wheelEvent(QWheelEvent* event) {
  StopBringingIntoView();
  EventTreeView::wheelEvent(event);
}

void FolderTree::keyPressEvent(QKeyEvent* event) {
  StopBringingIntoView();
  EventTreeView::keyPressEvent(event);
}

void FolderTree::OnCurrentChanged() {
  if (programmatic_ || self_change_) return;
  StopBringingIntoView();  // the user has taken over
  if (change_handler_) change_handler_();
  Report(ControlEvent::kContentChanged);
}

void FileListProxy::SetFolder(const QString& folder) {
  folder_ = folder;
  invalidateFilter();
}

QVariant FileListProxy::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 4) {
    return QString::fromLatin1(FileList::kColumnTitles[section]);
  }
  return QSortFilterProxyModel::headerData(section, orientation, role);
}

bool FileListProxy::filterAcceptsRow(int source_row, const QModelIndex& source_parent) const {
  if (folder_.isEmpty()) return false;
  const auto* model = static_cast<const QFileSystemModel*>(sourceModel());
  const QModelIndex index = model->index(source_row, 0, source_parent);
  const QString path = model->filePath(index);
  if (model->isDir(index)) {
    // Only the folders on the way down to the shown one (the shown one included).
    return path == folder_ || folder_.startsWith(WithSlash(path));
  }
  return model->filePath(source_parent) == folder_;
}

bool FileListProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  const auto* model = static_cast<const QFileSystemModel*>(sourceModel());
  switch (left.column()) {
    case 1:
      return model->size(left) < model->size(right);
    case 3:
      return model->lastModified(left) < model->lastModified(right);
    default:
      return QString::compare(model->data(left).toString(), model->data(right).toString(),
                              Qt::CaseInsensitive) < 0;
  }
}

FileList::FileList(QWidget* parent, const QString& location)
    : EventTreeView(parent), model_(new QFileSystemModel(this)), proxy_(new FileListProxy(this)) {
  model_->setFilter(QDir::Files | QDir::NoDotAndDotDot);
  model_->setNameFilterDisables(false);
  proxy_->setSourceModel(model_);
  proxy_->setDynamicSortFilter(true);
  setModel(proxy_);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSortingEnabled(true);
  sortByColumn(0, Qt::AscendingOrder);
  header()->setStretchLastSection(false);
  SetLocation(location);
}

void FileList::SetLocation(const QString& location) {
  if (location.isEmpty()) {
    folder_.clear();
    proxy_->SetFolder(QString());
    setRootIndex(QModelIndex());
    return;
  }
  const qsizetype slash = location.lastIndexOf(QLatin1Char('/'));
  const QString folder = slash >= 0 ? location.left(slash + 1) : QString();
  const QString pattern = location.mid(slash + 1);
  if (!folder.isEmpty()) {
    ShowFolder(folder);
  } else if (folder_.isEmpty()) {
    // A bare pattern with no folder shown applies to the working folder.
    ShowFolder(QDir::currentPath());
  }
  if (!pattern.isEmpty()) ApplyPattern(pattern);
}

void FileList::ShowFolder(const QString& folder) {
  clearSelection();
  if (!QFileInfo(folder).isDir()) {
    folder_.clear();
    proxy_->SetFolder(QString());
    setRootIndex(QModelIndex());
    return;
  }
  const QString absolute = CleanAbsolute(folder);
  folder_ = WithSlash(absolute);
  model_->setRootPath(absolute);
  proxy_->SetFolder(absolute);
  setRootIndex(proxy_->mapFromSource(model_->index(absolute)));
}

void FileList::ApplyPattern(const QString& pattern) {
  model_->setNameFilters({NameFilter(pattern)});
}

int FileList::SelectedLine() const {
  const QModelIndexList rows = selectionModel()->selectedRows();
  if (rows.isEmpty() || rows.first().parent() != rootIndex()) return -1;
  return rows.first().row();
}

QString FileList::LineName(int line) const {
  if (line < 0) return QString::fromLatin1(kColumnTitles[0]);
  const QModelIndex index = proxy_->index(line, 0, rootIndex());
  if (!index.isValid()) return QString();
  return model_->fileName(proxy_->mapToSource(index));
}

}  // namespace corvane
