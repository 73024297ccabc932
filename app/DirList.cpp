/*
 * Shows a folder's ancestors and sub-folders as one flat list whose indentation comes from depth
 * data that fill stores and IndentedDelegate reads. nearestFolder turns a requested path into an
 * existing folder, and foldersDownTo lists the chain from the root down to it. setPath is the one
 * place open_ changes: it re-points the watcher, then rebuilds the rows. Each directoryChanged
 * from the watcher restarts the single-shot settle_ timer, so followDisk re-reads only after the
 * folder has been quiet for FileList::kSettleMs.
 */
#include "app/DirList.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>

#include "app/FileList.h"
#include "platform/RegularFile.h"

namespace mumblo {

namespace {

// A depth of 3 indents an entry by 24 pixels.
constexpr int kIndentStep = 8;  // pixels per folder level

// Draws an entry shifted right by its depth, so the ancestors read as a path from the root down
// and the sub-folders sit one step below the open folder.
class IndentedDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The option is copied so that the shift applies to this draw only; at depth 2 the left
        // edge moves 16 pixels right.
        QStyleOptionViewItem shifted(option);
        shifted.rect.setLeft(shifted.rect.left() + indentOf(index));
        QStyledItemDelegate::paint(painter, shifted, index);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The hint grows by the same indent, so the width asked for still covers the shifted text.
        return QStyledItemDelegate::sizeHint(option, index) + QSize(indentOf(index), 0);
    }

private:
    static int indentOf(const QModelIndex& index) {
        return index.data(DirList::kDepthRole).toInt() * kIndentStep;
    }
};

// The folder itself when it exists, else the nearest folder above it that does; absolute,
// clean, links resolved.
QString nearestFolder(const QString& path) {
    // Relative paths count from the process's current folder, and cleaning removes "." and ".."
    // parts before the climb starts.
    QString candidate = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    for (;;) {
        const QFileInfo info(candidate);
        if (info.isDir()) {
            // canonicalFilePath resolves links and is empty when that fails; the cleaned path is
            // kept then.
            const QString canonical = info.canonicalFilePath();
            return canonical.isEmpty() ? candidate : canonical;
        }
        // The climb ends at the root even when nothing on the path exists.
        if (info.isRoot() || candidate == QLatin1String("/")) {
            return QStringLiteral("/");
        }
        // absolutePath is the parent folder: "/home/a/missing" becomes "/home/a".
        candidate = info.absolutePath();
    }
}

// The folders from the root down to `folder`, `folder` included.
QStringList foldersDownTo(const QString& folder) {
    QStringList chain;
    QDir dir(folder);
    chain.prepend(dir.absolutePath());
    // cdUp fails at the root, which ends the loop; "/home/a" gives "/", "/home", "/home/a".
    while (dir.cdUp()) {
        chain.prepend(dir.absolutePath());
    }
    return chain;
}

QString nameOf(const QString& folder) {
    const QString name = QFileInfo(folder).fileName();
    // The root has an empty file name, so it is shown by its whole path.
    return name.isEmpty() ? folder : name;
}

}  // namespace

DirList::DirList(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(SingleSelection);
    // The delegate is parented to the list, which owns it.
    setItemDelegate(new IndentedDelegate(this));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideRight);
    setUniformItemSizes(true);
    const int icon = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    setIconSize(QSize(icon, icon));
    settle_.setSingleShot(true);
    settle_.setInterval(FileList::kSettleMs);
    // Every change restarts the single-shot timer, so a burst of changes calls followDisk once.
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, &settle_,
            static_cast<void (QTimer::*)()>(&QTimer::start));
    connect(&settle_, &QTimer::timeout, this, &DirList::followDisk);
}

QString DirList::path() const {
    return open_;
}

void DirList::setPath(const QString& path) {
    if (path.isEmpty()) {
        return;
    }
    const QString folder = nearestFolder(path);
    // Compared before assigning, so that pathChanged reports only a real change.
    const bool changed = folder != open_;
    open_ = folder;
    // The watcher is re-pointed first, so that the folder watched and the folder shown are the
    // same.
    watchOpenFolder();
    const int openRow = fill();
    setCurrentRow(openRow);
    // The open folder's parent at the top keeps the way up and the sub-folders in sight.
    scrollToItem(item(std::max(0, openRow - 1)), PositionAtTop);
    if (changed) {
        emit pathChanged(open_);
    }
}

void DirList::watchOpenFolder() {
    // A change still pending for the folder watched before must not make followDisk re-read after
    // the switch.
    settle_.stop();
    if (const QStringList watched = watcher_.directories(); !watched.isEmpty()) {
        watcher_.removePaths(watched);
    }
    // Every earlier path has been removed, so only the open folder is watched.
    watcher_.addPath(open_);  // a folder that cannot be watched is only not followed
}

void DirList::openAt(const QString& path, int visibleRow) {
    // setPath has scrolled already; the loop below replaces that scroll.
    setPath(path);
    for (int row = 0; row < count(); ++row) {
        if (folderAt(row) == open_) {
            // With the open folder in row 5 and visibleRow 2, row 3 goes to the top, so the folder
            // shows as the third visible row; max clamps at the first row.
            scrollToItem(item(std::max(0, row - visibleRow)), PositionAtTop);
            break;
        }
    }
}

void DirList::followDisk() {
    if (!QFileInfo(open_).isDir()) {
        // open_ differs from the folder that opens, so pathChanged is raised and the file list
        // follows.
        setPath(open_);  // gone: the nearest folder above it opens
        return;
    }
    // The highlight is kept by folder rather than by row, because rows move when sub-folders come
    // or go; when that folder is gone, no row is made current.
    const QString highlighted =
        currentItem() ? currentItem()->data(kFolderRole).toString() : QString();
    const int scrolled = verticalScrollBar()->value();
    fill();
    for (int row = 0; row < count(); ++row) {
        if (folderAt(row) == highlighted) {
            setCurrentRow(row);
            break;
        }
    }
    // The scroll value is read before fill clears the list and is set back after it.
    verticalScrollBar()->setValue(scrolled);
}

QString DirList::folderAt(int row) const {
    const QListWidgetItem* entry = item(row);
    // A row out of range has no item, and the note has no folder data; both give an empty string.
    return entry ? entry->data(kFolderRole).toString() : QString();
}

void DirList::openRow(int row) {
    const QString folder = folderAt(row);
    if (!folder.isEmpty()) {
        setPath(folder);
    }
}

void DirList::keyPressEvent(QKeyEvent* event) {
    // Enter opens the highlighted row only when one exists; every other key keeps the list's own
    // navigation.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentItem()) {
        openRow(currentRow());
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

void DirList::mouseDoubleClickEvent(QMouseEvent* event) {
    const QListWidgetItem* entry = itemAt(event->position().toPoint());
    // A double-click on the note has no folder and falls through to the base handler.
    if (event->button() == Qt::LeftButton && entry && !folderAt(row(entry)).isEmpty()) {
        // The folder opened keeps its place under the pointer.
        const QModelIndex top = indexAt(QPoint(1, 1));
        // With the entry in row 7 and row 4 at the top, visibleRow is 3, and openAt puts the
        // opened folder in that same place.
        const int visibleRow = row(entry) - (top.isValid() ? top.row() : 0);
        openAt(folderAt(row(entry)), visibleRow);
        event->accept();
        return;
    }
    QListWidget::mouseDoubleClickEvent(event);
}

int DirList::fill() {
    // clear deletes the previous items.
    clear();
    const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon, nullptr, this);
    const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon, nullptr, this);

    const QStringList chain = foldersDownTo(open_);
    for (int depth = 0; depth < chain.size(); ++depth) {
        auto* entry = new QListWidgetItem(openIcon, nameOf(chain[depth]), this);
        entry->setData(kFolderRole, chain[depth]);
        entry->setData(kDepthRole, depth);
        entry->setToolTip(chain[depth]);
    }
    // The chain always holds at least the open folder itself, so the last row added is that
    // folder.
    QListWidgetItem* openEntry = item(count() - 1);
    // Sub-folders sit one step deeper than the open folder.
    const int subDepth = static_cast<int>(chain.size());

    const QFileInfo info(open_);
    // Listing a folder's entries needs read permission, and looking them up needs execute
    // permission.
    if (info.isReadable() && info.isExecutable()) {
        QDir dir(open_);
        QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        // Folders and links to folders only: never a link to a pipe or device.
        names.removeIf([&dir](const QString& name) {
            return KindOf(dir.absoluteFilePath(name).toStdString()) != FileKind::Folder;
        });
        // Folders are sorted exactly as the file list sorts its names.
        FileList::sortNames(names);
        for (const QString& name : names) {
            const QString folder = dir.absoluteFilePath(name);
            auto* entry = new QListWidgetItem(closedIcon, name, this);
            entry->setData(kFolderRole, folder);
            entry->setData(kDepthRole, subDepth);
            entry->setToolTip(folder);
        }
    } else {
        auto* note = new QListWidgetItem(QStringLiteral("(cannot be read)"), this);
        note->setData(kDepthRole, subDepth);
        // With no flags the note can be neither selected nor highlighted, and it is drawn greyed.
        note->setFlags(Qt::NoItemFlags);
    }

    return row(openEntry);
}

}  // namespace mumblo
