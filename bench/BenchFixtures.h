#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "app/ScreenChanger.h"

namespace mumblo::bench {

// Allocations (malloc, calloc, realloc, and so operator new) since the program started.
std::uint64_t AllocationCount();

// A 24-bit 400 x 400 BMP file with a varied picture, written to `path`.
void WriteBitmap(const std::string& path, int seed);
// A mono 16-bit 8 kHz WAV file of `seconds`, written to `path`.
void WriteWave(const std::string& path, double seconds);
// `seconds` of 32-bit float stereo at `rate`, written to `path` a second at a time.
void WriteFloatStereoWave(const std::string& path, double seconds, int rate);
// A fresh folder under the system's temporary folder; removed by the caller.
std::string MakeScratchFolder();

// Remembers the last screen asked for; changes nothing else.
class ScreenSink : public ScreenChanger {
public:
    void changeScreen(int screen) override { last = screen; }
    int last = 0;
};

}  // namespace mumblo::bench
