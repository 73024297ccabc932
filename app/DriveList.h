#pragma once

#include <QComboBox>

namespace mumblo {

// The drive list of a browsing pane: the roots of the mounted file systems, "/" first.
// driveChanged is raised when the user picks another drive (not when code sets one).
class DriveList : public QComboBox {
    Q_OBJECT
public:
    explicit DriveList(QWidget* parent = nullptr);
    // The chosen drive's root path.
    QString drive() const;
    // Chooses the drive whose root holds `path` (the deepest mount point above it), without
    // raising driveChanged.
    void showDriveOf(const QString& path);

signals:
    void driveChanged(const QString& root);
};

}  // namespace mumblo
