#pragma once

#include <QFileSystemWatcher>
#include <QListWidget>
#include <QTimer>

namespace mumblo {

// The directory list of a browsing pane: the open folder's ancestors and its sub-folders. A folder
// opens on double-click or Enter; highlighting one opens nothing. pathChanged is raised whenever
// the open folder changes, also when code sets the path. A folder that cannot be read leaves the
// list usable: it shows the ancestors and a greyed note in place of the sub-folders.
//
// The list follows the disk: a sub-folder made or removed appears or goes shortly after, the
// highlighted entry and the scroll position staying as they were; an open folder that goes away
// gives way to the nearest folder above it. A folder opened by a double-click stays under the
// pointer, so that rows do not move under it.
class DirList : public QListWidget {
    Q_OBJECT
public:
    explicit DirList(QWidget* parent = nullptr);
    // The open folder (not merely a highlighted one), absolute, without a trailing "/" except at
    // the root.
    QString path() const;
    // Opens `path`, or the nearest folder above it that exists when it does not; a relative path
    // counts from the program's current folder, an empty one is ignored. The list is read again in
    // any case; pathChanged is raised only when the open folder is another than before.
    void setPath(const QString& path);

    // The folder that the entry in `row` stands for; empty for the note on an unreadable folder.
    QString folderAt(int row) const;
    // Opens the folder of the entry in `row`, as a double-click on it does.
    void openRow(int row);

    // Roles of the entries' data.
    static constexpr int kFolderRole = Qt::UserRole;     // QString: the entry's folder
    static constexpr int kDepthRole = Qt::UserRole + 1;  // int: indentation steps

signals:
    void pathChanged(const QString& path);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // Lists the open folder's ancestors and sub-folders; the row of the open folder.
    int fill();
    // Opens `path` and shows the open folder's row at the top row `visibleRow` of the view
    // (scrolled as far as the list allows).
    void openAt(const QString& path, int visibleRow);
    // Reads the folders again, keeping the highlighted entry and the scroll position.
    void followDisk();
    void watchOpenFolder();

    QFileSystemWatcher watcher_;
    QTimer settle_;
    QString open_;
};

}  // namespace mumblo
