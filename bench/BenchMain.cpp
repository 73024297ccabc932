// mumblo-bench: every heavy step beside its reference, the ratios step / reference, the timing of
// the 50 ms clocks and the peak memory of the whole road. Run from the build folder:
//   build/mumblo-bench            (everything, about a minute)
//   build/mumblo-bench --memory-road   (only the memory figure)

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "bench/ClockCheck.h"
#include "bench/MemoryRoad.h"

namespace {

// Keeps every run's real time per iteration (ns) beside printing it as usual.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Records before printing: the name is cut at its first '/', and times are scaled to ns by the
    // run's unit. Both the aggregate "median" branch and the plain iteration branch write wall and
    // cpu, so a name keeps whichever of those runs is reported last. Only plain iteration runs
    // carry the allocs_per_tick counter read here.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // The plain name, without "/iterations:4" and the like.
            const std::string full = run.benchmark_name();
            // With no '/', find gives npos and substr keeps the whole name. Otherwise
            // "BM_Nudge/iterations:4" becomes "BM_Nudge", and the /0, /1, /2 arguments of one
            // benchmark all share a single entry.
            const std::string name = full.substr(0, full.find('/'));
            // For example, a run reported as 12.5 in kMicrosecond becomes 12.5 × 1e3 = 12500 ns.
            const double unit = timeUnitToNs(run.time_unit);
            if (run.run_type == Run::RT_Aggregate) {
                Figures& f = figures[name];
                if (run.aggregate_name == "median") {
                    f.wall = run.GetAdjustedRealTime() * unit;
                    f.cpu = run.GetAdjustedCPUTime() * unit;
                } else if (run.aggregate_name == "stddev") {
                    f.wallSpread = run.GetAdjustedRealTime() * unit;
                }
            } else if (run.run_type == Run::RT_Iteration) {
                Figures& f = figures[name];
                f.wall = run.GetAdjustedRealTime() * unit;
                f.cpu = run.GetAdjustedCPUTime() * unit;
                if (const auto c = run.counters.find("allocs_per_tick"); c != run.counters.end()) {
                    allocationsPerTick[name] = c->second.value;
                }
            }
        }
        // The console output is unchanged; the base reporter prints the same runs after they are
        // kept.
        ConsoleReporter::ReportRuns(runs);
    }
    struct Figures {
        double wall = 0;        // ns, the median of the repetitions when repeated
        double cpu = 0;         // ns
        double wallSpread = 0;  // ns, standard deviation over the repetitions
    };
    std::map<std::string, Figures> figures;
    std::map<std::string, double> allocationsPerTick;

private:
    // The default also covers kNanosecond, whose times are already in ns.
    static double timeUnitToNs(benchmark::TimeUnit unit) {
        switch (unit) {
            case benchmark::kSecond:
                return 1e9;
            case benchmark::kMillisecond:
                return 1e6;
            case benchmark::kMicrosecond:
                return 1e3;
            default:
                return 1.0;
        }
    }
};

using Figures = RatioReporter::Figures;

// Works only from the names found in `figures`: a pair with either side missing prints nothing.
// Ratios use the wall and CPU times of the two steps. For a step of 3 ms against a 2.5 ms
// reference, the ratio is 1.2, which is at most 1.5 and so "met".
void printRatios(const std::map<std::string, Figures>& figures,
                 const std::map<std::string, double>& allocations) {
    struct Pair {
        const char* step;
        const char* reference;
        double target;
    };
    const Pair pairs[] = {
        {"BM_CaptureSet", "BM_DecodeTwoBitmaps", 1.5},
        {"BM_RenderPictureSets", "BM_MemcpyPictureStore", 3.0},
        {"BM_WriteTalkFile", "BM_WriteBufferOnce", 1.5},
        {"BM_WriteTalkFile", "BM_WriteBufferOnceSynced", 1.5},
        {"BM_WriteTalkFile", "BM_WriteNewFileSyncedRenamed", 1.5},
        {"BM_ReadTalkFile", "BM_ReadBufferOnce", 1.5},
        {"BM_ReadTalkFile", "BM_ReadIntoFreshBuffer", 1.5},
        {"BM_ReadTalkFileCold", "BM_ReadIntoFreshBufferCold", 1.5},
    };
    std::printf(
        "\nRatios step / reference, medians of 5 runs (wall ms +- standard deviation; "
        "CPU ms):\n");
    std::printf("%-22s %20s %8s   %-26s %20s %8s %7s %7s %7s\n", "step", "wall", "cpu", "reference",
                "wall", "cpu", "wall", "cpu", "target");
    for (const Pair& p : pairs) {
        const auto step = figures.find(p.step);
        const auto reference = figures.find(p.reference);
        if (step == figures.end() || reference == figures.end()) {
            continue;
        }
        const Figures& a = step->second;
        const Figures& b = reference->second;
        const double ratio = a.wall / b.wall;
        std::printf(
            "%-22s %10.3f +- %6.3f %8.3f   %-26s %10.3f +- %6.3f %8.3f %7.2f %7.2f %7s %s\n",
            p.step, a.wall / 1e6, a.wallSpread / 1e6, a.cpu / 1e6, p.reference, b.wall / 1e6,
            b.wallSpread / 1e6, b.cpu / 1e6, ratio, a.cpu / b.cpu,
            ("<= " + std::to_string(p.target).substr(0, 3)).c_str(),
            ratio <= p.target ? "met" : "MISSED");
    }
    if (const auto present = figures.find("BM_PresentFrame"); present != figures.end()) {
        std::printf("%-22s %10.4f   (target < 1 ms: %s)\n", "BM_PresentFrame",
                    present->second.wall / 1e6, present->second.wall < 1e6 ? "met" : "MISSED");
    }
    if (const auto play = figures.find("BM_PlayWithoutWaiting60s"); play != figures.end()) {
        std::printf("%-22s %10.3f ms wall, %.3f ms CPU per call (target < 5 ms: %s)\n",
                    "BM_PlayWithoutWaiting60s", play->second.wall / 1e6, play->second.cpu / 1e6,
                    play->second.wall < 5e6 ? "met" : "MISSED");
    }
    // A tick benchmark without an allocs_per_tick counter prints -1 allocations.
    for (const char* tick : {"BM_SamplerTick", "BM_PlaybackTick", "BM_PlaybackTickOnWindow"}) {
        if (const auto t = figures.find(tick); t != figures.end()) {
            const auto a = allocations.find(tick);
            std::printf("%-22s %10.1f ns per tick, %.1f allocations per tick\n", tick,
                        t->second.wall, a == allocations.end() ? -1.0 : a->second);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The offscreen Qt platform and the dummy SDL audio driver are set only when the caller has
    // not chosen their own. This lets QApplication and the sound player start without a display or
    // a sound device.
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (qgetenv("SDL_AUDIODRIVER").isEmpty()) {
        qputenv("SDL_AUDIODRIVER", "dummy");
    }
    QApplication app(argc, argv);
    // The flag is checked before benchmark::Initialize, so the benchmark library's argument parser
    // never sees it.
    if (argc > 1 && std::string(argv[1]) == "--memory-road") {
        return mumblo::bench::RunMemoryRoad();
    }

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatios(reporter.figures, reporter.allocationsPerTick);

    mumblo::bench::RunClockCheck();

    // The memory road runs in a fresh process, so that the benchmarks' buffers do not count.
    std::fflush(stdout);
    // The program re-runs its own executable through /proc/<pid>/exe, which exists only on Linux.
    // The path is quoted so the shell run by std::system keeps it as one word. The fflush above
    // sends this process's buffered output before the child writes to the same stdout.
    const std::string self = "\"/proc/" + std::to_string(getpid()) + "/exe\" --memory-road";
    // Any non-zero status from std::system, whether the child failed or could not be started,
    // makes this process return 1.
    return std::system(self.c_str()) == 0 ? 0 : 1;
}
