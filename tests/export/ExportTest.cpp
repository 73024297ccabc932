/*
 * Exports small talks built by MakeTalk to MP4, GIF and numbered PNG files. Each result is decoded
 * with Decode and every frame is compared with pictures ExpectedRgb draws from test::TestPixel.
 * MP4 frames are compared by PSNR after the YUV 4:2:0 conversion an encoder's input gets; GIF and
 * PNG pixels must match exactly. Other tests cover merging equal pictures into runs, a sound in
 * step with the mouth that lasts the talk or is dropped with a warning, and a false progress
 * return stopping every format with a Cancelled error.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "export/TalkExport.h"
#include "export/TalkPictures.h"
#include "tests/export/DecodedMedia.h"
#include "tests/support/Succeeded.h"
#include "tests/support/TalkBuilder.h"
#include "tests/support/TempFolder.h"

namespace mumblo {
namespace {

using test::Decode;
using test::DecodedMedia;
using test::MakeTalk;
using test::TempFolder;
using test::TrackSpan;

// The picture the window shows for set/frame, or its background, as RGB24 enlarged `scale` times;
// made from the test's own pixel rule.
std::vector<std::uint8_t> ExpectedRgb(int picture, int scale = 1, int captured = kSetCount) {
    // Picture numbers hold two frames per set: picture 5 is set 3, frame 1. Sets above `captured`
    // are black. Each source pixel becomes a scale-by-scale block, read at row y/scale+1 and
    // column x/scale+1, counted from 1.
    const int side = kPictureSide * scale;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(side * side * 3));
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            std::uint32_t colour = 0x0000FFFF;  // the window's yellow, as 0x00BBGGRR
            if (picture != kBackgroundPicture) {
                const int set = (picture - 1) / 2 + 1;
                const int frame = (picture - 1) % 2 + 1;
                colour = set <= captured ? static_cast<std::uint32_t>(test::TestPixel(
                                               set, frame, y / scale + 1, x / scale + 1))
                                         : 0;
            }
            std::uint8_t* pixel = &rgb[static_cast<std::size_t>((y * side + x) * 3)];
            // Bytes go out as red, green, blue from the low byte up, so the yellow gives FF FF 00.
            pixel[0] = colour & 0xFF;
            pixel[1] = (colour >> 8) & 0xFF;
            pixel[2] = (colour >> 16) & 0xFF;
        }
    }
    return rgb;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    // Binary mode writes the bytes unchanged.
    std::ofstream(path, std::ios::binary) << bytes;
}

Result<> Export(const Talk& talk, ExportFormat format, const std::string& path,
                const std::string& sound = {}, int scale = 1,
                std::vector<std::string>* warnings = nullptr) {
    // Progress always asks to go on; each warning is stored as "file: reason" when a list is
    // given.
    const ExportRequest request{talk, sound, scale, [](long, long) { return true; },
                                [warnings](const std::string& file, const std::string& reason) {
                                    if (warnings != nullptr) {
                                        warnings->push_back(file + ": " + reason);
                                    }
                                }};
    return ExportTalk(request, format, path);
}

// ------------------------------------------------------------------ what is on view

TEST(TalkPicturesTest, EqualPicturesAreMergedIntoRuns) {
    // Only set 1 captured: sets 3 and 4 are black alike and show as one picture.
    auto talk = MakeTalk({{2, 1, 1}, {3, 3, 1}, {1, 4, 2}, {2, 1, 1}}, 1);
    // Spans are {ticks, set, frame}: 2+3+1+2 make eight ticks. Both black pictures merge into
    // PictureOf(3, 1), and runs count ticks from 1 inclusive, so the black run is ticks 3 to 6.
    const std::vector<int> pictures = MergeEqualPictures(*talk, PicturesOnView(*talk));
    const int black = PictureOf(3, 1);
    EXPECT_EQ(pictures, (std::vector<int>{1, 1, black, black, black, black, 1, 1}));
    const std::vector<PictureRun> runs = RunsOf(pictures);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[1].from, 3);
    EXPECT_EQ(runs[1].to, 6);
    EXPECT_EQ(runs[1].picture, black);
}

// ------------------------------------------------------------------ MP4

// 30 ticks: the mouth first opens at tick 11, which the video shows from 0.5 s.
std::vector<TrackSpan> LivelyTrack() {
    // Spans of 10, 6, 4, 5 and 5 ticks add up to 30. The first open frame, set 1 frame 2, begins
    // at tick 11, which starts at (11 − 1) × 0.05 = 0.5 s.
    return {{10, 1, 1}, {6, 1, 2}, {4, 2, 1}, {5, 3, 2}, {5, 4, 1}};
}
constexpr double kFirstOpen = 0.5;
constexpr int kLivelyTicks = 30;

TEST(Mp4ExportTest, OneFramePerTickShowingThePlayedPicture) {
    TempFolder folder;
    auto talk = MakeTalk(LivelyTrack());
    WriteFile(folder.file("t.mbs"), test::ClickWave(3.0, kFirstOpen));
    ASSERT_TRUE(test::Succeeded(
        Export(*talk, ExportFormat::Mp4, folder.file("t.mp4"), folder.file("t.mbs"))));

    const DecodedMedia media = Decode(folder.file("t.mp4"));
    ASSERT_TRUE(media.opened);
    // One frame per 50 ms tick at 20 fps: 30 frames lasting 1.5 s.
    ASSERT_EQ(media.frames.size(), static_cast<std::size_t>(kLivelyTicks));
    EXPECT_EQ(media.frameRate.num, 20);
    EXPECT_EQ(media.frameRate.den, 1);
    EXPECT_NEAR(media.duration, kLivelyTicks * 0.05, 0.001);
    const std::vector<int> pictures = PicturesOnView(*talk);
    // Ticks at and beside the span boundaries, where a frame off by one would show the wrong
    // picture.
    for (int tick : {1, 10, 11, 16, 17, 21, 26, 30}) {
        const test::DecodedFrame& frame = media.frames[static_cast<std::size_t>(tick - 1)];
        EXPECT_NEAR(frame.start, (tick - 1) * 0.05, 1e-6) << "tick " << tick;
        ASSERT_EQ(frame.format, AV_PIX_FMT_YUV420P);
        ASSERT_EQ(frame.width, 400);
        const auto expected =
            test::ToYuv420(ExpectedRgb(pictures[static_cast<std::size_t>(tick - 1)]), 400);
        // 40 dB allows for the encoder's loss against a reference converted the way its input was.
        EXPECT_GE(test::Psnr(test::Joined(frame), expected), 40.0) << "tick " << tick;
    }
}

TEST(Mp4ExportTest, SoundIsInStepWithTheMouthAlsoWithoutEditLists) {
    TempFolder folder;
    auto talk = MakeTalk(LivelyTrack());
    WriteFile(folder.file("t.mbs"), test::ClickWave(3.0, kFirstOpen));
    ASSERT_TRUE(test::Succeeded(
        Export(*talk, ExportFormat::Mp4, folder.file("t.mp4"), folder.file("t.mbs"))));
    const auto open = ExpectedRgb(PictureOf(1, 2));
    // Decoded once as an edit-list-aware player reads it and once ignoring edit lists; both must
    // put the click within one tick, 0.05 s, of the first frame showing the open picture.
    for (const bool ignoreEditList : {false, true}) {
        const DecodedMedia media = Decode(folder.file("t.mp4"), ignoreEditList);
        ASSERT_TRUE(media.hasSound);
        const auto click = std::find_if(media.sound.begin(), media.sound.end(),
                                        [](float s) { return std::fabs(s) > 0.3f; });
        ASSERT_NE(click, media.sound.end());
        // soundStart is added so that an audio stream starting later than the video still counts
        // toward the click's time.
        const double clickTime =
            media.soundStart + double(click - media.sound.begin()) / media.sampleRate;
        const auto shown =
            std::find_if(media.frames.begin(), media.frames.end(), [&](const auto& f) {
                return test::Psnr(test::Joined(f), test::ToYuv420(open, 400)) >= 40.0;
            });
        ASSERT_NE(shown, media.frames.end());
        EXPECT_NEAR(clickTime, shown->start, 0.05) << "edit lists ignored: " << ignoreEditList;
    }
}

TEST(Mp4ExportTest, SoundLastsTheTalkOrIsLeftOutWithAWarning) {
    struct Case {
        const char* name;
        std::optional<double> soundSeconds;  // none: no companion
        bool hasSound;
    };
    const Case cases[] = {
        {"a longer sound is cut", 3.0, true},
        {"a shorter sound ends in silence", 0.4, true},
        {"a missing sound leaves the video silent", std::nullopt, false},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        auto talk = MakeTalk(LivelyTrack());
        // Without a sound the file is never written, so the export finds nothing at that path.
        if (c.soundSeconds) {
            WriteFile(folder.file("t.mbs"), test::ClickWave(*c.soundSeconds, -1));
        }
        std::vector<std::string> warnings;
        ASSERT_TRUE(test::Succeeded(Export(*talk, ExportFormat::Mp4, folder.file("t.mp4"),
                                           folder.file("t.mbs"), 1, &warnings)))
            << c.name;
        const DecodedMedia media = Decode(folder.file("t.mp4"));
        EXPECT_EQ(media.hasSound, c.hasSound) << c.name;
        EXPECT_EQ(warnings.size(), c.hasSound ? 0u : 1u) << c.name;
        EXPECT_EQ(media.frames.size(), static_cast<std::size_t>(kLivelyTicks)) << c.name;
        if (c.hasSound) {
            // The encoder's lead-in aside, the sound covers the talk and no more.
            const double seconds = double(media.sound.size()) / media.sampleRate;
            // kLivelyTicks × 0.05 = 1.5 s, whether the source lasted 3 s or 0.4 s.
            EXPECT_NEAR(seconds, kLivelyTicks * 0.05, 0.03) << c.name;
        }
    }
}

// ------------------------------------------------------------------ GIF and frames

TEST(GifExportTest, RunsBecomeFramesOfExactColoursAndLengths) {
    TempFolder folder;
    // Set 2 is never captured: its two pictures are black alike and make one run.
    auto talk = MakeTalk({{3, 1, 1}, {1, 1, 2}, {2, 2, 1}, {4, 2, 2}, {2, 1, 1}}, 1);
    // With only set 1 captured, the spans make four runs: set 2's two black pictures over six
    // ticks become one 0.3 s frame starting at 0.2 s.
    ASSERT_TRUE(test::Succeeded(Export(*talk, ExportFormat::Gif, folder.file("t.gif"))));

    const DecodedMedia media = Decode(folder.file("t.gif"));
    ASSERT_TRUE(media.opened);
    struct Run {
        double start;
        double length;
        int picture;
    };
    const Run runs[] = {{0, 0.15, PictureOf(1, 1)},
                        {0.15, 0.05, PictureOf(1, 2)},
                        {0.2, 0.3, PictureOf(2, 1)},
                        {0.5, 0.1, PictureOf(1, 1)}};
    ASSERT_EQ(media.frames.size(), std::size(runs));
    for (std::size_t i = 0; i < std::size(runs); ++i) {
        EXPECT_NEAR(media.frames[i].start, runs[i].start, 1e-6) << "frame " << i;
        EXPECT_NEAR(media.frames[i].duration, runs[i].length, 1e-6) << "frame " << i;
        // Few colours: each picture keeps them exactly.
        EXPECT_EQ(media.frames[i].planes[0], ExpectedRgb(runs[i].picture, 1, 1)) << "frame " << i;
    }
    // It loops: the application extension that asks for repeats is there.
    const auto bytes = TempFolder::read(folder.file("t.gif"));
    // std::end on the literal points past its terminating NUL, so one is taken off to search for
    // the eleven visible characters alone.
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), std::begin("NETSCAPE2.0"),
                          std::end("NETSCAPE2.0") - 1),
              bytes.end());
}

TEST(FrameExportTest, OnePngPerTickEnlargedWithSharpPixels) {
    TempFolder folder;
    auto talk = MakeTalk({{2, 1, 1}, {1, 3, 2}});
    // Scale 2 makes each 400-pixel side 800; the target here is a folder, not a file.
    ASSERT_TRUE(test::Succeeded(Export(*talk, ExportFormat::PngFrames, folder.path(), {}, 2)));
    std::vector<std::string> names = folder.names();
    // Sorted so the check does not rest on the order the folder lists its files.
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names, (std::vector<std::string>{"tick-0001.png", "tick-0002.png", "tick-0003.png"}));
    const int expected[] = {PictureOf(1, 1), PictureOf(1, 1), PictureOf(3, 2)};
    for (int tick = 1; tick <= 3; ++tick) {
        const DecodedMedia picture = Decode(folder.file(names[static_cast<std::size_t>(tick - 1)]));
        ASSERT_EQ(picture.frames.size(), 1u);
        EXPECT_EQ(picture.frames[0].width, 800);
        // PNG frames reach the test as RGB24 through KeepFrame and must match exactly, enlarged
        // pixel blocks included.
        EXPECT_EQ(picture.frames[0].planes[0], ExpectedRgb(expected[tick - 1], 2))
            << "tick " << tick;
    }
}

TEST(ExportTest, StopsWhenAsked) {
    for (const ExportFormat format :
         {ExportFormat::Mp4, ExportFormat::Gif, ExportFormat::PngFrames}) {
        TempFolder folder;
        auto talk = MakeTalk(LivelyTrack());
        long seen = 0;
        // The progress callback returns false once `done` reaches 5, so each export must stop with
        // ErrorKind::Cancelled before reporting all 30 ticks.
        const ExportRequest request{*talk,
                                    {},
                                    1,
                                    [&seen](long done, long) {
                                        seen = done;
                                        return done < 5;
                                    },
                                    {}};
        // PNG frames go into a folder; the other formats go into one file.
        const std::string target =
            format == ExportFormat::PngFrames ? folder.path() : folder.file("t.out");
        const Result<> stopped = ExportTalk(request, format, target);
        ASSERT_FALSE(stopped.ok());
        EXPECT_EQ(stopped.kind(), ErrorKind::Cancelled);
        EXPECT_LT(seen, kLivelyTicks);
    }
}

}  // namespace
}  // namespace mumblo
