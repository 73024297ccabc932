/*
 * Tests TalkSaver by saving a prepared recording into temporary folders and checking the files,
 * message boxes and screen changes that result. The fixture gives each test a two-tick recording
 * and a sound file in its own folder. Each test calls `saver.click(folder, name)`, answers the
 * scripted yes/no questions, then reads the folder back. `FileSizeLimit` lowers the file-size
 * limit so that writes fail part-way, as on a full disk. Some cases run the save beside a second
 * thread that holds the folder lock, or in a child process that may drop root.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "app/TalkSaver.h"
#include "core/AppState.h"
#include "platform/FileReplacement.h"
#include "talk/TalkFile.h"
#include "tests/support/ListedFakes.h"
#include "tests/support/ScriptedMessageBoxes.h"
#include "tests/support/Succeeded.h"
#include "tests/support/TempFolder.h"

namespace mumblo {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::TempFolder;

class TalkSaverTest : public ::testing::Test {
protected:
    // Gives the recording a length of 2 with frame 2 at tick 1 and one picture value. Tests read
    // these back from the saved talk to prove its contents. The sound is written at SoundPath so
    // that each companion `.mbs` can be compared with `sound`.
    TalkSaverTest() {
        state->ScreenMode = ScreenNumber(Screen::SaveTalk);
        state->TalkTrack.length() = 2;
        state->TalkTrack(TrackRow::Frame, 1) = 2;
        state->TalkTrack(TrackRow::Set, 1) = 1;
        state->SetCount = 1;
        state->PictureStore(1, 2, 3, 4) = 0x00445566;
        state->SoundPath = sounds.file("voice.wav");
        TempFolder::write(state->SoundPath, sound);
    }

    bool exists(const std::string& path) const { return std::filesystem::exists(path); }

    // The boxes shown, but for the question before replacing a talk (answered Yes unless a case
    // says otherwise).
    std::vector<test::ScriptedMessageBoxes::Shown> told() const {
        std::vector<test::ScriptedMessageBoxes::Shown> others;
        for (const auto& box : boxes.shown) {
            // Only the replace question is skipped. Errors, the companion question and discard
            // questions all stay in the list.
            if (box.text.find("already exists. Replace it?") == std::string::npos) {
                others.push_back(box);
            }
        }
        return others;
    }

    // Twelve bytes. A companion equal to these proves it is a copy of the accepted sound.
    const Bytes sound = {'R', 'I', 'F', 'F', 1, 2, 3, 4, 5, 6, 7, 8};
    TempFolder sounds;  // holds the accepted sound, apart from the save folder
    TempFolder folder;  // the save folder
    // Members are built in declaration order, so `state` must stay above `screens` and `saver`,
    // which take `*state`.
    std::unique_ptr<AppState> state = std::make_unique<AppState>();
    test::ScriptedMessageBoxes boxes;
    test::ListedScreens screens{*state};
    TalkSaver saver{*state, boxes, screens};
};

TEST_F(TalkSaverTest, SavingWritesTheTalkAndReplacesBothFilesOfThatName) {
    // Old files of other sizes, so that the final sizes and contents show both were replaced.
    TempFolder::write(folder.file("hello.mbl"), Bytes(100, 9));
    TempFolder::write(folder.file("hello.mbs"), Bytes(10'000, 9));

    saver.click(folder.path(), "hello");

    // One question covers the pair: the `.mbs` is replaced without being asked about separately.
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "hello.mbl already exists. Replace it?");
    EXPECT_EQ(boxes.shown[0].style, MB_YESNO_QUESTION);
    EXPECT_EQ(boxes.shown[0].title, "Mumblo");
    EXPECT_EQ(screens.changes, std::vector<Screen>{Screen::MainMenu});
    EXPECT_EQ(TempFolder::read(folder.file("hello.mbs")), sound);
    // A fresh state, so the values checked can only have come from the file.
    auto reread = std::make_unique<AppState>();
    ASSERT_TRUE(test::Succeeded(ReadTalkFile(*reread, folder.file("hello.mbl"))));
    EXPECT_EQ(reread->TalkTrack(TrackRow::Frame, 1), SmallValue(2));
    EXPECT_EQ(reread->PictureStore(1, 2, 3, 4), 0x00445566);
    EXPECT_EQ(std::filesystem::file_size(folder.file("hello.mbl")), talkfile::kFileSize);
}

TEST_F(TalkSaverTest, NoToReplacingKeepsBothFilesAndTheScreenAndEscapeAsksBeforeDiscarding) {
    const Bytes oldTalk(100, 9);
    const Bytes oldCompanion(10'000, 8);
    TempFolder::write(folder.file("hello.mbl"), oldTalk);
    TempFolder::write(folder.file("hello.mbs"), oldCompanion);
    // Queues No as the answer to the replace question.
    boxes.answer(IDNO);

    saver.click(folder.path(), "hello");

    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "hello.mbl already exists. Replace it?");
    EXPECT_TRUE(screens.changes.empty());
    EXPECT_EQ(TempFolder::read(folder.file("hello.mbl")), oldTalk);
    EXPECT_EQ(TempFolder::read(folder.file("hello.mbs")), oldCompanion);

    // Escape asks first; No stays, Yes leaves the recording for the main menu.
    boxes.answer(IDNO);
    saver.escape();
    EXPECT_TRUE(screens.changes.empty());
    boxes.answer(IDYES);
    saver.escape();
    // Three boxes: the replace question, then the discard question answered No, then answered Yes.
    ASSERT_EQ(boxes.shown.size(), 3u);
    EXPECT_EQ(boxes.shown[2].text, "Discard this recording?");
    EXPECT_EQ(boxes.shown[2].style, MB_YESNO_QUESTION);
    EXPECT_EQ(screens.changes, std::vector<Screen>{Screen::MainMenu});
}

TEST_F(TalkSaverTest, NamesThatNoFileInTheFolderCanCarryAreRefused) {
    struct Case {
        std::string name;
        bool valid;
    };
    // Valid names include dots inside or at the end, letters beyond ASCII, a no-break space, a
    // dash and an emoji. Invalid ones are empty, start with a dot, hold a slash, NUL or a control
    // character (C0, DEL or C1), a line or paragraph separator, only spaces of any width, or
    // malformed UTF-8 (a lone byte, a cut sequence, an overlong form or a surrogate). " padded "
    // passes because it is not all spaces.
    const Case cases[] = {
        {"hello", true},
        {"Write Name Here! No full stops!", true},
        {"a.b", true},
        {"ends with a stop.", true},
        {"Grüße", true},
        {"", false},
        {".", false},
        {"..", false},
        {".hidden", false},
        {"a/b", false},
        {"../escape", false},
        {std::string("nul\0inside", 10), false},
        {"tab\there", false},
        {"line\nbreak", false},
        {"del\x7f", false},
        {"next\xC2\x85line", false},
        {"line\xE2\x80\xA8separator", false},
        {" ", false},
        {"  \xC2\xA0\xE3\x80\x80", false},  // spaces of other widths too
        {" padded ", true},
        {"\xFF", false},
        {"cut\xC3", false},
        {"overlong\xC0\xAF", false},
        {"surrogate\xED\xA0\x80", false},
        {"emoji\xF0\x9F\x98\x80", true},
        {"para\xE2\x80\xA9separator", false},
        {"c1\xC2\x9F"
         "end",
         false},
        {"no-break\xC2\xA0space", true},
        {"dash\xE2\x80\x94ok", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("name \"" + c.name + "\"");
        // A fresh folder for each case, so the emptiness checks see only this case's outcome.
        TempFolder target;
        boxes.shown.clear();
        screens.changes.clear();

        saver.click(target.path(), c.name);

        if (c.valid) {
            EXPECT_TRUE(boxes.shown.empty());
            EXPECT_EQ(screens.changes, std::vector<Screen>{Screen::MainMenu});
            EXPECT_TRUE(exists(target.file(c.name + ".mbl")));
            EXPECT_TRUE(exists(target.file(c.name + ".mbs")));
        } else {
            // The single box is the refusal: no replace question can arise in an empty folder.
            EXPECT_EQ(boxes.shown.size(), 1u);
            EXPECT_TRUE(screens.changes.empty());
            EXPECT_TRUE(target.names().empty());
            // "../escape" must create nothing in the folder above the target.
            EXPECT_FALSE(exists(target.path() + "/../escape.mbl"));
        }
    }
}

// Makes writes beyond `bytes` fail as a full disk does, for as long as it lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        // SIGXFSZ would otherwise end the process. While it is ignored, a write past the limit
        // fails with an error instead.
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limit = previous_;
        // Only the soft limit changes, so the saved limit can be restored without privilege.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit previous_{};
    void (*previousHandler_)(int);
};

TEST_F(TalkSaverTest, ATalkFileThatCannotBeWrittenIsReportedAndTheScreenStays) {
    // A plain file that one case passes where a folder is expected.
    TempFolder::write(folder.file("plain.txt"), Bytes(3, 1));
    auto earlier = std::make_unique<AppState>();
    // Length 77 makes kept.mbl differ from anything this saver would write, so any overwrite would
    // show.
    earlier->TalkTrack.length() = 77;
    ASSERT_TRUE(test::Succeeded(WriteTalkFile(*earlier, folder.file("kept.mbl"))));
    const Bytes keptBefore = TempFolder::read(folder.file("kept.mbl"));
    // Compared after every case to prove that no temporary or partial file was left.
    const std::vector<std::string> namesBefore = folder.names();

    struct Case {
        const char* what;
        std::string folder;
        std::string name;
        bool diskFull;
    };
    // 252 letters plus ".mbl" make 256 bytes, one over the 255-byte name limit of common Linux
    // file systems.
    const Case cases[] = {
        {"missing folder", folder.file("absent"), "talk", false},
        {"folder is a plain file", folder.file("plain.txt"), "talk", false},
        {"name longer than a file name can be", folder.path(), std::string(252, 'n'), false},
        {"disk full half-way over an existing talk", folder.path(), "kept", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.shown.clear();
        {
            std::optional<FileSizeLimit> limit;
            if (c.diskFull) {
                // Caps writes at 1,048,576 bytes. The case expects this to stop the save, with
                // kept.mbl unchanged.
                limit.emplace(1 << 20);
            }
            saver.click(c.folder, c.name);
        }
        // told() is used because "kept" exists, so its replace question is asked first.
        ASSERT_EQ(told().size(), 1u);
        EXPECT_NE(told()[0].text.find("could not be saved"), std::string::npos) << told()[0].text;
        EXPECT_TRUE(screens.changes.empty());
        EXPECT_EQ(state->ScreenMode, Screen::SaveTalk);
        EXPECT_EQ(folder.names(), namesBefore);
        EXPECT_EQ(TempFolder::read(folder.file("kept.mbl")), keptBefore);
    }
    // A failed save does not clear the recording.
    EXPECT_EQ(state->TalkTrack.length(), SmallValue(2));  // the recording is still there to save
}

TEST_F(TalkSaverTest, ASoundThatCannotBeReadSavesTheTalkAloneNeverBesideAnOlderSound) {
    const Bytes oldTalk(100, 4);
    const Bytes oldCompanion(50, 3);
    struct Case {
        const char* what;
        bool olderCompanion;
        int answer;          // to the question, when one is asked
        bool saved;          // the new talk is in place and the main menu back
        bool companionLeft;  // the older companion still there
    };
    const Case cases[] = {
        {"no older sound: saved alone, and said so", false, IDYES, true, false},
        {"older sound, the user agrees: saved alone, older sound removed", true, IDYES, true,
         false},
        {"older sound, the user declines: nothing changes", true, IDNO, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder target;
        TempFolder::write(target.file("hello.mbl"), oldTalk);
        if (c.olderCompanion) {
            TempFolder::write(target.file("hello.mbs"), oldCompanion);
        }
        // Never written, so reading the sound fails.
        state->SoundPath = sounds.file("gone.wav");
        boxes.shown.clear();
        screens.changes.clear();
        // Answers are taken in order: this one for the talk, then the companion question if an
        // older sound exists.
        boxes.answer(IDYES);  // replace the talk
        if (c.olderCompanion) {
            boxes.answer(c.answer);
        }

        saver.click(target.path(), "hello");

        ASSERT_EQ(told().size(), 1u);
        EXPECT_NE(told()[0].text.find("gone.wav"), std::string::npos) << told()[0].text;
        // With an older sound present the user must choose, since the new talk would otherwise sit
        // beside a sound it does not match. With none, the user is only told.
        EXPECT_EQ(told()[0].style, c.olderCompanion ? MB_YESNO_QUESTION : MB_OK);
        if (!c.olderCompanion) {
            EXPECT_EQ(told()[0].text.rfind("The talk was saved without its sound.", 0), 0u);
        }
        EXPECT_EQ(screens.changes,
                  c.saved ? std::vector<Screen>{Screen::MainMenu} : std::vector<Screen>{});
        // When the user declines, the 100-byte old talk is still in place.
        EXPECT_EQ(std::filesystem::file_size(target.file("hello.mbl")),
                  c.saved ? talkfile::kFileSize : oldTalk.size());
        EXPECT_EQ(exists(target.file("hello.mbs")), c.companionLeft);
        if (c.companionLeft) {
            EXPECT_EQ(TempFolder::read(target.file("hello.mbs")), oldCompanion);
        }
    }
}

TEST_F(TalkSaverTest, WhenEitherFileCannotBePreparedBothStayAsTheyWere) {
    // The sound is larger than the file-size limit lets through, the talk is not: the talk must
    // not take its place beside the older sound.
    const Bytes bigSound(8 << 20, 7);
    const Bytes oldTalk(100, 4);
    const Bytes oldCompanion(50, 3);
    struct Case {
        const char* what;
        std::function<void(const TempFolder&)> setUp;
        rlim_t sizeLimit;  // 0 for none
    };
    const Case cases[] = {
        {"the sound is too big for the file-size limit",
         [&](const TempFolder&) { TempFolder::write(state->SoundPath, bigSound); }, 7 << 20},
        {"the companion's name is a folder",
         [](const TempFolder& t) {
             std::filesystem::remove(t.file("hello.mbs"));
             // A folder takes the companion's name.
             std::filesystem::create_directory(t.file("hello.mbs"));
         },
         0},
        {"the talk's name is a pipe",
         [](const TempFolder& t) {
             // A FIFO takes the talk's name.
             std::filesystem::remove(t.file("hello.mbl"));
             ::mkfifo(t.file("hello.mbl").c_str(), 0600);
         },
         0},
        {"the companion's name is a link to a pipe",
         [](const TempFolder& t) {
             std::filesystem::remove(t.file("hello.mbs"));
             ::mkfifo(t.file("pipe").c_str(), 0600);
             // hello.mbs becomes a symbolic link to a FIFO.
             std::filesystem::create_symlink(t.file("pipe"), t.file("hello.mbs"));
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder target;
        TempFolder::write(target.file("hello.mbl"), oldTalk);
        TempFolder::write(target.file("hello.mbs"), oldCompanion);
        TempFolder::write(state->SoundPath, sound);
        c.setUp(target);
        // Taken after setUp, so the check is that the save added or removed nothing.
        const std::vector<std::string> namesBefore = target.names();
        boxes.shown.clear();
        screens.changes.clear();
        {
            std::optional<FileSizeLimit> limit;
            if (c.sizeLimit != 0) {
                limit.emplace(c.sizeLimit);
            }
            saver.click(target.path(), "hello");
        }
        ASSERT_EQ(told().size(), 1u);
        EXPECT_NE(told()[0].text.find("could not be saved"), std::string::npos) << told()[0].text;
        EXPECT_TRUE(screens.changes.empty());
        EXPECT_EQ(target.names(), namesBefore);
        // Content is compared only where a regular file still stands, not the folder, pipe or
        // link.
        if (std::filesystem::is_regular_file(target.file("hello.mbl"))) {
            EXPECT_EQ(TempFolder::read(target.file("hello.mbl")), oldTalk);
        }
        if (std::filesystem::is_regular_file(target.file("hello.mbs")) &&
            !std::filesystem::is_symlink(target.file("hello.mbs"))) {
            EXPECT_EQ(TempFolder::read(target.file("hello.mbs")), oldCompanion);
        }
    }
}

TEST_F(TalkSaverTest, TheCompanionKeepsThePermissionsOfTheOneItReplaces) {
    // With umask 022, newly created files are expected as 0644. The old mask is kept so it can be
    // restored.
    const mode_t mask = ::umask(022);
    TempFolder::write(folder.file("hello.mbs"), Bytes(5, 1));
    ::chmod(folder.file("hello.mbs").c_str(), 0600);
    TempFolder::write(folder.file("hello.mbl"), Bytes(5, 1));
    ::chmod(folder.file("hello.mbl").c_str(), 0640);

    // "hello" replaces files with set modes; "fresh" creates new ones.
    saver.click(folder.path(), "hello");
    saver.click(folder.path(), "fresh");
    ::umask(mask);

    struct Case {
        const char* name;
        mode_t mode;
    };
    for (const Case& c : {Case{"hello.mbs", 0600}, Case{"hello.mbl", 0640}, Case{"fresh.mbs", 0644},
                          Case{"fresh.mbl", 0644}}) {
        struct stat info {};
        ASSERT_EQ(::stat(folder.file(c.name).c_str(), &info), 0) << c.name;
        // Masking with 07777 drops the file-type bits and leaves the permission, setuid, setgid
        // and sticky bits.
        EXPECT_EQ(info.st_mode & 07777, c.mode) << c.name;
    }
    EXPECT_EQ(TempFolder::read(folder.file("hello.mbs")), sound);
}

TEST_F(TalkSaverTest, SavingAsRootKeepsTheOwnersOfTheFilesItReplaces) {
    // Only root can give files to another owner.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give files to another owner";
    }
    for (const char* name : {"hello.mbl", "hello.mbs"}) {
        TempFolder::write(folder.file(name), Bytes(5, 1));
        // Two ids that differ from the test's own, so keeping them is visible.
        ASSERT_EQ(::chown(folder.file(name).c_str(), 4321, 8765), 0);
    }
    saver.click(folder.path(), "hello");
    ASSERT_TRUE(told().empty());
    for (const char* name : {"hello.mbl", "hello.mbs"}) {
        struct stat info {};
        ::stat(folder.file(name).c_str(), &info);
        EXPECT_EQ(info.st_uid, 4321u) << name;
        EXPECT_EQ(info.st_gid, 8765u) << name;
    }
}

TEST_F(TalkSaverTest, ASecondSaveIntoTheFolderWaitsForTheOneUnderWay) {
    // Another program's save holds the folder's lock for a while: this save must not put its
    // files in place meanwhile.
    std::optional<FolderLock> other;
    // Held in an optional so the other thread can release the lock with reset().
    other.emplace();
    ASSERT_TRUE(test::Succeeded(other->acquire(folder.path())));
    ASSERT_TRUE(other->held());
    bool talkAppearedWhileLocked = false;
    // The thread waits 400 ms, records whether the talk showed up while the lock was held, then
    // releases the lock. Meanwhile the click runs on this thread.
    std::thread holder([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        talkAppearedWhileLocked = exists(folder.file("hello.mbl"));
        other.reset();
    });
    saver.click(folder.path(), "hello");
    holder.join();
    EXPECT_FALSE(talkAppearedWhileLocked);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(TempFolder::read(folder.file("hello.mbs")), sound);
}

TEST_F(TalkSaverTest, TemporariesOfKilledSavesGoAndNoneAreMade) {
    // What saves killed before they finished left behind, beside names that merely look alike and
    // another writer's temporary that may still be in use.
    const std::vector<std::string> left = {".mumblo-save-0123456789abcdef",
                                           ".mumblo-0123456789abcdef"};
    const std::vector<std::string> kept = {".mumblo-save-0123456789abcdeg", ".mumblo-0123",
                                           "x.mumblo-0123456789abcdef", ".mumblo-notours",
                                           ".mumblo-fedcba9876543210"};
    for (const std::string& name : left) {
        TempFolder::write(folder.file(name), Bytes(1000, 1));
    }
    for (const std::string& name : kept) {
        TempFolder::write(folder.file(name), Bytes(3, 1));
    }
    // The other writer's form counts as left behind only once it is old.
    const timeval twoHoursAgo[2] = {{::time(nullptr) - 7200, 0}, {::time(nullptr) - 7200, 0}};
    ASSERT_EQ(::utimes(folder.file(".mumblo-0123456789abcdef").c_str(), twoHoursAgo), 0);

    const auto sorted = [](std::vector<std::string> names) {
        std::sort(names.begin(), names.end());
        return names;
    };
    // A talk being prepared has no name in the folder: a save killed then leaves nothing.
    Result<std::unique_ptr<FileReplacement>> prepared =
        PrepareTalkFile(*state, folder.file("hello.mbl"));
    ASSERT_TRUE(prepared.ok()) << prepared.error();
    std::vector<std::string> before = kept;
    before.insert(before.end(), left.begin(), left.end());
    EXPECT_EQ(sorted(folder.names()), sorted(before));
    prepared.value().reset();

    saver.click(folder.path(), "hello");

    std::vector<std::string> after = kept;
    after.push_back("hello.mbl");
    after.push_back("hello.mbs");
    // After the click the leftovers are gone, the look-alikes remain, and only the two saved files
    // are added.
    EXPECT_EQ(sorted(folder.names()), sorted(after));
}

TEST_F(TalkSaverTest, AFolderThatTakesNoNewFileIsSavedIntoInPlace) {
    // The talk and its companion exist and may be written; the folder takes no new file.
    Bytes oldTalk(talkfile::kFileSize + 3000, 9);
    TempFolder::write(folder.file("hello.mbl"), oldTalk);
    TempFolder::write(folder.file("hello.mbs"), Bytes(20'000, 9));
    ::chmod(sounds.path().c_str(), 0755);
    ::chmod(state->SoundPath.c_str(), 0644);
    // Root ignores permission bits, so the files and folder are given to id 65534, which the child
    // switches to.
    if (::geteuid() == 0) {
        // Root writes anywhere: the save runs as an ordinary user instead.
        for (const std::string& path :
             {folder.path(), folder.file("hello.mbl"), folder.file("hello.mbs")}) {
            ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
        }
    }
    ::chmod(folder.path().c_str(), 0555);
    // The block runs in a child process, so dropping root does not affect the test process. It
    // exits 0 only if every check holds, and 2 if the switch of ids fails.
    EXPECT_EXIT(
        {
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
                std::_Exit(2);
            }
            saver.click(folder.path(), "hello");
            auto reread = std::make_unique<AppState>();
            const Bytes now = TempFolder::read(folder.file("hello.mbl"));
            const bool ok =
                told().empty() && screens.changes == std::vector<Screen>{Screen::MainMenu} &&
                ReadTalkFile(*reread, folder.file("hello.mbl")).ok() &&
                reread->PictureStore(1, 2, 3, 4) == 0x00445566 && now.size() == oldTalk.size() &&
                std::equal(now.begin() + talkfile::kFileSize, now.end(),
                           oldTalk.begin() + talkfile::kFileSize) &&
                TempFolder::read(folder.file("hello.mbs")) == sound;
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    ::chmod(folder.path().c_str(), 0755);
}

}  // namespace
}  // namespace mumblo
