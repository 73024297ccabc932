/*
 * Tests the studio's sound and picture helpers on small generated inputs. Wave files are written
 * to a temporary folder and read back through WaveformBuilder (a millisecond peak summary, built
 * whole or one step at a time) and through SoundClip (a bounded in-memory copy that can write
 * excerpts). TickScale is checked as the mapping between ticks, pixels and milliseconds.
 * FitPicture is checked against CaptureFrame on a picture with one blue column, so each fit mode
 * can be seen by which pixels keep which colour.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <cstring>
#include <string>

#include "pictures/CaptureFrame.h"
#include "platform/Colour.h"
#include "studio/Drafting.h"
#include "studio/PictureFit.h"
#include "studio/TickScale.h"
#include "studio/Waveform.h"
#include "tests/support/FileBytes.h"
#include "tests/support/Succeeded.h"
#include "tests/support/TempFolder.h"

namespace mumblo::studio {
namespace {

using test::Succeeded;
using test::TempFolder;

// 16-bit samples, `channels` a frame, each frame's value given by `value(frame)`.
template <class F>
std::string Wave16(int rate, int channels, int frames, F value) {
    // Each frame's value goes to every channel. The cast through int16 then uint16 keeps negative
    // values in two's complement, and PutLe writes them as two little-endian bytes.
    std::string data;
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            test::PutLe(data, static_cast<std::uint16_t>(static_cast<std::int16_t>(value(i))), 2);
        }
    }
    return test::WaveFile(rate, channels, 16, data);
}

void WriteText(const std::string& path, const std::string& bytes) {
    // Copies the string's bytes unchanged into the file, so binary wave data passes through
    // intact.
    TempFolder::write(path, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

TEST(Waveform, OnePeakPerMillisecondOfTheFirstMinute) {
    TempFolder folder;
    // 48 kHz stereo: silence for 10 ms, then half scale up and down each frame.
    const std::string path = folder.file("wave.wav");
    // 48 * 30 frames at 48 kHz is 30 ms. The first 480 frames (10 ms) are zero, and 16384 is half
    // of full 16-bit scale.
    WriteText(path, Wave16(48000, 2, 48 * 30,
                           [](int i) { return i < 480 ? 0 : (i % 2 ? 16384 : -16384); }));
    Result<Waveform> wave = WaveformBuilder::whole(path);
    ASSERT_TRUE(Succeeded(wave));
    EXPECT_EQ(wave.value().ms(), 30);
    // Milliseconds 0 to 9 are all silent, so their peak is zero. Millisecond 10 is the first to
    // reach plus and minus one half.
    EXPECT_FLOAT_EQ(wave.value().peaks()[9].high, 0.0f);
    EXPECT_NEAR(wave.value().peaks()[10].high, 0.5, 0.01);
    EXPECT_NEAR(wave.value().peaks()[10].low, -0.5, 0.01);
    // The span from 5 to 12 ms straddles the silence and the tone, and its high is the larger one,
    // 0.5.
    const Peak spanned = wave.value().span(5, 12);
    EXPECT_NEAR(spanned.high, 0.5, 0.01);
    EXPECT_FLOAT_EQ(wave.value().span(40, 50).high, 0.0f) << "nothing beyond the sound";

    // Two minutes of sound: the summary stops at the minute, the length is known whole.
    const std::string longPath = folder.file("long.wav");
    WriteText(longPath, test::SilentWave(120));
    Result<std::unique_ptr<WaveformBuilder>> builder = WaveformBuilder::open(longPath);
    ASSERT_TRUE(Succeeded(builder));
    int steps = 0;
    // Steps of 8000 are taken until step returns false. More than ten steps shows the two minutes
    // are not read in one go.
    while (builder.value()->step(8000)) {
        ++steps;
    }
    EXPECT_GT(steps, 10) << "a piece at a time";
    EXPECT_EQ(builder.value()->waveform().ms(), Waveform::kLimitMs);
    EXPECT_EQ(builder.value()->waveform().soundMs(), 120'000);

    // A missing file reports NotFound on open, not an empty waveform.
    EXPECT_EQ(WaveformBuilder::open(folder.file("none.wav")).kind(), ErrorKind::NotFound);
}

TEST(SoundClip, CutsTheStretchAskedForAtTheSoundsRate) {
    TempFolder folder;
    const std::string path = folder.file("ramp.wav");
    // At 8000 frames a second, frame i holds the value i and lasts 1/8 ms. One second of frames
    // makes a 1000 ms clip.
    WriteText(path, Wave16(8000, 1, 8000, [](int i) { return i; }));
    Result<SoundClip> clip = SoundClip::load(path);
    ASSERT_TRUE(Succeeded(clip));
    EXPECT_EQ(clip.value().rate(), 8000);
    EXPECT_EQ(clip.value().ms(), 1000);
    const std::string excerpt = folder.file("excerpt.wav");
    ASSERT_TRUE(Succeeded(clip.value().writeExcerpt(250, 100, excerpt)));
    const std::vector<std::uint8_t> bytes = TempFolder::read(excerpt);
    // 100 ms at 8 frames per ms is 800 frames of two bytes, after the 44-byte header.
    ASSERT_EQ(bytes.size(), 44u + 800 * 2);
    // 250 ms times 8 frames per ms is frame 2000, and the ramp stores its own index there. The
    // last of the 800 frames is 2799.
    EXPECT_EQ(bytes[44] | bytes[45] << 8, 2000) << "the first frame is the one at 250 ms";
    EXPECT_EQ(bytes[44 + 799 * 2] | bytes[45 + 799 * 2] << 8, 2799);

    // From 900 ms to the end of a 1000 ms clip is 100 ms, again 800 frames.
    ASSERT_TRUE(Succeeded(clip.value().writeExcerpt(900, -1, excerpt)));
    EXPECT_EQ(TempFolder::read(excerpt).size(), 44u + 800 * 2) << "to the end";
    ASSERT_TRUE(Succeeded(clip.value().writeExcerpt(5000, -1, excerpt)));
    EXPECT_EQ(TempFolder::read(excerpt).size(), 44u) << "past the end: no sound, still a wave";

    // 62 s at 96 kHz, three channels: the first minute and a second, at 48 kHz stereo.
    const std::string big = folder.file("big.wav");
    // Eight-bit samples, 96000 frames a second times three channels times 62 seconds of bytes.
    WriteText(big, test::WaveFile(96000, 3, 8, std::string(96000 * 3 * 62, '\x80')));
    Result<SoundClip> bounded = SoundClip::load(big);
    ASSERT_TRUE(Succeeded(bounded));
    EXPECT_EQ(bounded.value().rate(), 48000);
    EXPECT_EQ(bounded.value().channels(), 2);
    // The loaded clip is converted to 48 kHz stereo and cut to kLimitMs, however long the file is.
    EXPECT_EQ(bounded.value().ms(), SoundClip::kLimitMs);
}

TEST(TickScale, MapsTicksAndPixelsBothWays) {
    // Four pixels per tick, with tick 11 at the left edge.
    TickScale scale{4.0, 11};
    EXPECT_EQ(scale.left(11), 0.0);
    EXPECT_EQ(scale.left(12), 4.0);
    EXPECT_EQ(scale.tickAt(0, 100), 11);
    // Pixels 0 to just under 4 all fall in tick 11. Pixel 4 starts tick 12.
    EXPECT_EQ(scale.tickAt(3.9, 100), 11);
    EXPECT_EQ(scale.tickAt(4.0, 100), 12);
    // Results are clamped to ticks 1 to 100, whichever side the pixel falls on.
    EXPECT_EQ(scale.tickAt(10'000, 100), 100) << "clamped to the talk";
    EXPECT_EQ(scale.tickAt(-50, 100), 1);
    // Pixel 2 is halfway into tick 11. Tick 11 starts at 10 ticks of 50 ms, which is 500 ms, and
    // half a tick adds 25 ms.
    EXPECT_DOUBLE_EQ(scale.msAt(2.0), 10 * 50 + 25);
    // 40 pixels at 4 per tick show 10 ticks. Putting tick 50 ninth means the first is 42.
    scale.reveal(50, 40);  // 10 ticks shown, the last maybe in part: the playhead is the 9th
    EXPECT_EQ(scale.first, 42);
    // Tick 3 lies before the shown range, so the scale jumps back until tick 3 is the first shown.
    scale.reveal(3, 40);
    EXPECT_EQ(scale.first, 3);
}

TEST(PictureFit, ContainCoverAndCrop) {
    // 200 x 100: red with a blue first column.
    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(qRgb(255, 0, 0));
    for (int y = 0; y < 100; ++y) {
        picture.setPixel(0, y, qRgb(0, 0, 255));
    }
    // Reads a 1-based row and column from the 400-wide frame and drops the alpha byte, so colours
    // compare as plain RGB.
    const auto at = [](const FramePixels& frame, int row, int column) {
        return ToQRgb(frame[static_cast<std::size_t>((row - 1) * 400 + column - 1)]) & 0xFFFFFF;
    };
    const QRgb red = 0xFF0000;
    const QRgb white = 0xFFFFFF;

    // Contain doubles 200 by 100 to 400 by 200 and centres it, leaving 100 white rows above and
    // below.
    const FramePixels contain = FitPicture(picture, Fit::Contain);
    EXPECT_EQ(at(contain, 1, 200), white) << "bars above";
    EXPECT_EQ(at(contain, 200, 200), red);
    EXPECT_EQ(at(contain, 400, 200), white) << "and below";

    // Cover scales by four to 800 by 400, filling every row. 200 columns are cut from each side,
    // so frame column 1 comes from source column 50.
    const FramePixels cover = FitPicture(picture, Fit::Cover);
    EXPECT_EQ(at(cover, 1, 200), red);
    EXPECT_EQ(at(cover, 400, 200), red);
    EXPECT_EQ(at(cover, 200, 1), red) << "the sides are cut off, the blue column with them";

    const FramePixels crop = FitPicture(picture, Fit::Crop);
    auto store = std::make_unique<PictureStoreArray>();
    // CaptureFrame writes the same picture into set 1, frame 1 of a picture store, as the main
    // window's capture does. The crop fit must match that byte for byte.
    CaptureFrame(picture, *store, 1, 1);
    EXPECT_EQ(std::memcmp(crop.data(), store->frameData(1, 1), crop.size() * 4), 0)
        << "crop is the window's capture";
    // Crop does not scale, so row 50 at column 300 lies outside the 200 by 100 picture and shows
    // the white background.
    EXPECT_EQ(at(crop, 50, 300), white);
}

}  // namespace
}  // namespace mumblo::studio
