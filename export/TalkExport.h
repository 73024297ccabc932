#pragma once

#include <functional>
#include <string>

#include "core/Result.h"
#include "core/Talk.h"

namespace mumblo {

enum class ExportFormat {
    Mp4,        // H.264 video with the sound as AAC
    Gif,        // a looping animation without sound
    PngFrames,  // a folder of tick-0001.png ... one picture per tick
};

// One export of a talk. The talk must have a length from 1 to 1200.
struct ExportRequest {
    const Talk& talk;
    // The sound for the video (the talk's companion); its absence only costs the sound.
    std::string soundPath;
    // 1 to 4: every pixel becomes scale x scale pixels.
    int scale = 1;
    // Told how many of the talk's ticks are done; returning false stops the export.
    std::function<bool(long done, long total)> progress;
    // Told of a file that the export goes on without, and why ("<file>", "<reason>").
    std::function<void(const std::string& file, const std::string& reason)> warn;
};

// Writes the talk to `path`: the file for Mp4 and Gif, an existing empty folder for PngFrames.
// A failure gives the reason in lower case without a full stop; it is Cancelled when the progress
// callback asked the export to stop. On failure what was written at `path` is incomplete; the
// caller discards it.
Result<> ExportTalk(const ExportRequest& request, ExportFormat format, const std::string& path);

// The video's settings, the same for every export.
namespace video {
constexpr int kFramesPerSecond = 1000 / kTickMs;  // one frame per tick
constexpr const char* kX264Preset = "fast";
constexpr int kX264Crf = 18;
constexpr int kKeyFrameInterval = 100;  // ticks: a key frame every 5 s for seeking
constexpr long kAacBitRate = 128000;
}  // namespace video

}  // namespace mumblo
