#include "cli/Progress.h"

#include <CLI/CLI.hpp>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "cli/Parsing.h"
#include "platform/RegularFile.h"
#include "platform/Terminal.h"

namespace mumblo::cli {

namespace {

std::atomic<bool> stopRequested{false};

extern "C" void OnStopSignal(int) {
    stopRequested.store(true);
}

constexpr int kFdStderr = 2;
constexpr int kNarrowestBar = 10;
constexpr int kWidestBar = 50;
constexpr int kColumnsWhenUnknown = 80;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

// The terminal's width: asked of the terminal itself, else COLUMNS, else 80.
int Columns() {
    if (const int columns = TerminalColumns(kFdStderr); columns > 0) {
        return columns;
    }
    if (const char* columns = std::getenv("COLUMNS"); columns != nullptr) {
        const int value = std::atoi(columns);
        if (value > 0) {
            return value;
        }
    }
    return kColumnsWhenUnknown;
}

// At most columns - 1 characters (the last column is left free, where some terminals wrap at
// once): the bar between 10 and 50 wide, then the percentage, the ticks and the time left as they
// fit; on a terminal narrower than the least of it, the line is cut.
std::string BarLine(long done, long total, double secondsLeft, int columns) {
    const int room = std::max(columns - 1, 1);
    const long percent = done * 100 / total;
    char text[64];
    std::string parts[3];
    std::snprintf(text, sizeof text, " %3ld%%", percent);
    parts[0] = text;
    // The count padded to the total's width, so that the bar keeps its width as the count grows.
    const int digits = std::snprintf(nullptr, 0, "%ld", total);
    std::snprintf(text, sizeof text, "  %*ld/%ld ticks", digits, done, total);
    parts[1] = text;
    if (secondsLeft >= 0) {
        const long seconds = static_cast<long>(secondsLeft + 0.5);
        std::snprintf(text, sizeof text, "  %ld:%02ld left", seconds / 60, seconds % 60);
        parts[2] = text;
    }
    std::string tail;
    for (const std::string& part : parts) {
        if (static_cast<int>(tail.size() + part.size()) + kNarrowestBar + 2 <= room) {
            tail += part;
        } else {
            break;
        }
    }
    const int width = std::clamp(room - 2 - static_cast<int>(tail.size()), 1, kWidestBar);
    const int filled = static_cast<int>(width * done / total);
    std::string line = "[" + std::string(static_cast<std::size_t>(filled), '#') +
                       std::string(static_cast<std::size_t>(width - filled), '.') + "]" + tail;
    if (static_cast<int>(line.size()) > room) {
        line.resize(static_cast<std::size_t>(room));
    }
    return line;
}

}  // namespace

void AddProgressOption(CLI::App& command, ProgressStyle& style) {
    AddChoice(command, "--progress", style,
              {{"auto", ProgressStyle::Auto},
               {"json", ProgressStyle::Json},
               {"none", ProgressStyle::None}},
              "auto: a bar on stderr when it is a terminal; json: one JSON line a step on stdout; "
              "none");
}

void InstallStopHandlers() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // Calls under way go on (the platform and the libraries below it need not see EINTR); the
    // work looks at the flag itself.
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        sigaction(signal, &action, nullptr);
    }
    std::signal(SIGPIPE, SIG_IGN);
    // Past a file-size limit a write fails (EFBIG) and the command says so, cleaning up, instead of
    // being killed with its temporaries left behind.
    std::signal(SIGXFSZ, SIG_IGN);
}

bool StopRequested() {
    return stopRequested.load();
}

ProgressReporter::ProgressReporter(ProgressStyle style)
    : style_(style), start_(std::chrono::steady_clock::now()) {
    if (style_ == ProgressStyle::Auto && !IsTerminal(kFdStderr)) {
        style_ = ProgressStyle::None;
    }
}

ProgressReporter::~ProgressReporter() {
    clearBar();
}

bool ProgressReporter::writeLine(const std::string& line) {
    if (outputFailure_) {
        return false;
    }
    if (const Result<> written = WriteStandardOutput(line + "\n"); !written.ok()) {
        outputFailure_ = written.why();
        return false;
    }
    return true;
}

bool ProgressReporter::update(long done, long total) {
    if (StopRequested()) {
        return false;
    }
    if (style_ == ProgressStyle::None || total <= 0) {
        return true;
    }
    const auto now = std::chrono::steady_clock::now();
    const long percent = done * 100 / total;
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    // Estimated from the rate so far; unknown until some work is done.
    const double secondsLeft = done > 0 ? elapsed * static_cast<double>(total - done) / done : -1;
    const bool last = done >= total;
    lastDone_ = done;
    lastTotal_ = total;

    if (style_ == ProgressStyle::Json) {
        if (percent == lastPercent_ && !last) {
            return true;
        }
        lastPercent_ = percent;
        char line[160];
        if (secondsLeft < 0) {
            std::snprintf(line, sizeof line,
                          "{\"done\":%ld,\"total\":%ld,\"percent\":%ld,\"secondsLeft\":null}", done,
                          total, percent);
        } else {
            std::snprintf(line, sizeof line,
                          "{\"done\":%ld,\"total\":%ld,\"percent\":%ld,\"secondsLeft\":%.1f}", done,
                          total, percent, secondsLeft);
        }
        return writeLine(line);
    }

    if (!last && barShown_ && now - lastDrawn_ < kRedrawInterval) {
        return true;
    }
    lastDrawn_ = now;
    draw(done, total, secondsLeft);
    return true;
}

void ProgressReporter::draw(long done, long total, double secondsLeft) {
    // The bar is only a view: a terminal that takes it no more costs nothing of the work.
    std::fprintf(stderr, "\r%s\033[K", BarLine(done, total, secondsLeft, Columns()).c_str());
    std::fflush(stderr);
    barShown_ = true;
}

bool ProgressReporter::finish(const std::string& summary) {
    if (style_ == ProgressStyle::Json) {
        return writeLine(summary);
    }
    if (style_ == ProgressStyle::Auto && lastTotal_ > 0) {
        draw(lastTotal_, lastTotal_, -1);
        std::fputs("\n", stderr);
        std::fflush(stderr);
        barShown_ = false;
    }
    return true;
}

void ProgressReporter::clearBar() {
    if (barShown_) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        barShown_ = false;
    }
}

}  // namespace mumblo::cli
