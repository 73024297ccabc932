#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Talk.h"

namespace mumblo {

// What the window shows of a talk while it plays, tick by tick, as plain pictures for exporters.
//
// Pictures are numbered: 0 is the window's background, shown until the first frame is presented;
// 1 to 8 are frame 1 and frame 2 of sets 1 to 4 (set s, frame f is 2 * (s - 1) + f).
constexpr int kBackgroundPicture = 0;
constexpr int kPictureSlots = 1 + kSetCount * kFrameCount;

// The window's background colour (0xRRGGBB), which the playing screen shows before its first frame.
constexpr std::uint32_t kPlaybackBackground = 0xFFFF00;

constexpr int PictureOf(int set, int frame) {
    return 2 * (set - 1) + frame;
}

// The talk's length in ticks as playback reads it: the stored length when it lies in 0..1200.
int TalkLength(const Talk& talk);

// The picture on view at each tick of the talk: element k (from 0) is tick k + 1, which the video
// shows from k * 50 ms. A tick whose frame cell holds neither 1 nor 2, or whose set cell holds no
// set from 1 to 4, keeps the picture of the tick before, as the window does.
std::vector<int> PicturesOnView(const Talk& talk);

// Pictures that are equal pixel for pixel (sets never captured are all black alike) are shown by
// the lowest-numbered of them, so each different picture is converted and stored once. Returns
// `pictures` with every picture replaced by its stand-in.
std::vector<int> MergeEqualPictures(const Talk& talk, std::vector<int> pictures);

// A run of ticks showing the same picture: ticks `from` to `to`, both counted from 1.
struct PictureRun {
    int from = 0;
    int to = 0;
    int picture = kBackgroundPicture;
    int ticks() const { return to - from + 1; }
};
std::vector<PictureRun> RunsOf(const std::vector<int>& pictures);

// A picture as 8-bit RGB, row by row, `scale` times enlarged by repeating pixels (nearest
// neighbour), so `side` is 400 * scale.
struct RgbPicture {
    int side = 0;
    std::vector<std::uint8_t> rgb;  // side * side * 3 bytes
};
RgbPicture MakeRgbPicture(const PictureStoreArray& store, int picture, int scale);

}  // namespace mumblo
