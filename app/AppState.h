#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "app/SmallValue.h"

namespace mumblo {

// Screen numbers stored in AppState::ScreenMode.
enum Screen : std::int16_t {
    MainMenu = 1,
    ChoosePictures = 2,
    ChooseSound = 3,
    RecordTalk = 4,
    SaveTalk = 5,
    OpenTalk = 6,
    PlayTalk = 7,
};

// Flag values of the 16-bit flags: any value other than False counts as true.
constexpr std::int16_t True = -1;
constexpr std::int16_t False = 0;

constexpr int kSetCount = 4;       // picture sets
constexpr int kFrameCount = 2;     // frame 1 = first picture, frame 2 = second picture
constexpr int kPictureSide = 400;  // pixels per row and per column
constexpr int kMaxTicks = 1200;    // one minute of 50 ms samples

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

// 2 kinds x 1201 ticks. Kind 1 holds the frame selected (1 or 2), kind 2 the set selected (1 to 4);
// kind 1 at tick 0 holds the length of the recording in ticks. Kind counts from 1, tick from 0.
class TalkTrackArray {
public:
    static constexpr int kTicks = kMaxTicks + 1;

    SmallValue& operator()(int kind, int tick) { return cells_[indexOf(kind, tick)]; }
    SmallValue operator()(int kind, int tick) const { return cells_[indexOf(kind, tick)]; }

private:
    static constexpr std::size_t indexOf(int kind, int tick) {
        return static_cast<std::size_t>((kind - 1) * kTicks + tick);
    }
    std::array<SmallValue, 2 * kTicks> cells_{};
};

// The running program's one state record. It is large (5 MB of pixels): keep it on the heap.
struct AppState {
    SmallValue ScreenMode;
    PictureStoreArray PictureStore;
    std::string SoundPath;
    TalkTrackArray TalkTrack;
    SmallValue Tick;
    SmallValue EndTick;
    SmallValue SetCount;
    std::int16_t SecondFrameHeld = False;  // True while Z is held on the recording screen
    std::int16_t CurrentSet = 0;           // the set shown on the recording screen, 1 to 4
};

}  // namespace mumblo
