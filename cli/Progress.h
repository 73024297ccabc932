#pragma once

#include <chrono>
#include <string>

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

// Asks the work to stop at its next progress report when the tool receives SIGINT or SIGTERM, so
// that it can remove what it was writing before it ends. Installed once by main().
void InstallStopHandlers();
// Whether SIGINT or SIGTERM has arrived.
bool StopRequested();

// Reports how many of a known number of units (ticks) are done.
//
// The bar: "[#####.....]  45%  540/1200 ticks  0:03 left", redrawn at most ten times a second
// and removed when the reporter ends. A JSON line holds {"done":540,"total":1200,"percent":45,
// "secondsLeft":3.1} (secondsLeft is null until it can be estimated); one is written each time the
// whole percentage changes, and always for the last unit.
class ProgressReporter {
public:
    explicit ProgressReporter(ProgressStyle style);
    ~ProgressReporter();
    ProgressReporter(const ProgressReporter&) = delete;
    ProgressReporter& operator=(const ProgressReporter&) = delete;

    // Reports `done` of `total`. Returns false when a stop was asked for: the caller abandons the
    // work and discards its output.
    bool update(long done, long total);

private:
    void clearBar();

    ProgressStyle style_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDrawn_{};
    long lastPercent_ = -1;
    bool barShown_ = false;
};

}  // namespace mumblo::cli
