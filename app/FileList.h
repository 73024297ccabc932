#pragma once

#include <QFileSystemWatcher>
#include <QListWidget>
#include <QTimer>

#include "core/FileSelection.h"

namespace mumblo {

// The file list of a browsing pane: the files of its folder whose names match its pattern
// ("*.bmp", "*.*", ...), matched without regard to case, sorted as a file manager sorts, hidden
// files never listed. At most one file is selected; setting the path or the pattern refreshes the
// list and leaves nothing selected. A folder that cannot be read gives an empty list.
//
// The list follows the disk: a file made or removed in the folder on view appears or goes shortly
// after (kSettleMs after the folder last changed), and the selection stays on its file while that
// file is listed.
class FileList : public QListWidget {
    Q_OBJECT
public:
    explicit FileList(QWidget* parent = nullptr);

    QString path() const;
    void setPath(const QString& path);
    QString pattern() const;
    void setPattern(const QString& pattern);

    // -1 when no file is selected.
    int selectedIndex() const;
    // The selected file's name without its folder; empty when nothing is selected.
    QString fileName() const;
    FileSelection selection() const;

    // Selects the file of that name (for tests and scripted use); false when it is not listed.
    bool selectFile(const QString& name);

    // Reads the folder again: the files matching the pattern (wildcards "*" and "?", several
    // patterns joined by ";"; "*.*" stands for every name, also one without a dot).
    void refresh();

    // How long the folder must stay unchanged before the list follows it, in milliseconds: a burst
    // of changes (a file being written) reads the folder once.
    static constexpr int kSettleMs = 150;

    // Sorts names as a file manager does: without regard to case, runs of digits by their value
    // ("a2" before "a10").
    static void sortNames(QStringList& names);

private:
    // The names to list, read from the folder.
    QStringList readNames() const;
    void showNames(const QStringList& names);
    // Reads the folder again, keeping the selected file and the scroll position.
    void followDisk();

    QFileSystemWatcher watcher_;
    QTimer settle_;
    QString path_;
    QString pattern_ = QStringLiteral("*.bmp");
};

}  // namespace mumblo
