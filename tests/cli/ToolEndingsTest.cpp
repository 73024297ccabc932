// How mumblo-talk ends when it is stopped or its reader goes away, and how its progress bar looks
// on a terminal: the real tool, run through pipes and a pseudo-terminal.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "talk/TalkFile.h"
#include "tests/support/Succeeded.h"
#include "tests/support/TalkBuilder.h"
#include "tests/support/TempFolder.h"

namespace mumblo {
namespace {

using test::TempFolder;

// A minute-long talk in `folder` (talk.mbl, no sound): long enough that an export is still under
// way when its first progress line is read.
std::string LongTalk(const TempFolder& folder) {
    auto talk = test::MakeTalk({{600, 1, 1}, {600, 2, 2}}, 2);
    const std::string path = folder.file("talk.mbl");
    EXPECT_TRUE(test::Succeeded(WriteTalkFile(*talk, path)));
    return path;
}

std::vector<char*> Argv(std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    return argv;
}

// Reads from `fd` up to and including the first line end; false at its end without one.
bool ReadLine(int fd) {
    char byte = 0;
    while (::read(fd, &byte, 1) == 1) {
        if (byte == '\n') {
            return true;
        }
    }
    return false;
}

// The status the tool exited with, or 128 + the signal that ended it.
int Ending(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Each ending of an export under way, once its first progress line is out: a signal, or the
// reader of its standard output closing it (the tool then meets a broken pipe). The tool removes
// what it was writing, says so in one line and exits with status 1.
TEST(ToolEndings, AnExportStoppedAnyWayLeavesNothingBehind) {
    const int kClosedReader = 0;
    const struct {
        const char* name;
        int signal;  // kClosedReader: the reader goes away
        const char* out;
    } cases[] = {
        {"a closed reader, video", kClosedReader, "out.mp4"},
        {"a closed reader, GIF", kClosedReader, "out.gif"},
        {"a closed reader, frames", kClosedReader, "frames/"},
        {"SIGHUP", SIGHUP, "out.mp4"},
        {"SIGQUIT", SIGQUIT, "out.gif"},
        {"SIGINT", SIGINT, "frames/"},
        {"SIGTERM", SIGTERM, "out.mp4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        std::vector<std::string> args = {
            MUMBLO_TALK_TOOL, "export", LongTalk(folder), folder.file(c.out), "--progress=json",
            "--scale",        "4"};
        const std::vector<std::string> before = folder.names();
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        char errName[] = "/tmp/mumblo-endings-err-XXXXXX";
        const int err = ::mkstemp(errName);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(out[1], 1);
            ::dup2(err, 2);
            ::close(out[0]);
            ::execv(args[0].c_str(), Argv(args).data());
            ::_exit(127);
        }
        ::close(out[1]);
        ASSERT_TRUE(ReadLine(out[0]));
        if (c.signal == kClosedReader) {
            ::close(out[0]);
        } else {
            ::kill(pid, c.signal);
        }
        EXPECT_EQ(Ending(pid), 1);
        if (c.signal != kClosedReader) {
            ::close(out[0]);
        }
        std::string said(4096, '\0');
        said.resize(static_cast<std::size_t>(
            std::max<ssize_t>(::pread(err, said.data(), said.size(), 0), 0)));
        ::close(err);
        ::unlink(errName);
        // A warning of the video's missing sound may come first; then the one line of the end.
        const std::size_t last = said.rfind('\n', said.size() - 2);
        const std::string ending = said.substr(last == std::string::npos ? 0 : last + 1);
        EXPECT_TRUE(ending.starts_with("mumblo-talk: ")) << said;
        EXPECT_TRUE(ending.ends_with("; nothing was written\n")) << said;
        EXPECT_EQ(said.find("mumblo-talk: warning: "),
                  last == std::string::npos ? std::string::npos : 0u)
            << said;
        EXPECT_EQ(folder.names(), before);
    }
}

// Under a file-size limit smaller than its output, an export is not killed by the limit's signal:
// its write fails, it says so in one line and removes what it was writing.
TEST(ToolEndings, AFileSizeLimitGivesAMessageAndLeavesNothingBehind) {
    for (const char* out : {"out.mp4", "out.gif", "frames/"}) {
        SCOPED_TRACE(out);
        TempFolder folder;
        std::vector<std::string> args = {MUMBLO_TALK_TOOL, "export", LongTalk(folder),
                                         folder.file(out), "--progress=none"};
        const std::vector<std::string> before = folder.names();
        char errName[] = "/tmp/mumblo-endings-err-XXXXXX";
        const int err = ::mkstemp(errName);
        const pid_t pid = ::fork();
        if (pid == 0) {
            const struct rlimit limit { 1024, 1024 };
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::dup2(err, 2);
            ::execv(args[0].c_str(), Argv(args).data());
            ::_exit(127);
        }
        EXPECT_EQ(Ending(pid), 1);
        std::string said(4096, '\0');
        said.resize(static_cast<std::size_t>(
            std::max<ssize_t>(::pread(err, said.data(), said.size(), 0), 0)));
        ::close(err);
        ::unlink(errName);
        EXPECT_NE(said.find("file too large"), std::string::npos) << said;
        EXPECT_EQ(folder.names(), before);
    }
}

// Everything the tool wrote on a terminal of `columns` columns, and how it ended.
struct TerminalRun {
    std::string screen;
    int status = -1;
};

TerminalRun OnTerminal(int columns, std::vector<std::string> args) {
    struct winsize size {};
    size.ws_row = 24;
    size.ws_col = static_cast<unsigned short>(columns);
    int terminal = -1;
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, &size);
    if (pid == 0) {
        ::unsetenv("COLUMNS");
        ::execv(args[0].c_str(), Argv(args).data());
        ::_exit(127);
    }
    TerminalRun run;
    char buffer[4096];
    ssize_t got = 0;
    // Ends with EIO once the tool has gone and the terminal has no more to give.
    while ((got = ::read(terminal, buffer, sizeof buffer)) > 0) {
        run.screen.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(terminal);
    run.status = Ending(pid);
    return run;
}

TEST(ToolEndings, TheProgressBarFitsTheTerminalAndLeavesOneLine) {
    TempFolder folder;
    const std::string talk = LongTalk(folder);
    for (const int columns : {40, 120}) {
        SCOPED_TRACE(columns);
        const std::string gif = folder.file("out" + std::to_string(columns) + ".gif");
        const TerminalRun run = OnTerminal(columns, {MUMBLO_TALK_TOOL, "export", talk, gif});
        ASSERT_EQ(run.status, 0) << run.screen;
        // Each drawing of the bar starts at the line's start and clears the rest of it; none
        // reaches the last column, where the terminal would wrap. The pieces between carriage
        // returns and line ends are the drawings and the lines.
        const std::string clear = "\x1b[K";
        std::vector<std::string> drawings;
        std::size_t from = 0;
        while (from < run.screen.size()) {
            const std::size_t end =
                std::min(run.screen.find_first_of("\r\n", from), run.screen.size());
            std::string drawing = run.screen.substr(from, end - from);
            if (drawing.ends_with(clear)) {
                drawing.resize(drawing.size() - clear.size());
            }
            if (!drawing.empty()) {
                drawings.push_back(drawing);
            }
            from = end + 1;
        }
        ASSERT_GE(drawings.size(), 2u) << run.screen;
        for (const std::string& drawing : drawings) {
            if (drawing.starts_with("[")) {
                EXPECT_LT(drawing.size(), static_cast<std::size_t>(columns)) << drawing;
            }
        }
        EXPECT_TRUE(drawings.front().starts_with("[")) << drawings.front();
        // The last lines: the finished bar and the summary.
        const std::string ending = drawings.back();
        EXPECT_TRUE(ending.starts_with(gif + ": 1200 frames, 60.0 s, ")) << ending;
        const std::string finished = drawings[drawings.size() - 2];
        EXPECT_NE(finished.find("100%  1200/1200 ticks"), std::string::npos) << finished;
        EXPECT_EQ(std::count(run.screen.begin(), run.screen.end(), '\n'), 2) << run.screen;
    }
}

}  // namespace
}  // namespace mumblo
