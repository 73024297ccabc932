/*
 * Exercises the folder pane: a drive box, a folder list and a file list, wired so a drive pick
 * sets the folder list's path and every folder-list path change sets the file list's path and is
 * logged in `changes`. The fixture builds a temporary tree whose names differ in case, numbering
 * and hidden dots, and shows both lists so synthetic keys and clicks reach real rows. The tests
 * then drive the lists through patterns, pipes and links, refreshes, folder changes, deleted or
 * unreadable folders and drive picks, and read back rows, paths and selections.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QTemporaryDir>

#include "app/DirList.h"
#include "app/DriveList.h"
#include "app/FileList.h"

namespace mumblo {
namespace {

// Creates an empty file; a failed open only returns from this helper, so the calling test goes on
// and fails later on the missing entry.
void makeFile(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

// Collects every row's text in display order, so tests compare the whole listing, order included.
QStringList entriesOf(const QListWidget& list) {
    QStringList texts;
    for (int i = 0; i < list.count(); ++i) {
        texts.append(list.item(i)->text());
    }
    return texts;
}

// A folder tree for the panes:
//   root/  PHOTO.BMP a10.bmp a2.bmp b.Bmp .hidden.bmp notes.txt README x.wav
//          Alpha/ d10/ d2/(inner/ pic.bmp) folder.bmp/ .git/
class PaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        // The canonical form resolves any links in the temporary path, so it matches the cleaned
        // paths the lists report.
        root = QDir(tmp.path()).canonicalPath();
        for (const char* name : {"PHOTO.BMP", "a10.bmp", "a2.bmp", "b.Bmp", ".hidden.bmp",
                                 "notes.txt", "README", "x.wav"}) {
            makeFile(root + "/" + name);
        }
        QDir dir(root);
        // mkpath also creates the parent, so "d2/inner" makes d2 as well; .git and .hidden.bmp
        // must never appear in the expected listings below.
        for (const char* name : {"Alpha", "d10", "d2/inner", "folder.bmp", ".git"}) {
            ASSERT_TRUE(dir.mkpath(QString::fromLatin1(name)));
        }
        makeFile(root + "/d2/pic.bmp");

        // Wired as the main window wires a pane.
        QObject::connect(&drive, &DriveList::driveChanged, &dirs, &DirList::setPath);
        QObject::connect(&dirs, &DirList::pathChanged, &files, &FileList::setPath);
        QObject::connect(&dirs, &DirList::pathChanged,
                         [this](const QString& p) { changes.append(p); });
        // Sized and shown so that each row has an on-screen rectangle for mouse() to aim at.
        dirs.resize(217, 107);
        files.resize(145, 134);
        dirs.show();
        files.show();
    }

    // Returns -1 when the folder has no row, which tests use to check that a row has gone.
    int rowOf(const QString& folder) const {
        for (int i = 0; i < dirs.count(); ++i) {
            if (dirs.folderAt(i) == folder) {
                return i;
            }
        }
        return -1;
    }

    // Sends only a press, with no release.
    void key(QWidget& w, Qt::Key k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(&w, &press);
    }
    // Aims at the row's centre in viewport coordinates and sends to the viewport, where the list
    // takes mouse input; the release reports no buttons held, as after a real release.
    void mouse(QEvent::Type type, int row) {
        const QPoint at = dirs.visualItemRect(dirs.item(row)).center();
        QMouseEvent event(type, at, dirs.viewport()->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(dirs.viewport(), &event);
    }
    void click(int row) {
        mouse(QEvent::MouseButtonPress, row);
        mouse(QEvent::MouseButtonRelease, row);
    }
    // Press, release, double click, release: the order in which a real double click arrives.
    void doubleClick(int row) {
        click(row);
        mouse(QEvent::MouseButtonDblClick, row);
        mouse(QEvent::MouseButtonRelease, row);
    }

    QTemporaryDir tmp;
    QString root;
    DriveList drive;
    DirList dirs;
    FileList files;
    QStringList changes;
};

// Expected order: a2 before a10 by number, case ignored, so notes.txt sorts between b.Bmp and
// PHOTO.BMP; "*.*" also lists README, which has no dot, but not the folder folder.bmp or
// .hidden.bmp.
TEST_F(PaneTest, FileListMatchesWithoutCaseAndSortsNaturally) {
    const struct {
        const char* pattern;
        QStringList listed;
    } cases[] = {
        {"*.bmp", {"a2.bmp", "a10.bmp", "b.Bmp", "PHOTO.BMP"}},
        {"*.BMP", {"a2.bmp", "a10.bmp", "b.Bmp", "PHOTO.BMP"}},
        {"*.*", {"a2.bmp", "a10.bmp", "b.Bmp", "notes.txt", "PHOTO.BMP", "README", "x.wav"}},
        {"*.wav", {"x.wav"}},
        {"*.mbl", {}},
    };
    files.setPath(root);
    for (const auto& c : cases) {
        files.setPattern(QString::fromLatin1(c.pattern));
        EXPECT_EQ(entriesOf(files), c.listed) << c.pattern;
    }
}

// The pipe and both links to it appear in neither list, whatever their names; links to a file or
// folder are listed like their targets.
TEST_F(PaneTest, PipesAndLinksToThemAreListedNeitherAsFilesNorAsFolders) {
    // Choosing one would leave the program waiting on it for ever.
    const std::string base = root.toStdString();
    ASSERT_EQ(::mkfifo((base + "/pipe.bmp").c_str(), 0600), 0);
    ASSERT_EQ(::symlink((base + "/pipe.bmp").c_str(), (base + "/to-pipe.bmp").c_str()), 0);
    ASSERT_EQ(::symlink((base + "/pipe.bmp").c_str(), (base + "/to-pipe").c_str()), 0);
    ASSERT_EQ(::symlink((base + "/a2.bmp").c_str(), (base + "/to-a2.bmp").c_str()), 0);
    ASSERT_EQ(::symlink((base + "/Alpha").c_str(), (base + "/to-Alpha").c_str()), 0);

    files.setPath(root);
    files.setPattern("*.*");
    EXPECT_EQ(entriesOf(files), (QStringList{"a2.bmp", "a10.bmp", "b.Bmp", "notes.txt", "PHOTO.BMP",
                                             "README", "to-a2.bmp", "x.wav"}));
    dirs.setPath(root);
    const QStringList listed = entriesOf(dirs);
    // Folder rows start after the row naming root itself, since the ancestors come first.
    const QStringList subFolders = listed.mid(listed.indexOf(QDir(root).dirName()) + 1);
    EXPECT_EQ(subFolders, (QStringList{"Alpha", "d2", "d10", "folder.bmp", "to-Alpha"}));
}

// With the default pattern a2.bmp sorts first, so a10.bmp is row 1; changing the pattern, or
// setting the same path again, rebuilds the list and clears the selection while the folder stays.
TEST_F(PaneTest, RefreshLeavesNothingSelected) {
    files.setPath(root);
    ASSERT_TRUE(files.selectFile("a10.bmp"));
    FileSelection chosen = files.selection();
    EXPECT_EQ(chosen.index, 1);
    EXPECT_EQ(chosen.folder, root.toStdString());
    EXPECT_EQ(chosen.name, "a10.bmp");

    files.setPattern("*.*");
    EXPECT_EQ(files.selectedIndex(), -1);
    EXPECT_EQ(files.fileName(), QString());

    ASSERT_TRUE(files.selectFile("README"));
    files.setPath(root);
    chosen = files.selection();
    EXPECT_EQ(chosen.index, -1);
    EXPECT_EQ(chosen.name, "");
    EXPECT_EQ(chosen.folder, root.toStdString());
}

// Rows are "/" then one per path component, then the sub-folders; for root /tmp/x that is "/",
// "tmp", "x", Alpha, d2, so row parts.size() is root and parts.size()+2 is d2.
TEST_F(PaneTest, DirListShowsAncestorsThenSubFoldersAndTheFileListFollows) {
    dirs.setPath(root + "/d2/../");  // any spelling opens the clean folder
    EXPECT_EQ(dirs.path(), root);
    EXPECT_EQ(changes, QStringList{root});
    EXPECT_EQ(files.path(), root);
    EXPECT_EQ(entriesOf(files), (QStringList{"a2.bmp", "a10.bmp", "b.Bmp", "PHOTO.BMP"}));

    const QStringList parts = root.split('/', Qt::SkipEmptyParts);
    QStringList expected{"/"};
    expected += parts;
    expected += QStringList{"Alpha", "d2", "d10", "folder.bmp"};
    EXPECT_EQ(entriesOf(dirs), expected);
    EXPECT_EQ(dirs.folderAt(0), "/");
    EXPECT_EQ(dirs.folderAt(parts.size()), root);
    EXPECT_EQ(dirs.folderAt(parts.size() + 2), root + "/d2");

    // The same folder again raises nothing; a missing one opens the nearest folder above it.
    dirs.setPath(root);
    // Only one change is logged: the repeated root raised nothing, and the missing path fell back
    // to d2.
    dirs.setPath(root + "/d2/gone/deeper");
    EXPECT_EQ(changes, (QStringList{root, root + "/d2"}));
    EXPECT_EQ(dirs.path(), root + "/d2");
    EXPECT_EQ(entriesOf(files), QStringList{"pic.bmp"});
}

// Click and Down only move the current row, from Alpha to the adjacent d2; the path and the file
// selection stay until Return opens the folder, and the new folder clears the file selection.
TEST_F(PaneTest, OnlyDoubleClickOrEnterOpensAFolder) {
    dirs.setPath(root);
    ASSERT_TRUE(files.selectFile("a2.bmp"));
    const int alpha = rowOf(root + "/Alpha");
    const int d2 = rowOf(root + "/d2");

    click(alpha);
    key(dirs, Qt::Key_Down);
    EXPECT_EQ(dirs.currentRow(), d2);
    EXPECT_EQ(dirs.path(), root);
    EXPECT_EQ(files.fileName(), "a2.bmp");

    key(dirs, Qt::Key_Return);
    EXPECT_EQ(dirs.path(), root + "/d2");
    EXPECT_EQ(files.path(), root + "/d2");
    EXPECT_EQ(files.selectedIndex(), -1);

    doubleClick(rowOf(root));  // the parent, among the ancestors
    EXPECT_EQ(dirs.path(), root);
    doubleClick(rowOf(root + "/d10"));
    EXPECT_EQ(dirs.path(), root + "/d10");
    EXPECT_EQ(changes, (QStringList{root, root + "/d2", root, root + "/d10"}));
}

// Once d2 is gone the file list empties; opening the stale inner row climbs to root, whose four
// .bmp files are listed.
TEST_F(PaneTest, FoldersDeletedAfterListingLeaveTheListsUsable) {
    dirs.setPath(root + "/d2");
    const int inner = rowOf(root + "/d2/inner");
    ASSERT_GE(inner, 0);
    ASSERT_TRUE(QDir(root + "/d2").removeRecursively());

    files.refresh();
    EXPECT_EQ(files.count(), 0);
    dirs.openRow(inner);  // opens the nearest folder that is left
    EXPECT_EQ(dirs.path(), root);
    EXPECT_EQ(files.path(), root);
    EXPECT_EQ(files.count(), 4);

    // When the fallback is the folder already shown, no change is logged, but the rows are rebuilt
    // without d10.
    const int d10 = rowOf(root + "/d10");
    ASSERT_TRUE(QDir(root).rmdir("d10"));
    changes.clear();
    dirs.openRow(d10);
    EXPECT_EQ(dirs.path(), root);
    EXPECT_TRUE(changes.isEmpty());
    EXPECT_EQ(rowOf(root + "/d10"), -1);
}

// The scope guard restores the owner's permissions on every exit, so the temporary tree can still
// be removed.
TEST_F(PaneTest, UnreadableFolderShowsItsAncestorsOnly) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "permissions do not bind the superuser";
    }
    const QString locked = root + "/Alpha";
    makeFile(locked + "/hidden-from-view.bmp");
    ASSERT_TRUE(QFile::setPermissions(locked, {}));
    const auto unlock = qScopeGuard([&] {
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });

    dirs.setPath(locked);
    EXPECT_EQ(dirs.path(), locked);
    EXPECT_EQ(files.path(), locked);
    EXPECT_EQ(files.count(), 0);
    // The last row is a disabled note rather than a folder, so the locked folder is the row before
    // it, and opening the note changes nothing.
    const int last = dirs.count() - 1;
    EXPECT_EQ(rowOf(locked), last - 1);
    EXPECT_EQ(dirs.item(last)->flags(), Qt::NoItemFlags);  // the note that it cannot be read
    dirs.openRow(last);
    EXPECT_EQ(dirs.path(), locked);
    dirs.openRow(rowOf(root));
    EXPECT_EQ(dirs.path(), root);
}

// showDriveOf only selects the entry: picks is still 0 afterwards.
TEST_F(PaneTest, DriveListOffersRootFirstAndOnlyUserPicksSignal) {
    QStringList roots = DriveList::mountedRoots();
    ASSERT_FALSE(roots.isEmpty());
    EXPECT_EQ(roots.first(), "/");
    EXPECT_EQ(roots.removeDuplicates(), 0);
    for (const QString& r : roots) {
        EXPECT_FALSE(r.startsWith("/proc") || r.startsWith("/sys") || r.startsWith("/dev"))
            << r.toStdString();
    }
    EXPECT_EQ(drive.itemText(0), "/");

    int picks = 0;
    QObject::connect(&drive, &DriveList::driveChanged, [&] { ++picks; });
    drive.showDriveOf(root);
    EXPECT_EQ(drive.drive(), DriveList::deepestRoot(roots, root));

    // A pick of the drive already shown changes nothing; a pick of another one moves the pane.
    dirs.setPath(root + "/d2");
    changes.clear();
    // The appended entry is root itself, so choosing it moves the pane up from d2 and logs one
    // change.
    drive.addItem(root, root);
    emit drive.activated(drive.currentIndex());
    EXPECT_EQ(picks, 0);
    drive.setCurrentIndex(drive.count() - 1);
    emit drive.activated(drive.count() - 1);
    EXPECT_EQ(picks, 1);
    EXPECT_EQ(dirs.path(), root);
    EXPECT_EQ(files.path(), root);
    EXPECT_EQ(changes, QStringList{root});
}

// Roots match only whole path components: /media/abc is not under /media/a or /media/ab, and
// /homes/x is not under /home.
TEST(DriveListTest, DeepestRootHoldingAPath) {
    const QStringList roots{"/", "/home", "/media/a", "/media/ab"};
    const struct {
        const char* path;
        const char* root;
    } cases[] = {
        {"/media/ab/x/y", "/media/ab"},
        {"/media/a", "/media/a"},
        {"/media/abc", "/"},
        {"/homes/x", "/"},
        {"/home/x", "/home"},
        {"/", "/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DriveList::deepestRoot(roots, c.path), c.root) << c.path;
    }
}

}  // namespace
}  // namespace mumblo
