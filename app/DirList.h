#pragma once

#include <QListWidget>

namespace mumblo {

// The directory list of a browsing pane: the open folder's ancestors and its sub-folders. A folder
// opens on double-click or Enter; highlighting one opens nothing. pathChanged is raised whenever the
// open folder changes, also when code sets the path. A folder that cannot be read leaves the
// list usable (it shows the ancestors only).
class DirList : public QListWidget {
    Q_OBJECT
public:
    explicit DirList(QWidget* parent = nullptr);
    // The open folder (not merely a highlighted one), absolute, without a trailing "/" except at
    // the root.
    QString path() const;
    void setPath(const QString& path);

signals:
    void pathChanged(const QString& path);
};

}  // namespace mumblo
