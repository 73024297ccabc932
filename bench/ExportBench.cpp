// mumblo-export-bench: mumblo-talk's exports beside the ffmpeg command doing the same work, in one
// run. A one-minute talk with four sets and a lively track (the mouth changes every 2 to 5 ticks)
// is exported as MP4 and GIF by the real tool, and its 1,200 frames, written as PNG files, are
// encoded by `ffmpeg` with the same settings (x264 preset and CRF, no B-frames, the same key-frame
// interval, AAC at 128 kb/s) and by its two-pass palette path. Each is run several times in turn;
// the report gives the median and the spread of the wall times, their ratios, the file sizes, the
// GIFs' PSNR against the talk's frames and the tool's peak memory.
//
//   build/mumblo-export-bench [--runs N]      (about a minute with the default 3 runs)
//   build/mumblo-export-bench --write-talk NAME.mbl [TICKS]
//                         writes the first TICKS ticks (all 1,200 by default) of the talk and its
//                         sound companion, to try the tool on (the README's GIF is made from it)
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/FileKinds.h"
#include "export/TalkExport.h"
#include "talk/TalkFile.h"
#include "tests/support/TalkBuilder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Outcome {
    double seconds = 0;
    double cpuSeconds = 0;  // user and system time of the child and its threads
    long peakKb = 0;
    int status = -1;
    std::string output;  // stderr, when captured
};

// Runs `args` (no shell) and waits; the child's wall time and peak memory.
Outcome Run(const std::vector<std::string>& args, bool captureStderr = false) {
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string errFile = fs::temp_directory_path() / "mumblo-export-bench.err";
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO,
                                     captureStderr ? errFile.c_str() : "/dev/null",
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Outcome outcome;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        std::exit(1);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    outcome.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    outcome.peakKb = usage.ru_maxrss;
    outcome.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    posix_spawn_file_actions_destroy(&actions);
    if (captureStderr) {
        std::ifstream in(errFile);
        outcome.output.assign(std::istreambuf_iterator<char>(in), {});
    }
    if (outcome.status != 0) {
        std::fprintf(stderr, "failed (%d): %s\n%s", outcome.status, args[0].c_str(),
                     outcome.output.c_str());
        std::exit(1);
    }
    return outcome;
}

// The median and the range of several timings.
struct Spread {
    double median = 0;
    double low = 0;
    double high = 0;
};
Spread SpreadOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.front(), values.back()};
}

// A one-minute sound: a voice-like tone that rises and falls, 44.1 kHz stereo, 16-bit.
std::string MinuteOfSound() {
    constexpr int kRate = 44100;
    std::string data;
    data.reserve(kRate * 62 * 4);
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0, 300);
    for (int i = 0; i < kRate * 62; ++i) {
        const double t = double(i) / kRate;
        const double envelope = 0.5 + 0.5 * std::sin(2 * M_PI * 3 * t);
        const auto sample = static_cast<std::int16_t>(
            6000 * envelope * std::sin(2 * M_PI * (180 + 40 * std::sin(t)) * t) + noise(random));
        for (int channel = 0; channel < 2; ++channel) {
            data.push_back(static_cast<char>(sample & 0xFF));
            data.push_back(static_cast<char>((sample >> 8) & 0xFF));
        }
    }
    return mumblo::test::WaveFile(kRate, 2, 16, data);
}

// Four sets, the mouth changing every 2 to 5 ticks, now and then another set; `total` ticks.
std::vector<mumblo::test::TrackSpan> LivelyTrack(int total = mumblo::kMaxTicks) {
    std::mt19937 random(12);
    std::vector<mumblo::test::TrackSpan> spans;
    int ticks = 0;
    int set = 1;
    int frame = 1;
    while (ticks < total) {
        const int length =
            std::min(std::uniform_int_distribution<int>(2, 5)(random), total - ticks);
        spans.push_back({length, set, frame});
        ticks += length;
        frame = 3 - frame;
        if (std::uniform_int_distribution<int>(0, 4)(random) == 0) {
            set = set % 4 + 1;
        }
    }
    return spans;
}

// ffmpeg's PSNR of `video` against the PNG frames, averaged over all frames and channels.
double Psnr(const std::string& video, const std::string& frames) {
    const Outcome outcome =
        Run({"ffmpeg", "-hide_banner", "-i", video, "-framerate", "20", "-i",
             frames + "/tick-%04d.png", "-lavfi",
             "[0:v]fps=20,format=rgb24[a];[1:v]format=rgb24[b];[a][b]psnr", "-f", "null", "-"},
            true);
    const std::size_t at = outcome.output.rfind("average:");
    if (at == std::string::npos) {
        return 0;
    }
    const std::string value = outcome.output.substr(at + 8, 8);
    return value.rfind("inf", 0) == 0 ? INFINITY : std::stod(value);
}

long SizeOf(const std::string& path) {
    return static_cast<long>(fs::file_size(path));
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 3;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0) {
            runs = std::max(1, std::atoi(argv[i + 1]));
        }
        if (std::strcmp(argv[i], "--write-talk") == 0) {
            const std::string path = argv[i + 1];
            const int ticks = i + 2 < argc
                                  ? std::clamp(std::atoi(argv[i + 2]), 1, mumblo::kMaxTicks)
                                  : mumblo::kMaxTicks;
            auto state = mumblo::test::MakeTalk(LivelyTrack(ticks));
            if (const mumblo::Result<> written = mumblo::WriteTalkFile(*state, path);
                !written.ok()) {
                std::fprintf(stderr, "%s\n", written.error().c_str());
                return 1;
            }
            std::ofstream(mumblo::SoundCompanionPath(path), std::ios::binary) << MinuteOfSound();
            return 0;
        }
    }
    const std::string tool = (fs::path(argv[0]).parent_path() / "mumblo-talk").string();
    const std::string folder =
        (fs::temp_directory_path() / ("mumblo-export-bench-" + std::to_string(getpid()))).string();
    fs::create_directories(folder + "/frames");
    const std::string talk = folder + "/minute.mbl";
    {
        auto state = mumblo::test::MakeTalk(LivelyTrack());
        if (!mumblo::WriteTalkFile(*state, talk).ok()) {
            return 1;
        }
        std::ofstream(folder + "/minute.mbs", std::ios::binary) << MinuteOfSound();
        fs::remove(folder + "/frames");
        Run({tool, "export", talk, folder + "/frames", "--progress", "none"});
    }
    const std::string x264 = std::string("-c:v libx264 -preset ") + mumblo::video::kX264Preset +
                             " -crf " + std::to_string(mumblo::video::kX264Crf) + " -bf 0 -g " +
                             std::to_string(mumblo::video::kKeyFrameInterval) + " -pix_fmt yuv420p";
    auto words = [](const std::string& text) {
        std::vector<std::string> out;
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t end = text.find(' ', start);
            out.push_back(text.substr(start, end - start));
            start = end == std::string::npos ? text.size() : end + 1;
        }
        return out;
    };
    auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<std::string> ffmpegMp4 =
        with(with({"ffmpeg", "-y", "-framerate", "20", "-i", folder + "/frames/tick-%04d.png", "-i",
                   folder + "/minute.mbs"},
                  words(x264)),
             {"-c:a", "aac", "-b:a", "128k", "-shortest", folder + "/ffmpeg.mp4"});
    // x264 alone: the same frames already decoded and converted, no sound.
    Run({"ffmpeg", "-y", "-framerate", "20", "-i", folder + "/frames/tick-%04d.png", "-pix_fmt",
         "yuv420p", "-f", "rawvideo", folder + "/frames.yuv"});
    const std::vector<std::string> x264Alone =
        with(with({"ffmpeg", "-y", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", "400x400", "-r",
                   "20", "-i", folder + "/frames.yuv"},
                  words(x264)),
             {"-an", folder + "/x264.mp4"});
    const std::vector<std::string> paletteGen = {
        "ffmpeg", "-y",         "-framerate",
        "20",     "-i",         folder + "/frames/tick-%04d.png",
        "-vf",    "palettegen", folder + "/palette.png"};
    const std::vector<std::string> paletteUse = {"ffmpeg",
                                                 "-y",
                                                 "-framerate",
                                                 "20",
                                                 "-i",
                                                 folder + "/frames/tick-%04d.png",
                                                 "-i",
                                                 folder + "/palette.png",
                                                 "-lavfi",
                                                 "paletteuse",
                                                 folder + "/ffmpeg.gif"};

    std::vector<double> oursMp4, theirsMp4, x264Only, oursGif, theirsGif;
    // CPU time beside wall time: less at the mercy of other work on the machine.
    std::vector<double> oursMp4Cpu, theirsMp4Cpu, x264OnlyCpu, oursGifCpu, theirsGifCpu;
    long peakKb = 0;
    for (int run = 0; run < runs; ++run) {
        const Outcome mp4 = Run({tool, "export", talk, folder + "/ours.mp4", "--progress", "none"});
        oursMp4.push_back(mp4.seconds);
        oursMp4Cpu.push_back(mp4.cpuSeconds);
        const Outcome theirs = Run(ffmpegMp4);
        theirsMp4.push_back(theirs.seconds);
        theirsMp4Cpu.push_back(theirs.cpuSeconds);
        const Outcome alone = Run(x264Alone);
        x264Only.push_back(alone.seconds);
        x264OnlyCpu.push_back(alone.cpuSeconds);
        const Outcome gif = Run({tool, "export", talk, folder + "/ours.gif", "--progress", "none"});
        oursGif.push_back(gif.seconds);
        oursGifCpu.push_back(gif.cpuSeconds);
        const Outcome pass1 = Run(paletteGen);
        const Outcome pass2 = Run(paletteUse);
        theirsGif.push_back(pass1.seconds + pass2.seconds);
        theirsGifCpu.push_back(pass1.cpuSeconds + pass2.cpuSeconds);
        peakKb = std::max({peakKb, mp4.peakKb, gif.peakKb});
    }

    const Spread a = SpreadOf(oursMp4), b = SpreadOf(theirsMp4), c = SpreadOf(x264Only),
                 d = SpreadOf(oursGif), e = SpreadOf(theirsGif);
    std::printf("A one-minute talk, 1,200 ticks, 4 sets; %d runs each (median, min-max, s)\n",
                runs);
    std::printf("  %-34s %7.2f  %6.2f-%-6.2f\n", "mumblo-talk export .mp4", a.median, a.low,
                a.high);
    std::printf("  %-34s %7.2f  %6.2f-%-6.2f\n", "ffmpeg from PNG frames + sound", b.median, b.low,
                b.high);
    std::printf("  %-34s %7.2f  %6.2f-%-6.2f\n", "x264 alone on raw frames", c.median, c.low,
                c.high);
    std::printf("  %-34s %7.2f  %6.2f-%-6.2f\n", "mumblo-talk export .gif", d.median, d.low,
                d.high);
    std::printf("  %-34s %7.2f  %6.2f-%-6.2f\n", "ffmpeg palettegen + paletteuse", e.median, e.low,
                e.high);
    std::printf("MP4: ours / ffmpeg = %.2f (x264 alone / ffmpeg = %.2f); sizes %ld and %ld bytes\n",
                a.median / b.median, c.median / b.median, SizeOf(folder + "/ours.mp4"),
                SizeOf(folder + "/ffmpeg.mp4"));
    std::printf("GIF: ours / ffmpeg = %.2f; sizes %ld and %ld bytes; PSNR %.1f and %.1f dB\n",
                d.median / e.median, SizeOf(folder + "/ours.gif"), SizeOf(folder + "/ffmpeg.gif"),
                Psnr(folder + "/ours.gif", folder + "/frames"),
                Psnr(folder + "/ffmpeg.gif", folder + "/frames"));
    const double cpu[] = {SpreadOf(oursMp4Cpu).median, SpreadOf(theirsMp4Cpu).median,
                          SpreadOf(x264OnlyCpu).median, SpreadOf(oursGifCpu).median,
                          SpreadOf(theirsGifCpu).median};
    std::printf(
        "CPU time (median, s): MP4 ours %.2f, ffmpeg %.2f, x264 alone %.2f; "
        "GIF ours %.2f, ffmpeg %.2f\n",
        cpu[0], cpu[1], cpu[2], cpu[3], cpu[4]);
    std::printf(
        "CPU ratios: MP4 ours / ffmpeg = %.2f (x264 alone %.2f); GIF ours / ffmpeg = %.2f\n",
        cpu[0] / cpu[1], cpu[2] / cpu[1], cpu[3] / cpu[4]);
    std::printf("Peak memory of an export: %.1f MB\n", peakKb / 1024.0);
    fs::remove_all(folder);
    return 0;
}
