/*
 * Checks CopyFileReplacing against a fresh temporary folder. In the first table, each case writes
 * a source and, if given, an earlier destination, copies, and expects the destination to equal the
 * source byte for byte, the source to be unchanged and no hidden file to remain. In the second
 * table, each copy must fail with a path ending in the file it concerns, while every fixture keeps
 * its contents. Files are read and written in binary mode so zero bytes and line ends pass
 * unchanged.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/FileCopy.h"
#include "tests/support/Succeeded.h"

namespace mumblo {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The unnamed stream closes at the end of the statement, so the bytes are on disk and any older
// contents are truncated before the copy reads or replaces the file.
void Write(const fs::path& path, const std::string& contents) {
    std::ofstream(path, std::ios::binary) << contents;
}

// Files whose names start with "." besides the ones a test made: a leftover temporary copy.
int HiddenFiles(const fs::path& folder) {
    // Only the top folder is scanned, because the tests put all their files there.
    int count = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        count += entry.path().filename().string().starts_with(".") ? 1 : 0;
    }
    return count;
}

std::string Pattern(std::size_t size) {
    std::string data(size, '\0');
    // Gives bytes that change along the data, so a dropped, repeated or shifted block differs. For
    // example, i = 1 gives 7919 >> 3 = 989, stored as the byte 221.
    for (std::size_t i = 0; i < size; ++i) {
        data[i] = static_cast<char>((i * 7919) >> 3);
    }
    return data;
}

class FileCopyTest : public ::testing::Test {
protected:
    // An ASSERT in SetUp ends the test before any case runs if the temporary folder could not be
    // made.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    fs::path path(const std::string& name) const {
        return dir.filePath(QString::fromStdString(name)).toStdString();
    }
    QTemporaryDir dir;
};

TEST_F(FileCopyTest, DestinationBecomesAnExactCopy) {
    const struct {
        const char* name;
        std::string source;
        std::optional<std::string> existing;  // what the destination held before, if anything
    } cases[] = {
        {"new destination", Pattern(1000), std::nullopt},
        {"replaces a longer file", "short", Pattern(100000)},
        {"replaces a shorter file", Pattern(3 * 1024 * 1024 + 5), "x"},
        {"empty source", "", "old contents"},
        {"binary zeros and line ends", std::string("\0\r\n\0\n", 5), std::nullopt},
    };
    // The 3 MiB + 5 source is far larger than the other cases and not a multiple of 1024. "short"
    // over 100000 bytes checks that the old tail is truncated rather than kept.
    for (const auto& c : cases) {
        const fs::path from = path("from.wav");
        const fs::path to = path("to.mbs");
        fs::remove(to);
        Write(from, c.source);
        if (c.existing) {
            Write(to, *c.existing);
        }
        EXPECT_TRUE(test::Succeeded(CopyFileReplacing(from.string(), to.string()))) << c.name;
        EXPECT_EQ(ReadAll(to), c.source) << c.name;
        // The source must be unchanged, because the copy only reads it.
        EXPECT_EQ(ReadAll(from), c.source) << c.name;
        // A dot-named leftover would mean a temporary copy was not removed or renamed away.
        EXPECT_EQ(HiddenFiles(dir.path().toStdString()), 0) << c.name;
    }
}

TEST_F(FileCopyTest, FailureNamesTheFileAndLeavesTheDestinationAsItWas) {
    Write(path("source.wav"), "sound");
    Write(path("existing.mbs"), "keep me");
    Write(path("plain-file"), "not a folder");
    fs::create_directory(path("folder.mbs"));
    fs::create_directory(path("folder-source"));
    const struct {
        const char* name;
        fs::path from;
        fs::path to;
        std::string named;  // the file the message must name
    } cases[] = {
        {"source missing", path("gone.wav"), path("existing.mbs"), "gone.wav"},
        {"source is a folder", path("folder-source"), path("existing.mbs"), "folder-source"},
        {"destination folder missing", path("source.wav"), path("no-such-folder/a.mbs"),
         "no-such-folder/a.mbs"},
        {"destination parent is a file", path("source.wav"), path("plain-file/a.mbs"),
         "plain-file/a.mbs"},
        {"destination is a folder", path("source.wav"), path("folder.mbs"), "folder.mbs"},
    };
    // All cases share one folder, so each case checks every fixture, not only the ones it touches.
    for (const auto& c : cases) {
        const Result<> copied = CopyFileReplacing(c.from.string(), c.to.string());
        ASSERT_FALSE(copied.ok()) << c.name;
        // Checking only the end keeps the check independent of where the temporary folder was
        // made.
        EXPECT_TRUE(copied.path().ends_with(c.named)) << c.name << ": " << copied.path();
        EXPECT_EQ(ReadAll(path("existing.mbs")), "keep me") << c.name;
        EXPECT_EQ(ReadAll(path("plain-file")), "not a folder") << c.name;
        EXPECT_TRUE(fs::is_directory(path("folder.mbs"))) << c.name;
        // folder.mbs must still be an empty folder: the failed copy neither replaced it nor wrote
        // into it.
        EXPECT_TRUE(fs::is_empty(path("folder.mbs"))) << c.name;
        // A failed copy must not create the missing parent folder.
        EXPECT_FALSE(fs::exists(path("no-such-folder"))) << c.name;
        EXPECT_EQ(HiddenFiles(dir.path().toStdString()), 0) << c.name;
    }
}

}  // namespace
}  // namespace mumblo
