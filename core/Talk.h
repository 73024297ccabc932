#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/SmallValue.h"

namespace mumblo {

constexpr int kSetCount = 4;       // picture sets
constexpr int kFrameCount = 2;     // frame 1 = first picture, frame 2 = second picture
constexpr int kPictureSide = 400;  // pixels per row and per column
constexpr int kMaxTicks = 1200;    // one minute of samples
// The tick: one sample of the talk track. Sample t (counted from 1) belongs to the sound from
// (t - 1) x kTickMs to t x kTickMs milliseconds.
constexpr int kTickMs = 50;

// Colours of 4 sets x 2 frames x 400 rows x 400 columns, each 0x00BBGGRR. All indices count from 1.
// The elements lie contiguously in set, frame, row, column order (column fastest), which is also
// the order of the talk file's pixel records.
class PictureStoreArray {
public:
    static constexpr int kFrameElements = kPictureSide * kPictureSide;
    static constexpr int kElements = kSetCount * kFrameCount * kFrameElements;

    static constexpr std::size_t indexOf(int set, int frame, int row, int column) {
        return static_cast<std::size_t>(((set - 1) * kFrameCount + (frame - 1)) * kFrameElements +
                                        (row - 1) * kPictureSide + (column - 1));
    }
    std::int32_t& operator()(int set, int frame, int row, int column) {
        return cells_[indexOf(set, frame, row, column)];
    }
    std::int32_t operator()(int set, int frame, int row, int column) const {
        return cells_[indexOf(set, frame, row, column)];
    }
    // Row 1, column 1 of one frame; the frame's 160,000 elements follow it.
    std::int32_t* frameData(int set, int frame) { return &cells_[indexOf(set, frame, 1, 1)]; }
    const std::int32_t* frameData(int set, int frame) const {
        return &cells_[indexOf(set, frame, 1, 1)];
    }
    std::int32_t* data() { return cells_.data(); }
    const std::int32_t* data() const { return cells_.data(); }

private:
    std::array<std::int32_t, kElements> cells_{};
};

// The two rows (kinds) of the talk track.
enum class TrackRow {
    Frame = 1,  // the frame selected at each tick: 1 or 2
    Set = 2,    // the set selected at each tick: 1 to 4
};

// 2 rows x 1201 ticks, ticks counted from 0. Ticks 1 to 1200 hold the samples; the frame row's
// tick 0 is the length cell (the recording's length in ticks), the set row's tick 0 is written by
// nothing but an opened talk file.
class TalkTrackArray {
public:
    static constexpr int kTicks = kMaxTicks + 1;
    static constexpr int kLengthTick = 0;

    SmallValue& operator()(TrackRow row, int tick) { return cells_[indexOf(row, tick)]; }
    SmallValue operator()(TrackRow row, int tick) const { return cells_[indexOf(row, tick)]; }

    // The recording's length in ticks, 0 to 1200.
    SmallValue& length() { return (*this)(TrackRow::Frame, kLengthTick); }
    SmallValue length() const { return (*this)(TrackRow::Frame, kLengthTick); }

private:
    static constexpr std::size_t indexOf(TrackRow row, int tick) {
        return static_cast<std::size_t>((static_cast<int>(row) - 1) * kTicks + tick);
    }
    std::array<SmallValue, 2 * kTicks> cells_{};
};

// A talk as a value: its picture sets, its track (the length included) and its sound. It is large
// (5 MB of pixels): keep it on the heap.
struct Talk {
    PictureStoreArray PictureStore;
    TalkTrackArray TalkTrack;
    SmallValue SetCount;  // the sets captured, 0 to 4
    // The sound: the accepted wave file while a talk is made, the sound companion of an opened one.
    std::string SoundPath;
};

}  // namespace mumblo
