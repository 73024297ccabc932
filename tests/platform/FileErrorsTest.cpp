/*
 * Checks that failures of the platform's file steps (reading, writing through FileReplacement,
 * removing, opening and decoding waves, loading pictures) come back as a Failure with an
 * ErrorKind, the path concerned and a message. SetUp makes a text file, a FIFO and a folder in a
 * temporary folder. Each case of the table runs one step against one of these, or against a
 * missing name, and compares the three fields. Two further tests force a permission failure and a
 * file-size failure by changing a folder's mode or RLIMIT_FSIZE. Both restore the setting before
 * any assertion can end the test.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <csignal>
#include <fstream>
#include <functional>
#include <string>

#include "platform/FileReplacement.h"
#include "platform/MonoWave.h"
#include "platform/PictureLoader.h"
#include "platform/RegularFile.h"
#include "platform/WaveStream.h"
#include "tests/support/Succeeded.h"

namespace mumblo {
namespace {

// The failure of a step, or nothing when it worked.
template <class T>
std::optional<Failure> FailureOf(const Result<T>& result) {
    // why() is called only on a failed result.
    return result.ok() ? std::nullopt : std::optional<Failure>(result.why());
}

// Writes `size` bytes into a new file at `path` through the platform's writer.
Result<> Replace(const std::string& path, std::size_t size) {
    // The steps run in order (create, writeAt at offset 0, place), and each runs only if the one
    // before worked, so the result is the earliest failure.
    FileReplacement file(path);
    Result<> step = file.create();
    if (step.ok()) {
        // The temporary string lives until the end of the full expression, so its data() stays
        // valid for the whole writeAt call.
        step = file.writeAt(std::string(size, 'x').data(), size, 0);
    }
    return step.ok() ? file.place() : step;
}

class FileErrorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // A file that is neither a wave nor a picture; it gives the Damaged cases.
        std::ofstream(file("text")) << "not a wave, not a picture";
        ASSERT_EQ(::mkfifo(file("fifo").c_str(), 0600), 0);
        ASSERT_EQ(::mkdir(file("folder").c_str(), 0700), 0);
    }
    std::string file(const std::string& name) const {
        return dir.filePath(QString::fromStdString(name)).toStdString();
    }
    QTemporaryDir dir;
};

// The system's error numbers reach the other folders as kinds, each with the path it concerns and
// the message users have always read.
TEST_F(FileErrorsTest, SystemErrorsBecomeKindsWithThePathTheyConcern) {
    // underFile has a regular file as its parent, so the system reports "Not a directory"; the
    // table expects this to count as NotFound.
    const std::string missing = file("missing");
    const std::string text = file("text");
    const std::string fifo = file("fifo");
    const std::string folder = file("folder");
    const std::string underFile = file("text/inside");
    const auto read = [](const std::string& path) {
        return FailureOf(RegularFile::openForReading(path));
    };
    const auto wave = [](const std::string& path) {
        return FailureOf(WaveStream::open(path, {8000, 1, SampleType::Float32}));
    };
    const auto picture = [](const std::string& path) {
        return FailureOf(LoadPicture(path, 0xFFFFFFFF));
    };
    const struct {
        const char* name;
        std::function<std::optional<Failure>()> step;
        ErrorKind kind;
        std::string path;
        // When message is checked, it must match exactly, including any wrapping sentence, such as
        // the decoded-wave case that names the file by its base name.
        std::string message;  // empty: not checked (a sentence naming the file)
    } cases[] = {
        {"a missing file", [&] { return read(missing); }, ErrorKind::NotFound, missing,
         "No such file or directory"},
        {"a name under a file", [&] { return read(underFile); }, ErrorKind::NotFound, underFile,
         "Not a directory"},
        {"a folder", [&] { return read(folder); }, ErrorKind::NotRegularFile, folder,
         kNotRegularReason},
        {"a FIFO", [&] { return read(fifo); }, ErrorKind::NotRegularFile, fifo, kNotRegularReason},
        {"a missing file removed", [&] { return FailureOf(RemoveFile(missing)); },
         ErrorKind::NotFound, missing, "No such file or directory"},
        {"a file written over a folder", [&] { return FailureOf(Replace(folder, 10)); },
         ErrorKind::NotRegularFile, folder, kNotRegularReason},
        {"a file written into a missing folder",
         [&] { return FailureOf(Replace(file("missing/out"), 10)); }, ErrorKind::NotFound,
         file("missing/out"), "No such file or directory"},
        {"a missing wave", [&] { return wave(missing); }, ErrorKind::NotFound, missing,
         "the file cannot be opened: No such file or directory"},
        {"a FIFO as a wave", [&] { return wave(fifo); }, ErrorKind::NotRegularFile, fifo,
         "not a regular file"},
        {"text as a wave", [&] { return wave(text); }, ErrorKind::Damaged, text, "not a wave file"},
        {"a missing wave decoded",
         [&] {
             return FailureOf(DecodeMonoWave(
                 missing, [](int) {}, [](auto) { return true; }));
         },
         ErrorKind::NotFound, missing,
         "The sound \"missing\" cannot be read: the file cannot be opened: No such file or "
         "directory."},
        {"a missing picture", [&] { return picture(missing); }, ErrorKind::NotFound, missing, ""},
        {"a folder as a picture", [&] { return picture(folder); }, ErrorKind::NotRegularFile,
         folder, ""},
        {"a FIFO as a picture", [&] { return picture(fifo); }, ErrorKind::NotRegularFile, fifo, ""},
        {"text as a picture", [&] { return picture(text); }, ErrorKind::Damaged, text, ""},
    };
    // SCOPED_TRACE labels failures with the case name. The ASSERT in the loop returns from the
    // whole test at the first step that unexpectedly works.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Failure> failure = c.step();
        ASSERT_TRUE(failure.has_value());
        // The message is printed when the kind differs, to show which error actually came back.
        EXPECT_EQ(failure->kind, c.kind) << failure->message;
        EXPECT_EQ(failure->path, c.path);
        if (!c.message.empty()) {
            EXPECT_EQ(failure->message, c.message);
        }
    }
}

TEST_F(FileErrorsTest, AFolderThatRefusesNewFilesIsAPermissionFailure) {
    // Permission bits do not stop an effective uid of 0, so the write would succeed and the check
    // would be meaningless.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root writes into any folder";
    }
    // Mode 0500 keeps read and search permission but removes write permission, so no new entry can
    // be created in the folder.
    ASSERT_EQ(::chmod(file("folder").c_str(), 0500), 0);
    const Result<> written = Replace(file("folder/new"), 10);
    ::chmod(file("folder").c_str(), 0700);
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.kind(), ErrorKind::Permission);
    EXPECT_EQ(written.path(), file("folder/new"));
    EXPECT_EQ(written.error(), "Permission denied");
}

TEST_F(FileErrorsTest, AFileBeyondTheSizeLimitIsTooLarge) {
    // The limit signals the writer before failing the write: the signal is ignored meanwhile.
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // With SIGXFSZ ignored, the write that crosses the limit fails with an error instead of the
    // default action ending the process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // The limit is 4096 bytes and Replace writes 8192, so the single write crosses it.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const Result<> written = Replace(file("large"), 8192);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.kind(), ErrorKind::TooLarge);
    EXPECT_EQ(written.path(), file("large"));
    // "File too large" is the system's text for EFBIG.
    EXPECT_EQ(written.error(), "File too large");
}

}  // namespace
}  // namespace mumblo
