#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "core/Result.h"

namespace CLI {
class App;
}

namespace mumblo::cli {

// How a long command shows its progress.
enum class ProgressStyle {
    Auto,  // a bar on stderr when stderr is a terminal, nothing otherwise
    Json,  // one JSON object a line on stdout, for other programs
    None,  // nothing
};

// Adds "--progress auto|json|none" (default auto) to `command`, stored in `style`.
void AddProgressOption(CLI::App& command, ProgressStyle& style);

// Sets the process up for commands that must not leave half-made files behind. SIGINT, SIGTERM,
// SIGHUP (the terminal closed) and SIGQUIT ask the work to stop at its next progress report, so
// that it removes what it was writing before it ends; SIGPIPE is ignored, so that a reader of the
// standard output that goes away shows as a failed write, which the command reports and cleans up
// after, instead of ending the tool on the spot. Installed once by main().
void InstallStopHandlers();
// Whether one of those signals has arrived.
bool StopRequested();

// Reports how many of a known number of units (ticks) are done.
//
// The bar: "[#####.....]  45%  540/1200 ticks  0:03 left", fitted to the terminal's width (its
// parts dropped from the right when it is narrow, so it never wraps), redrawn at most ten times a
// second and measured again at every redraw. finish() leaves it as one last line; a reporter
// dropped unfinished removes it. A JSON line holds {"done":540,"total":1200,"percent":45,
// "secondsLeft":3.1} (secondsLeft is null until it can be estimated); one is written each time the
// whole percentage changes, and always for the last unit.
class ProgressReporter {
public:
    explicit ProgressReporter(ProgressStyle style);
    ~ProgressReporter();
    ProgressReporter(const ProgressReporter&) = delete;
    ProgressReporter& operator=(const ProgressReporter&) = delete;

    // Reports `done` of `total`. Returns false when a stop was asked for, or when a JSON line
    // could not be written (see outputFailure()): the caller abandons the work and discards its
    // output.
    bool update(long done, long total);
    // The work is complete: the bar stays as one line; a JSON reporter writes `summary` (a JSON
    // object without its line end) as its last line. Returns false when that line could not be
    // written.
    bool finish(const std::string& summary);

    ProgressStyle style() const { return style_; }
    // Why the standard output took no more lines, once it failed.
    const std::optional<Failure>& outputFailure() const { return outputFailure_; }

private:
    void draw(long done, long total, double secondsLeft);
    void clearBar();
    bool writeLine(const std::string& line);

    ProgressStyle style_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDrawn_{};
    long lastPercent_ = -1;
    long lastDone_ = 0;
    long lastTotal_ = 0;
    bool barShown_ = false;
    std::optional<Failure> outputFailure_;
};

}  // namespace mumblo::cli
