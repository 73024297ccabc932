/*
 * Checks PendingOutput, which stages an export under a temporary path, as a file or a folder
 * depending on Form, and on commit gives it the final name. The helper `written` creates one and
 * fills its temporary. The tests then commit it, drop it or run a clean-up, and compare a sorted
 * recursive listing of the temporary folder, so any leftover temporary shows up as an unexpected
 * name. Further cases check which existing entries create or commit refuse to replace, and that
 * the refused entries keep their contents. The last test checks that RemoveStaleTemporaries
 * deletes an abandoned temporary while outputs still under way can commit.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileReplacement.h"
#include "platform/PendingOutput.h"
#include "platform/RegularFile.h"
#include "tests/support/Succeeded.h"

namespace mumblo {
namespace {

namespace fs = std::filesystem;
using Form = PendingOutput::Form;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The names in `folder`, sorted; a folder's as "name/" followed by its own names.
std::vector<std::string> Listing(const fs::path& folder) {
    // Names are relative, so the listing does not depend on where the temporary folder was made.
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        names.push_back(fs::relative(entry.path(), folder).string() +
                        (entry.is_directory() ? "/" : ""));
    }
    // Sorting is needed because directory iteration order is unspecified.
    std::sort(names.begin(), names.end());
    return names;
}

class PendingOutputTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    std::string path(const std::string& name) const {
        return dir.filePath(QString::fromStdString(name)).toStdString();
    }
    // A pending output at `name`, written: "movie" into a file, two frames into a folder.
    PendingOutput written(const std::string& name, Form form) {
        Result<PendingOutput> output = PendingOutput::create(path(name), form);
        // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in
        // functions that return void.
        EXPECT_TRUE(test::Succeeded(output));
        // The path is read before the value is moved out at the end.
        const std::string& temporary = output.value().temporaryPath();
        if (form == Form::File) {
            std::ofstream(temporary, std::ios::binary) << "movie";
        } else {
            // In Folder form the temporary is itself a folder, and frames are written inside it.
            EXPECT_TRUE(test::Succeeded(WriteNewFile(temporary + "/tick-0001.png", "one")));
            EXPECT_TRUE(test::Succeeded(WriteNewFile(temporary + "/tick-0002.png", "two")));
        }
        return std::move(output.value());
    }
    QTemporaryDir dir;
};

TEST_F(PendingOutputTest, ACommittedOutputTakesItsNameAndNothingElseStays) {
    const struct {
        const char* name;
        Form form;
        std::optional<std::string> before;  // a file of that name, "/" for an empty folder
        std::vector<std::string> after;
    } cases[] = {
        {"a new file", Form::File, std::nullopt, {"out"}},
        {"a file over a file", Form::File, "an older movie", {"out"}},
        {"a new folder",
         Form::Folder,
         std::nullopt,
         {"out/", "out/tick-0001.png", "out/tick-0002.png"}},
        {"a folder over an empty one",
         Form::Folder,
         "/",
         {"out/", "out/tick-0001.png", "out/tick-0002.png"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case uses the name "out", so whatever the previous case committed is removed
        // first.
        fs::remove_all(path("out"));
        if (c.before == "/") {
            fs::create_directory(path("out"));
        } else if (c.before) {
            std::ofstream(path("out")) << *c.before;
        }
        PendingOutput output = written("out", c.form);
        ASSERT_TRUE(test::Succeeded(output.commit()));
        // The listing must hold only the committed name, with no temporary or displaced older
        // entry left beside it.
        EXPECT_EQ(Listing(dir.path().toStdString()), c.after);
        if (c.form == Form::File) {
            EXPECT_EQ(ReadAll(path("out")), "movie");
        } else {
            EXPECT_EQ(ReadAll(path("out/tick-0002.png")), "two");
        }
    }
}

TEST_F(PendingOutputTest, ADroppedOutputLeavesNothing) {
    for (const Form form : {Form::File, Form::Folder}) {
        { PendingOutput output = written("out", form); }
        // The listing must be empty after each form, which also gives the second form a clean
        // folder.
        EXPECT_TRUE(Listing(dir.path().toStdString()).empty());
    }
}

TEST_F(PendingOutputTest, WhatTheOutputMayNotReplaceIsRefusedAndKept) {
    // The fixtures are a folder with a file in it, an empty folder, a plain file and a FIFO; each
    // is a target that one form may not replace.
    fs::create_directory(path("full"));
    std::ofstream(path("full/mine.txt")) << "keep";
    fs::create_directory(path("empty"));
    std::ofstream(path("file")) << "keep";
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
    const struct {
        const char* name;
        std::string target;
        Form form;
    } cases[] = {
        {"a file over a folder", "empty", Form::File},
        {"a folder over a folder that is not empty", "full", Form::Folder},
        {"a folder over a file", "file", Form::Folder},
        {"a file over a pipe", "pipe", Form::File},
    };
    // Taken once and compared after each refusal, so a refused create may leave nothing behind,
    // not even a temporary.
    const std::vector<std::string> before = Listing(dir.path().toStdString());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<PendingOutput> refused = PendingOutput::create(path(c.target), c.form);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.kind(), ErrorKind::NotRegularFile);
        EXPECT_EQ(refused.path(), path(c.target));
        EXPECT_EQ(Listing(dir.path().toStdString()), before);
    }

    // Filled while the output was made: refused when it is to take the name, and still pending.
    fs::create_directory(path("frames"));
    PendingOutput output = written("frames", Form::Folder);
    std::ofstream(path("frames/mine.txt")) << "keep";
    const Result<> committed = output.commit();
    ASSERT_FALSE(committed.ok());
    EXPECT_EQ(committed.kind(), ErrorKind::NotRegularFile);
    EXPECT_EQ(committed.path(), path("frames"));
    EXPECT_EQ(ReadAll(path("frames/mine.txt")), "keep");
    { PendingOutput dropped = std::move(output); }
    std::vector<std::string> after = before;
    after.insert(after.end(), {"frames/", "frames/mine.txt"});
    std::sort(after.begin(), after.end());
    EXPECT_EQ(Listing(dir.path().toStdString()), after);
}

TEST_F(PendingOutputTest, AnUnwritableFolderIsRefusedAtOnceWithTheReasonAsAClause) {
    // The parent folder "none" does not exist, so create fails at once rather than at commit.
    const Result<PendingOutput> refused = PendingOutput::create(path("none/out.gif"), Form::File);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.kind(), ErrorKind::NotFound);
    EXPECT_EQ(refused.path(), path("none/out.gif"));
    // The reason is in lower case, ready to follow other words in a sentence.
    EXPECT_EQ(refused.error(), "no such file or directory");
}

TEST_F(PendingOutputTest, ACleanUpRemovesLeftoversButNotOutputsUnderWay) {
    // A killed export's folder of frames, in the form every temporary has now.
    fs::create_directory(path(".mumblo-save-0123456789abcdef"));
    std::ofstream(path(".mumblo-save-0123456789abcdef/tick-0001.png")) << "left";
    PendingOutput file = written("out.mp4", Form::File);
    PendingOutput frames = written("frames", Form::Folder);

    // The live outputs' temporaries must survive: both commits below succeed and produce their
    // contents.
    RemoveStaleTemporaries(dir.path().toStdString());

    EXPECT_FALSE(fs::exists(path(".mumblo-save-0123456789abcdef")));
    ASSERT_TRUE(test::Succeeded(file.commit()));
    ASSERT_TRUE(test::Succeeded(frames.commit()));
    EXPECT_EQ(Listing(dir.path().toStdString()),
              (std::vector<std::string>{"frames/", "frames/tick-0001.png", "frames/tick-0002.png",
                                        "out.mp4"}));
}

}  // namespace
}  // namespace mumblo
