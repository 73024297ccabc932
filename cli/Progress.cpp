#include "cli/Progress.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <map>

namespace mumblo::cli {

namespace {

std::atomic<bool> stopRequested{false};

extern "C" void OnStopSignal(int) {
    stopRequested.store(true);
}

constexpr int kBarWidth = 30;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

}  // namespace

void AddProgressOption(CLI::App& command, ProgressStyle& style) {
    const std::map<std::string, ProgressStyle> styles = {{"auto", ProgressStyle::Auto},
                                                         {"json", ProgressStyle::Json},
                                                         {"none", ProgressStyle::None}};
    command
        .add_option("--progress", style,
                    "auto: a bar on stderr when it is a terminal; json: one JSON line a step on "
                    "stdout; none")
        ->transform(CLI::CheckedTransformer(styles, CLI::ignore_case).description(""))
        ->type_name("auto|json|none")
        ->default_str("auto");
}

void InstallStopHandlers() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool StopRequested() {
    return stopRequested.load();
}

ProgressReporter::ProgressReporter(ProgressStyle style)
    : style_(style), start_(std::chrono::steady_clock::now()) {
    if (style_ == ProgressStyle::Auto && !::isatty(STDERR_FILENO)) {
        style_ = ProgressStyle::None;
    }
}

ProgressReporter::~ProgressReporter() {
    clearBar();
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

    if (style_ == ProgressStyle::Json) {
        if (percent == lastPercent_ && !last) {
            return true;
        }
        lastPercent_ = percent;
        if (secondsLeft < 0) {
            std::printf("{\"done\":%ld,\"total\":%ld,\"percent\":%ld,\"secondsLeft\":null}\n", done,
                        total, percent);
        } else {
            std::printf("{\"done\":%ld,\"total\":%ld,\"percent\":%ld,\"secondsLeft\":%.1f}\n", done,
                        total, percent, secondsLeft);
        }
        std::fflush(stdout);
        return true;
    }

    if (!last && barShown_ && now - lastDrawn_ < kRedrawInterval) {
        return true;
    }
    lastDrawn_ = now;
    const int filled = static_cast<int>(kBarWidth * done / total);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(kBarWidth - filled), '.');
    char left[32] = "";
    if (secondsLeft >= 0) {
        const long seconds = static_cast<long>(secondsLeft + 0.5);
        std::snprintf(left, sizeof left, "  %ld:%02ld left", seconds / 60, seconds % 60);
    }
    std::fprintf(stderr, "\r[%s] %3ld%%  %ld/%ld ticks%s\033[K", bar.c_str(), percent, done, total,
                 left);
    std::fflush(stderr);
    barShown_ = true;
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
