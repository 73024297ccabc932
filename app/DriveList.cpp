#include "app/DriveList.h"

namespace mumblo {

DriveList::DriveList(QWidget* parent) : QComboBox(parent) {
    addItem(QStringLiteral("/"));
    connect(this, &QComboBox::activated, this, [this](int) { emit driveChanged(drive()); });
}

QString DriveList::drive() const { return currentText(); }

void DriveList::showDriveOf(const QString&) {}

}  // namespace mumblo
