#include "app/DirList.h"

#include <QDir>

namespace mumblo {

DirList::DirList(QWidget* parent) : QListWidget(parent) {}

QString DirList::path() const { return property("openPath").toString(); }

void DirList::setPath(const QString& path) {
    setProperty("openPath", QDir(path).absolutePath());
    emit pathChanged(this->path());
}

}  // namespace mumblo
