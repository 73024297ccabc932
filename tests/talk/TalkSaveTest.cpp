#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/AppState.h"
#include "platform/ChangeJournal.h"
#include "talk/TalkFile.h"
#include "talk/TalkSave.h"
#include "tests/support/Succeeded.h"
#include "tests/support/TempFolder.h"

namespace mumblo {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::TempFolder;

// A folder holding an older pair "hello", and a new talk with its own sound to save over it.
class PairFolder {
public:
    PairFolder() {
        TempFolder::write(folder.file("hello.mbl"), oldTalk);
        TempFolder::write(folder.file("hello.mbs"), oldSound);
        TempFolder::write(sounds.file("new.wav"), newSound);
        talk->TalkTrack.length() = 3;
        talk->SetCount = 1;
        talk->SoundPath = sounds.file("new.wav");
    }

    // What the folder holds as "hello": "old", "new" or "mixed".
    std::string pair() const {
        const Bytes talkBytes = TempFolder::read(folder.file("hello.mbl"));
        const Bytes soundBytes = TempFolder::read(folder.file("hello.mbs"));
        if (talkBytes == oldTalk && soundBytes == oldSound) {
            return "old";
        }
        auto reread = std::make_unique<AppState>();
        if (ReadTalkFile(*reread, folder.file("hello.mbl")).ok() &&
            reread->TalkTrack.length() == 3 && soundBytes == newSound) {
            return "new";
        }
        return "mixed";
    }

    std::vector<std::string> names() const {
        std::vector<std::string> all = folder.names();
        std::sort(all.begin(), all.end());
        return all;
    }

    const Bytes oldTalk = Bytes(64, 7);
    const Bytes oldSound = Bytes(32, 5);
    const Bytes newSound = {'R', 'I', 'F', 'F', 9, 9, 9};
    TempFolder folder;
    TempFolder sounds;
    std::unique_ptr<AppState> talk = std::make_unique<AppState>();
};

// The save killed at each step of its change: once the folder is settled (by a reader, as a Play
// does), it holds the old pair or the new one, whole, and nothing else.
TEST(TalkSave, KilledAtAnyStepTheFolderHoldsTheOldPairOrTheNewOne) {
    struct Case {
        ChangeStep step;
        int occurrence;  // the how-manieth time the step is reached
        const char* pair;
    };
    const Case cases[] = {
        {ChangeStep::Staged, 1, "old"},  {ChangeStep::Journalled, 1, "new"},
        {ChangeStep::Placed, 1, "new"},  {ChangeStep::Placed, 2, "new"},
        {ChangeStep::Settled, 1, "new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.step)) + "/" + std::to_string(c.occurrence));
        PairFolder f;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int seen = 0;
            Result<std::unique_ptr<TalkSave>> save =
                TalkSave::prepare(*f.talk, f.folder.path(), "hello");
            if (!save.ok()) {
                ::_exit(2);
            }
            [[maybe_unused]] const Result<> placed = save.value()->place([&](ChangeStep step) {
                if (step == c.step && ++seen == c.occurrence) {
                    ::_exit(0);  // as a kill would: no clean-up of any kind
                }
            });
            ::_exit(3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

        SettleTalkFolder(f.folder.file("hello.mbl"));
        EXPECT_EQ(f.pair(), c.pair);
        // The next save clears what the killed one left, and saves as usual.
        Result<std::unique_ptr<TalkSave>> next =
            TalkSave::prepare(*f.talk, f.folder.path(), "hello");
        ASSERT_TRUE(test::Succeeded(next));
        EXPECT_EQ(f.names(), (std::vector<std::string>{"hello.mbl", "hello.mbs"}));
        ASSERT_TRUE(test::Succeeded(next.value()->place()));
        EXPECT_EQ(f.pair(), "new");
        EXPECT_EQ(f.names(), (std::vector<std::string>{"hello.mbl", "hello.mbs"}));
    }
}

// A command's edit of a talk and a save of a new pair into the same folder at once: the edit holds
// the folder from its read to its write, so the save comes after it, never in between (which would
// leave the edited old talk beside the new sound).
TEST(TalkSave, AnEditAndASaveAtOnceLeaveOneWholePair) {
    PairFolder f;
    auto old = std::make_unique<AppState>();
    old->TalkTrack.length() = 7;
    ASSERT_TRUE(test::Succeeded(WriteTalkFile(*old, f.folder.file("hello.mbl"))));
    int read[2];
    ASSERT_EQ(::pipe(read), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const Result<> edited = EditTalkFile(f.folder.file("hello.mbl"), [&](Talk& talk) {
            [[maybe_unused]] const ssize_t told = ::write(read[1], "r", 1);
            ::usleep(300'000);  // the save starts meanwhile
            talk.TalkTrack.length() =
                static_cast<std::int16_t>(talk.TalkTrack.length().toInt() + 1);
            return Result<>();
        });
        ::_exit(edited.ok() ? 0 : 1);
    }
    char c = 0;
    ASSERT_EQ(::read(read[0], &c, 1), 1);
    Result<std::unique_ptr<TalkSave>> save = TalkSave::prepare(*f.talk, f.folder.path(), "hello");
    ASSERT_TRUE(test::Succeeded(save));
    ASSERT_TRUE(test::Succeeded(save.value()->place()));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::close(read[0]);
    ::close(read[1]);
    EXPECT_EQ(f.pair(), "new");
}

// Journals that are no whole journal of ours do nothing but go; none reaches outside its folder.
TEST(TalkSave, JournalsCutShortOrNamingOtherFoldersChangeNothing) {
    using namespace std::string_literals;
    const std::string hidden = ".mumblo-save-0123456789abcdef";
    const std::string cases[] = {
        "mumblo-journal-1\0replace\0"s + hidden + "\0hello.mbl\0"s,  // no end: cut short
        "mumblo-journal-1\0replace\0"s + hidden + "\0../hello.mbl\0end\0"s,
        "mumblo-journal-1\0replace\0../x\0hello.mbl\0end\0"s,
        "mumblo-journal-1\0remove\0/etc/passwd\0end\0"s,
        "another-journal\0remove\0hello.mbs\0end\0"s,
    };
    for (const std::string& journal : cases) {
        SCOPED_TRACE(journal);
        PairFolder f;
        TempFolder::write(f.folder.file(hidden), Bytes(10, 1));
        const std::string name = ".mumblo-journal-00000000000000aa";
        TempFolder::write(f.folder.file(name), Bytes(journal.begin(), journal.end()));
        ASSERT_TRUE(test::Succeeded(SettleChanges(f.folder.path())));
        EXPECT_EQ(f.pair(), "old");
        EXPECT_FALSE(std::filesystem::exists(f.folder.file(name)));
        EXPECT_TRUE(std::filesystem::exists(f.folder.file(hidden)));  // left to the stale clean-up
    }
}

}  // namespace
}  // namespace mumblo
