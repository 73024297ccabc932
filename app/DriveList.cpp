/*
 * Fills a combo box with mount points and maps a path back to the one that holds it. mountedRoots
 * reads the volumes and drops pseudo and system mounts, and fill stores each root both as the
 * item's text and as its data. showDriveOf and fill record the shown drive in shown_, which pick
 * compares with the activated entry, so code changes and repeated picks raise no driveChanged.
 * showPopup reads the volumes again before opening, keeping the shown drive where it is still
 * mounted.
 */
#include "app/DriveList.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <QStyle>
#include <algorithm>

namespace mumblo {

namespace {

// File system types that hold no user files: kernel interfaces, memory-only scratch space and
// the read-only images of packaged applications.
bool isPseudoFileSystem(const QByteArray& type) {
    // Built once, on the first call, and searched linearly.
    static const QByteArray kPseudo[] = {
        "autofs",     "binfmt_misc", "bpf",      "cgroup",   "cgroup2", "configfs",
        "debugfs",    "devpts",      "devtmpfs", "efivarfs", "fusectl", "hugetlbfs",
        "mqueue",     "nsfs",        "proc",     "pstore",   "ramfs",   "rpc_pipefs",
        "securityfs", "selinuxfs",   "squashfs", "sysfs",    "tmpfs",   "tracefs"};
    return std::find(std::begin(kPseudo), std::end(kPseudo), type) != std::end(kPseudo);
}

// True when `path` is `folder` itself or lies inside it; both absolute and clean.
bool isWithin(const QString& path, const QString& folder) {
    if (folder == QLatin1String("/")) {
        // Every absolute path lies inside the root.
        return path.startsWith(QLatin1Char('/'));
    }
    // The '/' test after the prefix keeps "/mnt/disk10" out of "/mnt/disk1"; it is reached only
    // when path is longer than folder.
    return path == folder ||
           (path.startsWith(folder) && path.at(folder.size()) == QLatin1Char('/'));
}

bool isSystemFolder(const QString& mountPoint) {
    // Removable media mounted under /run/media are kept, although /run itself is left out below.
    if (isWithin(mountPoint, QStringLiteral("/run/media"))) {
        return false;
    }
    for (const char* folder : {"/proc", "/sys", "/dev", "/run", "/var/run", "/snap", "/boot"}) {
        if (isWithin(mountPoint, QString::fromLatin1(folder))) {
            return true;
        }
    }
    return false;
}

// `path` made absolute and clean, with links resolved where it exists.
QString normalised(const QString& path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist; the cleaned absolute path is used
    // then.
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

}  // namespace

DriveList::DriveList(QWidget* parent) : QComboBox(parent) {
    fill(mountedRoots());
    connect(this, &QComboBox::activated, this, &DriveList::pick);
}

QStringList DriveList::mountedRoots() {
    QStringList others;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        const QString root = volume.rootPath();
        // "/" is skipped here and prepended after sorting, so it is always first; a root mounted
        // twice is listed once.
        if (!volume.isValid() || !volume.isReady() || root == QLatin1String("/") ||
            isPseudoFileSystem(volume.fileSystemType()) || isSystemFolder(root) ||
            others.contains(root)) {
            continue;
        }
        others.append(root);
    }
    others.sort();
    others.prepend(QStringLiteral("/"));
    return others;
}

QString DriveList::drive() const {
    return currentData().toString();
}

QString DriveList::deepestRoot(const QStringList& roots, const QString& path) {
    QString best = QStringLiteral("/");
    for (const QString& root : roots) {
        // A longer root that holds the path lies deeper: with roots "/", "/mnt" and "/mnt/usb",
        // "/mnt/usb/pics" gives "/mnt/usb".
        if (root.size() > best.size() && isWithin(path, root)) {
            best = root;
        }
    }
    return best;
}

void DriveList::showDriveOf(const QString& path) {
    QStringList roots;
    for (int i = 0; i < count(); ++i) {
        roots.append(itemData(i).toString());
    }
    // indexOf gives -1 when the root is not listed, and max turns that into row 0, "/".
    setCurrentIndex(
        std::max(0, static_cast<int>(roots.indexOf(deepestRoot(roots, normalised(path))))));
    // A later pick of this same drive is then not reported.
    shown_ = drive();
}

void DriveList::showPopup() {
    const QString before = drive();
    // fill clears the choice; showDriveOf restores the drive shown before, or the deepest root
    // above it that is still mounted.
    fill(mountedRoots());
    showDriveOf(before);
    QComboBox::showPopup();
}

void DriveList::fill(const QStringList& roots) {
    const QIcon icon = style()->standardIcon(QStyle::SP_DriveHDIcon);
    clear();
    for (const QString& root : roots) {
        addItem(icon, root, root);
    }
    // Adding the first item makes it current, so shown_ becomes "/" here.
    shown_ = drive();
}

void DriveList::pick(int index) {
    const QString root = itemData(index).toString();
    // activated is raised also when the entry already shown is picked again.
    if (root == shown_) {
        return;
    }
    shown_ = root;
    emit driveChanged(root);
}

}  // namespace mumblo
