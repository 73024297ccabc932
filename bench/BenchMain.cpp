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
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration) {
                nanoseconds[run.benchmark_name()] =
                    run.GetAdjustedRealTime() * timeUnitToNs(run.time_unit);
                if (const auto c = run.counters.find("allocs_per_tick"); c != run.counters.end()) {
                    allocationsPerTick[run.benchmark_name()] = c->second.value;
                }
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> nanoseconds;
    std::map<std::string, double> allocationsPerTick;

private:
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

void printRatios(const std::map<std::string, double>& ns,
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
        {"BM_ReadTalkFile", "BM_ReadBufferOnce", 1.5},
    };
    std::printf("\nRatios step / reference (same run):\n");
    std::printf("%-22s %10s   %-26s %10s %7s %7s\n", "step", "ms", "reference", "ms", "ratio",
                "target");
    for (const Pair& p : pairs) {
        const auto step = ns.find(p.step);
        const auto reference = ns.find(p.reference);
        if (step == ns.end() || reference == ns.end()) {
            continue;
        }
        const double ratio = step->second / reference->second;
        std::printf("%-22s %10.3f   %-26s %10.3f %7.2f %7s %s\n", p.step, step->second / 1e6,
                    p.reference, reference->second / 1e6, ratio,
                    ("<= " + std::to_string(p.target).substr(0, 3)).c_str(),
                    ratio <= p.target ? "met" : "MISSED");
    }
    if (const auto present = ns.find("BM_PresentFrame"); present != ns.end()) {
        std::printf("%-22s %10.4f   (target < 1 ms: %s)\n", "BM_PresentFrame",
                    present->second / 1e6, present->second < 1e6 ? "met" : "MISSED");
    }
    for (const char* tick : {"BM_SamplerTick", "BM_PlaybackTick"}) {
        if (const auto t = ns.find(tick); t != ns.end()) {
            const auto a = allocations.find(tick);
            std::printf("%-22s %10.1f ns per tick, %.0f allocations per tick\n", tick, t->second,
                        a == allocations.end() ? -1.0 : a->second);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (qgetenv("SDL_AUDIODRIVER").isEmpty()) {
        qputenv("SDL_AUDIODRIVER", "dummy");
    }
    QApplication app(argc, argv);
    if (argc > 1 && std::string(argv[1]) == "--memory-road") {
        return mumblo::bench::RunMemoryRoad();
    }

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatios(reporter.nanoseconds, reporter.allocationsPerTick);

    mumblo::bench::RunClockCheck();

    // The memory road runs in a fresh process, so that the benchmarks' buffers do not count.
    std::fflush(stdout);
    const std::string self = "\"/proc/" + std::to_string(getpid()) + "/exe\" --memory-road";
    return std::system(self.c_str()) == 0 ? 0 : 1;
}
