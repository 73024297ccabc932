#include "app/FileList.h"

#include <QDir>

namespace mumblo {

FileList::FileList(QWidget* parent) : QListWidget(parent) { setSelectionMode(SingleSelection); }

QString FileList::path() const { return path_; }
void FileList::setPath(const QString& path) {
    path_ = path;
    refresh();
}
QString FileList::pattern() const { return pattern_; }
void FileList::setPattern(const QString& pattern) {
    pattern_ = pattern;
    refresh();
}

int FileList::selectedIndex() const {
    const auto items = selectedItems();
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
    const auto found = findItems(name, Qt::MatchExactly);
    if (found.isEmpty()) {
        return false;
    }
    setCurrentItem(found.first());
    return true;
}

void FileList::refresh() {
    clear();
    const QDir dir(path_);
    addItems(dir.entryList({pattern_}, QDir::Files, QDir::Name | QDir::IgnoreCase));
    clearSelection();
    setCurrentRow(-1);
}

}  // namespace mumblo
