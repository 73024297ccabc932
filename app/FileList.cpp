/*
 * Lists the regular files of one folder that match a pattern, and follows changes on disk. setPath
 * re-points the watcher and calls refresh, which reads the names and shows them with nothing
 * selected. Each directoryChanged restarts settle_, and once the folder has been quiet followDisk
 * reads it again, rebuilds only when the names differ, and brings back the selected name and the
 * scroll position. readNames sorts with sortNames, which DirList also uses for folders.
 */
#include "app/FileList.h"

#include <QCollator>
#include <QDir>
#include <QScrollBar>
#include <algorithm>

#include "platform/RegularFile.h"

namespace mumblo {

namespace {

// Patterns as the directory reader takes them: "*.*" stands for every name.
QStringList nameFilters(const QString& pattern) {
    QStringList filters;
    // "*.bmp; *.*" gives "*.bmp" and "*"; empty parts are skipped, so ";" alone gives no filters.
    for (const QString& part : pattern.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString trimmed = part.trimmed();
        filters.append(trimmed == QLatin1String("*.*") ? QStringLiteral("*") : trimmed);
    }
    return filters;
}

}  // namespace

FileList::FileList(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(SingleSelection);
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideMiddle);
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMs);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, &settle_,
            static_cast<void (QTimer::*)()>(&QTimer::start));
    connect(&settle_, &QTimer::timeout, this, &FileList::followDisk);
}

QString FileList::path() const {
    return path_;
}
void FileList::setPath(const QString& path) {
    path_ = path;
    // Every earlier folder is removed, so only the new one is watched; an empty path watches
    // nothing.
    if (const QStringList watched = watcher_.directories(); !watched.isEmpty()) {
        watcher_.removePaths(watched);
    }
    if (!path_.isEmpty()) {
        watcher_.addPath(path_);  // a folder that cannot be watched is only not followed
    }
    refresh();
}
QString FileList::pattern() const {
    return pattern_;
}
void FileList::setPattern(const QString& pattern) {
    pattern_ = pattern;
    refresh();
}

int FileList::selectedIndex() const {
    const auto items = selectedItems();
    // Single selection leaves at most one selected item.
    return items.isEmpty() ? -1 : row(items.first());
}

QString FileList::fileName() const {
    const auto items = selectedItems();
    return items.isEmpty() ? QString() : items.first()->text();
}

FileSelection FileList::selection() const {
    return FileSelection{selectedIndex(), path_.toStdString(), fileName().toStdString()};
}

bool FileList::selectFile(const QString& name) {
    // The match is exact and case-sensitive: "A.bmp" does not select "a.bmp".
    const auto found = findItems(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (found.isEmpty()) {
        return false;
    }
    setCurrentItem(found.first());
    return true;
}

QStringList FileList::readNames() const {
    QStringList names;
    const QStringList filters = nameFilters(pattern_);
    // With an empty path or no filters nothing is listed, not every file.
    if (!path_.isEmpty() && !filters.isEmpty()) {
        // Regular files and links to them; no folders, no hidden names, no devices or pipes,
        // and no links to any of those either.
        const QDir dir(path_);
        names = dir.entryList(filters, QDir::Files);
        names.removeIf([&dir](const QString& name) {
            return KindOf(dir.absoluteFilePath(name).toStdString()) != FileKind::Regular;
        });
    }
    sortNames(names);
    return names;
}

void FileList::showNames(const QStringList& names) {
    clear();
    for (const QString& name : names) {
        auto* entry = new QListWidgetItem(name, this);
        entry->setToolTip(name);
    }
}

void FileList::refresh() {
    // A pending followDisk would only repeat the read made here.
    settle_.stop();
    showNames(readNames());
    clearSelection();
    // Clearing the current item too leaves no row highlighted by the keyboard.
    setCurrentItem(nullptr);
}

void FileList::followDisk() {
    const QStringList names = readNames();
    QStringList shown;
    for (int i = 0; i < count(); ++i) {
        shown.append(item(i)->text());
    }
    // A change that leaves the names as they were leaves the widget, its selection and its scroll
    // as they are.
    if (names == shown) {
        return;
    }
    const QString selected = fileName();
    const int scrolled = verticalScrollBar()->value();
    showNames(names);
    clearSelection();
    setCurrentItem(nullptr);
    if (!selected.isEmpty()) {
        // selectFile returns false when the file has gone, and nothing is selected then.
        selectFile(selected);
    }
    // clear reset the scroll, so the value read before showNames is set back.
    verticalScrollBar()->setValue(scrolled);
}

void FileList::sortNames(QStringList& names) {
    // The C locale compares by code point only; file managers there still sort by a language's
    // rules, so English stands in for it.
    const QLocale system;
    QCollator collator(system.language() == QLocale::C ? QLocale(QLocale::English) : system);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(names.begin(), names.end(), [&collator](const QString& a, const QString& b) {
        const int order = collator.compare(a, b);
        // Case-insensitive names such as "README" and "Readme" compare equal; code-unit order
        // breaks the tie, so "README" comes first because 'E' sorts before 'e', and the order does
        // not depend on the input order.
        return order != 0 ? order < 0 : a < b;
    });
}

}  // namespace mumblo
