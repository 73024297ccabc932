#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/AppState.h"
#include "tests/support/WaveFile.h"

namespace mumblo::test {

// A picture of few colours that tells set, frame and orientation apart: a background of the set's
// colour, a "mouth" bar whose height depends on the frame, and a marker in the top-left corner.
// Colours are 0x00BBGGRR.
inline std::int32_t TestPixel(int set, int frame, int row, int column) {
    static const std::int32_t kSetColours[] = {0x00203080, 0x00308020, 0x00802030, 0x00606060};
    if (row <= 40 && column <= 60) {
        return 0x0000FFFF;  // yellow-ish marker: red and green full
    }
    const int mouthHalf = frame == 1 ? 10 : 60;
    if (column >= 120 && column <= 280 && row >= 260 - mouthHalf && row <= 260 + mouthHalf) {
        return frame == 1 ? 0x00000000 : 0x002020C0;
    }
    if (column % 50 < 4) {
        return 0x00F0F0F0;  // thin stripes: scaling must keep them sharp
    }
    return kSetColours[set - 1];
}

// Fills the picture store with TestPixel for the first `captured` sets; the others stay black, as
// in a program that never captured them.
inline void PaintTestPictures(AppState& talk, int captured = kSetCount) {
    for (int set = 1; set <= captured; ++set) {
        for (int frame = 1; frame <= kFrameCount; ++frame) {
            for (int row = 1; row <= kPictureSide; ++row) {
                for (int column = 1; column <= kPictureSide; ++column) {
                    talk.PictureStore(set, frame, row, column) = TestPixel(set, frame, row, column);
                }
            }
        }
    }
    talk.SetCount = static_cast<std::int16_t>(captured);
}

// A run of the track: `ticks` ticks holding `frame` and `set`.
struct TrackSpan {
    int ticks;
    int set;
    int frame;
};

// A talk whose track is `spans` one after the other; the length is their sum.
inline std::unique_ptr<AppState> MakeTalk(const std::vector<TrackSpan>& spans,
                                          int captured = kSetCount) {
    auto talk = std::make_unique<AppState>();
    PaintTestPictures(*talk, captured);
    int tick = 0;
    for (const TrackSpan& span : spans) {
        for (int i = 0; i < span.ticks; ++i) {
            ++tick;
            talk->TalkTrack(1, tick) = static_cast<std::int16_t>(span.frame);
            talk->TalkTrack(2, tick) = static_cast<std::int16_t>(span.set);
        }
    }
    talk->TalkTrack(1, 0) = static_cast<std::int16_t>(tick);
    return talk;
}

// `seconds` of silence at 48 kHz, mono, 16-bit, with a 2 ms full-scale click starting at
// `clickSeconds` (none when negative).
inline std::string ClickWave(double seconds, double clickSeconds) {
    constexpr int kRate = 48000;
    const auto samples = static_cast<std::size_t>(seconds * kRate);
    std::string data(samples * 2, '\0');
    if (clickSeconds >= 0) {
        const auto start = static_cast<std::size_t>(clickSeconds * kRate);
        for (std::size_t i = start; i < start + kRate / 500 && i < samples; ++i) {
            data[2 * i] = static_cast<char>(0xFF);
            data[2 * i + 1] = 0x7F;  // 32767
        }
    }
    return WaveFile(kRate, 1, 16, data);
}

}  // namespace mumblo::test
