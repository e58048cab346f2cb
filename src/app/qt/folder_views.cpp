#include "app/qt/folder_views.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QIcon>
#include <QLocale>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#include "app/qt/path_text.h"
#include "runtime/folder_files.h"
#include "runtime/paths.h"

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

// A name pattern as a regular expression: "*" stands for any characters and "?" for one, as in
// Windows's patterns, in any case; every other character, "[" included, stands for itself, so that
// a path chosen by its name lists that file whatever its name holds.
QRegularExpression NamePattern(const QString& pattern) {
  QString expression;
  QString literal;
  for (const QChar ch : pattern) {
    if (ch != QLatin1Char('*') && ch != QLatin1Char('?')) {
      literal += ch;
      continue;
    }
    expression += QRegularExpression::escape(literal);
    literal.clear();
    expression += ch == QLatin1Char('*') ? QStringLiteral(".*") : QStringLiteral(".");
  }
  expression += QRegularExpression::escape(literal);
  return QRegularExpression(
      QRegularExpression::anchoredPattern(expression),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
}

// A model of the file system that never reads a file's content and shows links as what they are.
QFileSystemModel* NewModel(QObject* parent, NameOnlyIconProvider* icons) {
  auto* model = new QFileSystemModel(parent);
  model->setOptions(QFileSystemModel::DontUseCustomDirectoryIcons |
                    QFileSystemModel::DontResolveSymlinks);
  model->setIconProvider(icons);
  return model;
}

}  // namespace

NameOnlyIconProvider::NameOnlyIconProvider() {
  setOptions(QFileIconProvider::DontUseCustomDirectoryIcons);
}

QMimeType NameOnlyIconProvider::TypeOfName(const QString& name) const {
  const QList<QMimeType> types = mime_types_.mimeTypesForFileName(name);
  if (!types.isEmpty()) return types.first();
  return mime_types_.mimeTypeForName(QStringLiteral("application/octet-stream"));
}

QIcon NameOnlyIconProvider::icon(const QFileInfo& info) const {
  // Qt's own provider asks the desktop theme, which reads the file to guess its type.
  if (!info.isFile()) return QFileIconProvider::icon(info.isDir() ? Folder : File);
  return FileIcon(info.fileName());
}

QIcon NameOnlyIconProvider::FileIcon(const QString& name) const {
  const QMimeType mime = TypeOfName(name);
  const std::lock_guard<std::mutex> lock(icons_mutex_);
  auto known = icons_by_type_.find(mime.name());
  if (known == icons_by_type_.end()) {
    const QIcon fallback = QFileIconProvider::icon(File);
    known = icons_by_type_
                .emplace(mime.name(),
                         QIcon::fromTheme(mime.iconName(),
                                          QIcon::fromTheme(mime.genericIconName(), fallback)))
                .first;
  }
  return known->second;
}

QString NameOnlyIconProvider::type(const QFileInfo& info) const {
  // Folders, links to nothing, pipes and devices are named without reading anything.
  if (!info.isFile()) return QFileIconProvider::type(info);
  return FileType(info.fileName());
}

QString NameOnlyIconProvider::FileType(const QString& name) const {
  const QMimeType mime = TypeOfName(name);
  return mime.comment().isEmpty() ? mime.name() : mime.comment();
}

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
    : EventTreeView(parent), model_(NewModel(this, &icons_)) {
  model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
  model_->setRootPath(QString());
  setModel(model_);
  for (int column = 1; column < model_->columnCount(); ++column) hideColumn(column);
  setHeaderHidden(true);
  // The one column is as wide as its longest shown name: deep folders and long names scroll
  // sideways instead of being cut off.
  header()->setStretchLastSection(false);
  header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setUniformRowHeights(true);
  connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this] { OnCurrentChanged(); });
  connect(this, &QTreeView::expanded, this, [this](const QModelIndex& folder) {
    if (!expanding_for_selection_) OnExpanded(folder);
  });
  // The sub-folders load in the background, and folders elsewhere may still load and sort above
  // the opened one: its place is settled again after each change, until the user takes over.
  children_timer_.setSingleShot(true);
  children_timer_.setInterval(0);
  connect(&children_timer_, &QTimer::timeout, this, [this] { BringChildrenIntoView(); });
  const auto settle_children = [this] {
    if (opened_folder_.isValid()) children_timer_.start();
  };
  connect(model_, &QAbstractItemModel::rowsInserted, this, settle_children);
  connect(model_, &QAbstractItemModel::layoutChanged, this, settle_children);
  connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
          [this] { opened_folder_ = QPersistentModelIndex(); });
  // The folders on the way to a selected folder load in the background: keep opening the way
  // and bringing the folder into view until it is shown, the user takes over, or time is up.
  scroll_timer_.setInterval(50);
  connect(&scroll_timer_, &QTimer::timeout, this, [this] { BringSelectionIntoView(); });
  SelectPath(start_path);
}

FolderTree::~FolderTree() {
  // The model's loader thread uses the icon provider: it stops before the provider goes.
  delete model_;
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
  expanding_for_selection_ = true;
  for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent()) {
    expand(parent);
  }
  expanding_for_selection_ = false;
  opened_folder_ = QPersistentModelIndex();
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
  expanding_for_selection_ = true;
  for (QModelIndex parent = pending_scroll_.parent(); parent.isValid(); parent = parent.parent()) {
    if (!isExpanded(parent)) expand(parent);
  }
  expanding_for_selection_ = false;
  scrollTo(pending_scroll_, QAbstractItemView::PositionAtCenter);
  ShowStartOf(pending_scroll_);
  // Loading may still move the rows: done once the folder has stayed in view for a while.
  const QRect shown = visualRect(pending_scroll_);
  const bool in_view =
      shown.isValid() && shown.top() >= 0 && shown.bottom() <= viewport()->height();
  shown_ticks_ = in_view ? shown_ticks_ + 1 : 0;
  if (shown_ticks_ >= 10) StopBringingIntoView();
}

void FolderTree::StopBringingIntoView() {
  scroll_timer_.stop();
  pending_scroll_ = QPersistentModelIndex();
}

void FolderTree::OnExpanded(const QModelIndex& folder) {
  StopBringingIntoView();
  opened_folder_ = folder;
  opened_clock_.start();
  BringChildrenIntoView();
}

void FolderTree::BringChildrenIntoView() {
  // Sub-folders that arrive later (made while the folder stays open) move nothing.
  constexpr qint64 kLoadingMs = 3000;
  if (opened_clock_.isValid() && opened_clock_.elapsed() > kLoadingMs) {
    opened_folder_ = QPersistentModelIndex();
  }
  const QModelIndex folder = opened_folder_;
  if (!folder.isValid() || !isExpanded(folder)) return;
  const int children = model_->rowCount(folder);
  if (children == 0) return;
  // The last sub-folder first, then the folder itself: when they do not all fit, the folder ends
  // at the top with as many of its sub-folders below it as there is room for.
  scrollTo(model_->index(children - 1, 0, folder), QAbstractItemView::EnsureVisible);
  scrollTo(folder, QAbstractItemView::EnsureVisible);
  ShowStartOf(model_->index(0, 0, folder));
}

void FolderTree::ShowStartOf(const QModelIndex& index) {
  const QRect line = visualRect(index);
  if (!line.isValid()) return;
  // visualRect starts after the line's indentation; its branch mark is one indentation left of it.
  const int start = line.left() - indentation();
  if (start >= 0 && line.left() <= viewport()->width() / 2) return;
  QScrollBar* bar = horizontalScrollBar();
  bar->setValue(bar->value() + start);
}

void FolderTree::mousePressEvent(QMouseEvent* event) {
  StopBringingIntoView();
  opened_folder_ = QPersistentModelIndex();
  // Only the left button picks a folder (Qt makes the line under any button current).
  if (event->button() != Qt::LeftButton) {
    event->accept();
    return;
  }
  user_input_ = true;
  EventTreeView::mousePressEvent(event);
  user_input_ = false;
}

void FolderTree::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->accept();
    return;
  }
  EventTreeView::mouseReleaseEvent(event);
}

void FolderTree::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    Report(ControlEvent::kRightDoubleClick);
    event->accept();
    return;
  }
  EventTreeView::mouseDoubleClickEvent(event);
}

void FolderTree::contextMenuEvent(QContextMenuEvent* event) {
  // Reported, but the selected folder stays as it is.
  Report(ControlEvent::kRightClick);
  event->accept();
}

void FolderTree::wheelEvent(QWheelEvent* event) {
  StopBringingIntoView();
  opened_folder_ = QPersistentModelIndex();
  EventTreeView::wheelEvent(event);
}

void FolderTree::keyPressEvent(QKeyEvent* event) {
  StopBringingIntoView();
  opened_folder_ = QPersistentModelIndex();
  user_input_ = true;
  EventTreeView::keyPressEvent(event);
  user_input_ = false;
}

void FolderTree::OnCurrentChanged() {
  if (programmatic_ || self_change_ || !user_input_) return;
  StopBringingIntoView();  // the user has taken over
  if (change_handler_) change_handler_();
  Report(ControlEvent::kContentChanged);
}

std::vector<FileListModel::Entry> FileListModel::ReadFolder() const {
  std::vector<Entry> entries;
  if (folder_.empty()) return entries;
  std::optional<std::vector<FolderFile>> files = ListFolderFiles(folder_);
  if (!files) return entries;
  for (FolderFile& file : *files) {
    if (file.hidden) continue;
    QString shown = FromPath(file.name);
    if (!pattern_.match(shown).hasMatch()) continue;
    entries.push_back({std::move(file.name), std::move(shown), file.size, file.modified_ms});
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

void FileListModel::Show(const std::string& folder, const QString& pattern) {
  beginResetModel();
  folder_ = folder;
  pattern_ = NamePattern(pattern);
  entries_ = ReadFolder();
  endResetModel();
}

void FileListModel::Reread() {
  std::vector<Entry> fresh = ReadFolder();
  // The names that went, from the last row up so that the rows above keep their numbers.
  for (int row = static_cast<int>(entries_.size()) - 1; row >= 0; --row) {
    if (std::binary_search(fresh.begin(), fresh.end(), entries_[static_cast<size_t>(row)])) {
      continue;
    }
    beginRemoveRows(QModelIndex(), row, row);
    entries_.erase(entries_.begin() + row);
    endRemoveRows();
  }
  // What is left is in the fresh list, in the same order: the new names go between.
  size_t row = 0;
  bool changed = false;
  for (Entry& entry : fresh) {
    if (row < entries_.size() && entries_[row].name == entry.name) {
      Entry& kept = entries_[row];
      changed = changed || kept.size != entry.size || kept.modified_ms != entry.modified_ms;
      kept = std::move(entry);
    } else {
      const int at = static_cast<int>(row);
      beginInsertRows(QModelIndex(), at, at);
      entries_.insert(entries_.begin() + at, std::move(entry));
      endInsertRows();
    }
    ++row;
  }
  if (changed) {
    emit dataChanged(index(0, 1), index(static_cast<int>(entries_.size()) - 1, 3));
  }
}

int FileListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

int FileListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : 4;
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return QVariant();
  const Entry& entry = entries_[static_cast<size_t>(index.row())];
  const int column = index.column();
  switch (role) {
    case Qt::DisplayRole:
      switch (column) {
        case 0:
          return entry.shown;
        case 1:
          return QLocale::system().formattedDataSize(entry.size);
        case 2:
          return icons_.FileType(entry.shown);
        default:
          return QLocale::system().toString(QDateTime::fromMSecsSinceEpoch(entry.modified_ms),
                                            QLocale::ShortFormat);
      }
    case kSortRole:
      switch (column) {
        case 1:
          return static_cast<qlonglong>(entry.size);
        case 3:
          return static_cast<qlonglong>(entry.modified_ms);
        default:
          return data(index, Qt::DisplayRole);
      }
    case Qt::DecorationRole:
      return column == 0 ? QVariant(icons_.FileIcon(entry.shown)) : QVariant();
    case Qt::TextAlignmentRole:
      return column == 1 ? QVariant(Qt::AlignTrailing | Qt::AlignVCenter) : QVariant();
    default:
      return QVariant();
  }
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
    return QAbstractTableModel::headerData(section, orientation, role);
  }
  // Qt's file system model's own titles, so that its translations give them.
  switch (section) {
    case 0:
      return QCoreApplication::translate("QFileSystemModel", "Name");
    case 1:
      return QCoreApplication::translate("QFileSystemModel", "Size");
    case 2:
      return QCoreApplication::translate("QFileSystemModel", "Type", "All other platforms");
    case 3:
      return QCoreApplication::translate("QFileSystemModel", "Date Modified");
    default:
      return QVariant();
  }
}

FileList::FileList(QWidget* parent, const ListLocation& location)
    : EventTreeView(parent),
      model_(new FileListModel(this, icons_)),
      proxy_(new QSortFilterProxyModel(this)) {
  proxy_->setSourceModel(model_);
  proxy_->setSortRole(FileListModel::kSortRole);
  proxy_->setSortCaseSensitivity(Qt::CaseInsensitive);
  proxy_->setDynamicSortFilter(true);
  setModel(proxy_);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSortingEnabled(true);
  sortByColumn(0, Qt::AscendingOrder);
  header()->setStretchLastSection(false);
  reread_timer_.setSingleShot(true);
  reread_timer_.setInterval(50);
  connect(&reread_timer_, &QTimer::timeout, this, [this] { model_->Reread(); });
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] {
    if (!reread_timer_.isActive()) reread_timer_.start();
  });
  poll_timer_.setInterval(1000);
  connect(&poll_timer_, &QTimer::timeout, this, [this] { model_->Reread(); });
  SetLocation(location);
}

FileList::~FileList() {
  // The models use the icon provider: they go before it.
  setModel(nullptr);
  delete proxy_;
  delete model_;
}

void FileList::SetLocation(const ListLocation& location) {
  if (!location.pattern.empty()) pattern_ = NameFilter(FromPath(location.pattern));
  // A location without a folder of its own lists the current folder.
  ShowFolder(!location.shows_folder    ? std::string()
             : location.folder.empty() ? std::string(".")
                                       : location.folder);
}

void FileList::ShowFolder(const std::string& folder) {
  clearSelection();
  reread_timer_.stop();
  poll_timer_.stop();
  if (const QStringList watched = watcher_.directories(); !watched.isEmpty()) {
    watcher_.removePaths(watched);
  }
  folder_.clear();
  if (!folder.empty()) {
    std::error_code error;
    // "." and ".." resolved by name, as typed.
    const std::filesystem::path absolute =
        std::filesystem::absolute(folder, error).lexically_normal();
    if (!error && std::filesystem::is_directory(absolute, error)) {
      folder_ = absolute.string();
      if (!paths::IsSeparator(folder_.back())) folder_ += paths::Separator();
    }
  }
  // The watcher takes a folder by its text: one whose path is not text is looked at every second.
  if (!folder_.empty() && !watcher_.addPath(FromPath(folder_))) poll_timer_.start();
  model_->Show(folder_, pattern_);
}

int FileList::SelectedLine() const {
  const QModelIndexList rows = selectionModel()->selectedRows();
  if (rows.isEmpty()) return -1;
  return rows.first().row();
}

std::string FileList::LineName(int line) const {
  if (line < 0) return ToPath(proxy_->headerData(0, Qt::Horizontal).toString());
  const QModelIndex index = proxy_->index(line, 0);
  if (!index.isValid()) return std::string();
  return model_->NameBytes(proxy_->mapToSource(index).row());
}

}  // namespace corvane
