#pragma once

#include <QComboBox>
#include <QStringList>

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

    // The roots worth offering from the mounted file systems: "/" first, then the mount points of
    // disks, removable media and network shares in name order. Kernel and memory-only file
    // systems (proc, sysfs, cgroup, devpts, tmpfs, ...) and everything mounted below /proc, /sys,
    // /dev, /run (other than /run/media), /snap and /boot are left out.
    static QStringList mountedRoots();
    // The deepest of `roots` that holds `path` (both absolute and clean); "/" when none does.
    static QString deepestRoot(const QStringList& roots, const QString& path);

signals:
    void driveChanged(const QString& root);

protected:
    // Reads the mounted file systems again before the list opens, so that media mounted since
    // are offered.
    void showPopup() override;

private:
    void fill(const QStringList& roots);
    void pick(int index);

    QString shown_;  // the drive shown before the user's latest pick
};

}  // namespace mumblo
