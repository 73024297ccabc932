/*
 * Checks TalkSaver::click, which saves the state's talk and its sound under a name in a folder. A
 * full success shows no message and moves to the main menu. A refused name or a talk file that
 * cannot be written shows one message, keeps the SaveTalk screen and leaves the folder as it was.
 * A sound that cannot be copied still leaves a complete talk, shows one message and moves on. The
 * fixture prepares a two-tick talk with a distinctive picture value and a sound kept apart from
 * the save folder. FileSizeLimit makes writes fail.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <memory>

#include "core/AppState.h"
#include "talkfile/TalkFile.h"
#include "talkfile/TalkSaver.h"
#include "tests/support/ListedFakes.h"
#include "tests/support/ScriptedMessageBoxes.h"
#include "tests/support/TempFolder.h"

namespace mumblo {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::TempFolder;

class TalkSaverTest : public ::testing::Test {
protected:
    // The fixture starts on SaveTalk so the failure tests can check the screen never changes.
    TalkSaverTest() {
        state->ScreenMode = ScreenNumber(Screen::SaveTalk);
        state->TalkTrack.length() = 2;
        state->TalkTrack(TrackRow::Frame, 1) = 2;
        state->TalkTrack(TrackRow::Set, 1) = 1;
        state->SetCount = 1;
        // A distinctive value, looked for after rereading the saved talk.
        state->PictureStore(1, 2, 3, 4) = 0x00445566;
        state->SoundPath = sounds.file("voice.wav");
        TempFolder::write(state->SoundPath, sound);
    }

    bool exists(const std::string& path) const { return std::filesystem::exists(path); }

    const Bytes sound = {'R', 'I', 'F', 'F', 1, 2, 3, 4, 5, 6, 7, 8};
    TempFolder sounds;  // holds the accepted sound, apart from the save folder
    TempFolder folder;  // the save folder
    std::unique_ptr<AppState> state = std::make_unique<AppState>();
    test::ScriptedMessageBoxes boxes;
    test::ListedScreens screens{*state};
    // The saver is declared last because members are built in declaration order, and it keeps
    // references to state, boxes and screens.
    TalkSaver saver{*state, boxes, screens};
};

// Both old files are filled with 9s of other sizes. The new talk must reread, and must be exactly
// talkfile::kFileSize long, so nothing of the old 100 bytes remains. This ReadTalkFile returns
// nullopt on success.
TEST_F(TalkSaverTest, SavingWritesTheTalkAndReplacesBothFilesOfThatName) {
    TempFolder::write(folder.file("hello.mbl"), Bytes(100, 9));
    TempFolder::write(folder.file("hello.mbs"), Bytes(10'000, 9));

    saver.click(folder.path(), "hello");

    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(screens.changes, std::vector<Screen>{Screen::MainMenu});
    EXPECT_EQ(TempFolder::read(folder.file("hello.mbs")), sound);
    auto reread = std::make_unique<AppState>();
    ASSERT_EQ(ReadTalkFile(*reread, folder.file("hello.mbl")), std::nullopt);
    EXPECT_EQ(reread->TalkTrack(TrackRow::Frame, 1), SmallValue(2));
    EXPECT_EQ(reread->PictureStore(1, 2, 3, 4), 0x00445566);
    EXPECT_EQ(std::filesystem::file_size(folder.file("hello.mbl")), talkfile::kFileSize);
}

// Dots inside or at the end and non-ASCII letters are allowed. Empty names, "." and "..", a
// leading dot, a slash, an embedded NUL and control characters (tab, newline, DEL) are refused.
TEST_F(TalkSaverTest, NamesThatNoFileInTheFolderCanCarryAreRefused) {
    struct Case {
        std::string name;
        bool valid;
    };
    const Case cases[] = {
        {"hello", true},      {"Write Name Here! No full stops!", true},
        {"a.b", true},        {"ends with a stop.", true},
        {"Grüße", true},      {"", false},
        {".", false},         {"..", false},
        {".hidden", false},   {"a/b", false},
        {"../escape", false}, {std::string("nul\0inside", 10), false},
        {"tab\there", false}, {"line\nbreak", false},
        {"del\x7f", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("name \"" + c.name + "\"");
        // A fresh folder for each case lets names() prove that a refused name wrote nothing at
        // all.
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
            EXPECT_EQ(boxes.shown.size(), 1u);
            EXPECT_TRUE(screens.changes.empty());
            EXPECT_TRUE(target.names().empty());
            // Checks the folder above the target, where "../escape" would have landed.
            EXPECT_FALSE(exists(target.path() + "/../escape.mbl"));
        }
    }
}

// Makes writes beyond `bytes` fail as a full disk does, for as long as it lives.
class FileSizeLimit {
public:
    // SIGXFSZ is ignored so a write past RLIMIT_FSIZE fails with an error instead of killing the
    // test process.
    explicit FileSizeLimit(rlim_t bytes) {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limit = previous_;
        // Only the soft limit changes; the hard limit stays, so the destructor can raise the soft
        // limit back.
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

// 252 'n's plus ".mbl" make 256 bytes, past the usual 255-byte file-name limit. In the disk-full
// case, overwriting kept.mbl must leave its old bytes whole. namesBefore is taken once, so any
// leftover file from a failed save shows up.
TEST_F(TalkSaverTest, ATalkFileThatCannotBeWrittenIsReportedAndTheScreenStays) {
    TempFolder::write(folder.file("plain.txt"), Bytes(3, 1));
    auto earlier = std::make_unique<AppState>();
    earlier->TalkTrack.length() = 77;
    ASSERT_EQ(WriteTalkFile(*earlier, folder.file("kept.mbl")), std::nullopt);
    const Bytes keptBefore = TempFolder::read(folder.file("kept.mbl"));
    const std::vector<std::string> namesBefore = folder.names();

    struct Case {
        const char* what;
        std::string folder;
        std::string name;
        bool diskFull;
    };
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
            // The limit lives only in this block, so it is lifted before the folder is read back.
            std::optional<FileSizeLimit> limit;
            if (c.diskFull) {
                limit.emplace(1 << 20);
            }
            saver.click(c.folder, c.name);
        }
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_NE(boxes.shown[0].text.find("could not be saved"), std::string::npos)
            << boxes.shown[0].text;
        EXPECT_TRUE(screens.changes.empty());
        EXPECT_EQ(state->ScreenMode, Screen::SaveTalk);
        EXPECT_EQ(folder.names(), namesBefore);
        EXPECT_EQ(TempFolder::read(folder.file("kept.mbl")), keptBefore);
    }
    EXPECT_EQ(state->TalkTrack.length(), SmallValue(2));  // the recording is still there to save
}

// The sound path names a file that was never written. The old hello.mbs must stay as it was, while
// hello.mbl is written in full and the screen still moves on.
TEST_F(TalkSaverTest, ASoundThatCannotBeCopiedLeavesACompleteTalkAndIsReported) {
    const Bytes oldCompanion(50, 3);
    TempFolder::write(folder.file("hello.mbs"), oldCompanion);
    state->SoundPath = sounds.file("gone.wav");

    saver.click(folder.path(), "hello");

    ASSERT_EQ(boxes.shown.size(), 1u);
    // rfind from position 0 returning 0 means the message begins with this sentence.
    EXPECT_EQ(boxes.shown[0].text.rfind("The talk was saved without its sound.", 0), 0u)
        << boxes.shown[0].text;
    EXPECT_EQ(screens.changes, std::vector<Screen>{Screen::MainMenu});
    EXPECT_EQ(std::filesystem::file_size(folder.file("hello.mbl")), talkfile::kFileSize);
    EXPECT_EQ(TempFolder::read(folder.file("hello.mbs")), oldCompanion);
}

}  // namespace
}  // namespace mumblo
