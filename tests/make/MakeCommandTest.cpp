// mumblo-talk make and draft, run as the user runs them.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "app/SetCapture.h"
#include "core/AppState.h"
#include "pictures/CaptureFrame.h"
#include "talk/TalkFile.h"
#include "tests/support/FileBytes.h"
#include "tests/support/ListedFakes.h"
#include "tests/support/RunProgram.h"
#include "tests/support/ScriptedMessageBoxes.h"
#include "tests/support/Succeeded.h"
#include "tests/support/TempFolder.h"

namespace mumblo {
namespace {

using test::RunProgram;
using test::TempFolder;

// Runs the built tool as its own process with these arguments; status and err are checked below
// against the codes and messages the tool gives.
test::ProgramRun Talk(const std::vector<std::string>& args) {
    return RunProgram(MUMBLO_TALK_PROGRAM, args);
}

// Colours that differ from pixel to pixel, so a picture moved by one row or column shows.
QImage Pattern(int width, int height, int seed) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Red steps by 7 per column and 1 per row, green by 5 per row and 1 every second
            // column, blue follows x XOR y; the & 255 wraps each into 0..255, and the seed shifts
            // red so the two patterns differ.
            image.setPixel(x, y,
                           qRgb((x * 7 + y + seed) & 255, (y * 5 + x / 2) & 255, (x ^ y) & 255));
        }
    }
    return image;
}

// 16 kHz, 16-bit mono: silence holding 1 kHz tone bursts [from, to) ms.
std::string ToneWave(int durationMs, const std::vector<std::pair<int, int>>& bursts) {
    const int rate = 16000;
    std::string data;
    // One sample every 1/16000 s, so 2000 ms gives 32000 samples, each silent unless a burst
    // covers it.
    for (int i = 0; i < durationMs * rate / 1000; ++i) {
        const double ms = i * 1000.0 / rate;
        double value = 0;
        for (const auto& [from, to] : bursts) {
            if (ms >= from && ms < to) {
                // sin(2π·ms) completes one cycle each millisecond, which is the 1 kHz tone at 16
                // samples a cycle; the 0.5 keeps it at half of full scale.
                value = 0.5 * std::sin(2 * std::numbers::pi * ms);
            }
        }
        // Scaling by 32767 gives a signed 16-bit sample; going through int16_t to uint16_t keeps
        // the two's-complement bits of negative values for the two bytes written.
        test::PutLe(data, static_cast<std::uint16_t>(static_cast<std::int16_t>(value * 32767)), 2);
    }
    // Wraps the samples in a wave file of 16000 Hz, one channel and 16 bits.
    return test::WaveFile(rate, 1, 16, data);
}

// Writes the string's bytes unchanged, so it also serves for binary content such as the wave files
// built above.
void WriteText(const std::string& path, const std::string& text) {
    TempFolder::write(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::unique_ptr<AppState> ReadTalk(const std::string& path) {
    auto state = std::make_unique<AppState>();
    // EXPECT rather than ASSERT: a failed read is reported and the test goes on with whatever the
    // state holds.
    EXPECT_TRUE(test::Succeeded(ReadTalkFile(*state, path)));
    return state;
}

// The track as text, one character a tick: '.' first picture, '#' second; the set when not 1.
std::string Track(const AppState& state) {
    std::string text;
    // Ticks are counted from 1 up to the track's length.
    for (int t = 1; t <= state.TalkTrack.length().toInt(); ++t) {
        // Any frame value other than 2 shows as '.', so a closed mouth and an empty cell read
        // alike.
        text += state.TalkTrack(TrackRow::Frame, t) == 2 ? '#' : '.';
        // The set number follows its tick's character, so a closed tick in set 2 reads ".2".
        if (state.TalkTrack(TrackRow::Set, t) != 1) {
            text += std::to_string(state.TalkTrack(TrackRow::Set, t).toInt());
        }
    }
    return text;
}

// Two seconds, the mouth open on ticks 11-16 and 25-29.
const std::string kTwoBursts = ToneWave(2000, {{500, 800}, {1200, 1450}});
// Forty ticks cover two seconds, so a tick is 50 ms: the 500–800 ms burst fills ticks 11–16 and
// the 1200–1450 ms burst fills 25–29, leaving 10, 8 and 11 closed ticks around them.
const std::string kTwoBurstsTrack = std::string(10, '.') + std::string(6, '#') +
                                    std::string(8, '.') + std::string(5, '#') +
                                    std::string(11, '.');

class MakeCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // large.png and large.bmp are saved from one pattern, as are small.bmp and small.jpg, so
        // make can be given one format while the window captures the other.
        Pattern(450, 420, 0).save(QString::fromStdString(in.file("large.png")));
        Pattern(450, 420, 0).save(QString::fromStdString(in.file("large.bmp")));
        Pattern(300, 200, 9).save(QString::fromStdString(in.file("small.bmp")));
        Pattern(300, 200, 9).save(QString::fromStdString(in.file("small.jpg")));
        WriteText(in.file("speech.wav"), kTwoBursts);
    }

    // in holds the sources; out starts empty, so its listing shows exactly what the tool wrote.
    TempFolder in, out;
};

TEST_F(MakeCommand, MakesTheTalkTheWindowWouldMakeFromTheSameFiles) {
    const auto run = Talk({"make", "-o", out.file("talk.mbl"), "--set", in.file("large.png"),
                           in.file("small.bmp"), "--sound", in.file("speech.wav")});
    // The error stream is shown when the run fails, and must be empty on success: no warning for a
    // sound under a minute.
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const auto made = ReadTalk(out.file("talk.mbl"));
    EXPECT_EQ(made->SetCount, 1);
    EXPECT_EQ(Track(*made), kTwoBurstsTrack);
    // The sound is copied beside the talk as talk.mbs, byte for byte the given wave.
    EXPECT_EQ(TempFolder::read(out.file("talk.mbs")), TempFolder::read(in.file("speech.wav")));

    // The window captures the bitmaps holding the same pixels.
    auto window = std::make_unique<AppState>();
    // Starting the window from no sets makes the single capture below bring the count to 1, as
    // make did.
    window->SetCount = 0;
    test::ScriptedMessageBoxes boxes({IDNO});
    test::ListedScreens screens(*window);
    SetCapture(*window, boxes, screens)
        .click({0, in.path(), "large.bmp"}, {0, in.path(), "small.bmp"});
    ASSERT_EQ(window->SetCount, 1);
    // Compares the whole picture store as raw 32-bit cells, so every set and frame must match, not
    // only the first.
    EXPECT_EQ(std::memcmp(made->PictureStore.data(), window->PictureStore.data(),
                          sizeof(std::int32_t) * PictureStoreArray::kElements),
              0);
}

TEST_F(MakeCommand, FillsTheTrackAsAsked) {
    // A 700 ms pause between 900 and 1600 ms turns to the next set in its middle, at tick 26.
    WriteText(in.file("two phrases.wav"), ToneWave(2000, {{200, 900}, {1600, 2000}}));
    // Open from 200 to 900 ms gives closed ticks 1–4 and open ticks 5–18; closed ticks 19–25 then
    // fill the first half of the pause.
    const std::string phrases = std::string(4, '.') + std::string(14, '#') + std::string(7, '.');
    std::string phrasesCycled;
    // From tick 26 to the end every tick carries set 2; the mouth opens again at tick 33, as 1600
    // ms is 32 ticks of 50 ms.
    for (int t = 26; t <= 40; ++t) {
        phrasesCycled += t >= 33 ? "#2" : ".2";
    }
    const std::vector<std::string> twoSets = {"--set", in.file("large.png"), in.file("small.jpg"),
                                              "--set", in.file("small.jpg"), in.file("large.png")};
    struct Case {
        const char* what;
        std::vector<std::string> options;
        std::string sound;
        std::string track;
    };
    // The lead case opens each burst one tick earlier, at ticks 10 and 24, and closes it at the
    // same tick as without a lead.
    const std::vector<Case> cases = {
        {"closed", {"--track", "closed"}, "speech.wav", std::string(40, '.')},
        {"one set", {}, "two phrases.wav", phrases + std::string(7, '.') + std::string(8, '#')},
        {"cycled sets", {"--sets", "cycle"}, "two phrases.wav", phrases + phrasesCycled},
        {"a lead of 50 ms",
         {"--lead-ms", "50"},
         "speech.wav",
         std::string(9, '.') + std::string(7, '#') + std::string(7, '.') + std::string(6, '#') +
             std::string(11, '.')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case writes over the same talk.mbl and reads it back before the next run replaces
        // it.
        std::vector<std::string> args = {"make", "-o", out.file("talk.mbl")};
        args.insert(args.end(), twoSets.begin(), twoSets.end());
        args.insert(args.end(), {"--sound", in.file(c.sound)});
        args.insert(args.end(), c.options.begin(), c.options.end());
        const auto run = Talk(args);
        ASSERT_EQ(run.status, 0) << run.err;
        const auto made = ReadTalk(out.file("talk.mbl"));
        // Both sets are stored in every case; only the cycled case has ticks in set 2.
        EXPECT_EQ(made->SetCount, 2);
        EXPECT_EQ(Track(*made), c.track);
    }
}

TEST_F(MakeCommand, RefusesWithAMessageAndWritesNothing) {
    // A full-size file of bytes 7 sits at the output path before each case; a refused run must
    // leave these bytes untouched.
    const std::vector<std::uint8_t> earlier(talkfile::kFileSize, 7);
    WriteText(in.file("notes.wav"), "not a sound");
    WriteText(in.file("notes.png"), "not a picture");
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int status;
        std::string said;  // the path as given, for the files at fault
    };
    const std::string talk = out.file("talk.mbl");
    const std::string large = in.file("large.png"), small = in.file("small.bmp");
    const std::string sound = in.file("speech.wav");
    // Status 1 is expected when a file cannot be read or written, 2 when the arguments themselves
    // are refused, as with a one-picture set or five sets.
    const std::vector<Case> cases = {
        {"a missing picture",
         {"-o", talk, "--set", large, in.file("gone.png"), "--sound", sound},
         1,
         in.file("gone.png") + ": no such file or directory"},
        {"no picture",
         {"-o", talk, "--set", in.file("notes.png"), small, "--sound", sound},
         1,
         in.file("notes.png") + ": cannot be loaded: damaged or not a picture"},
        {"an unreadable sound",
         {"-o", talk, "--set", large, small, "--sound", in.file("notes.wav")},
         1,
         in.file("notes.wav") + ": cannot be read: not a wave file"},
        {"a missing sound",
         {"-o", talk, "--set", large, small, "--sound", in.file("gone.wav")},
         1,
         in.file("gone.wav") + ": cannot be read: no such file or directory"},
        {"a folder that cannot be written",
         {"-o", out.file("gone/talk.mbl"), "--set", large, small, "--sound", sound},
         1,
         "gone/talk.mbl"},
        {"a name the window refuses",
         {"-o", out.file(".mbl"), "--set", large, small, "--sound", sound},
         1,
         "name"},
        {"a set of one picture", {"-o", talk, "--set", large, "--sound", sound}, 2, "--set"},
        {"five sets",
         {"-o", talk, "--set", large, small, "--set", large, small, "--set", large, small, "--set",
          large, small, "--set", large, small, "--sound", sound},
         2,
         "--set"},
        {"a talk not named .mbl",
         {"-o", out.file("talk.wav"), "--set", large, small, "--sound", sound},
         2,
         ".mbl"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rewritten for every case, so one case's outcome cannot leave a changed file for the next
        // to check.
        TempFolder::write(talk, earlier);
        std::vector<std::string> args = {"make"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto run = Talk(args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        // The refusal is exactly one line of error text.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        // No companion sound or other file may appear beside the earlier talk.
        EXPECT_EQ(out.names(), std::vector<std::string>{"talk.mbl"});
        EXPECT_EQ(TempFolder::read(talk), earlier);
    }
}

TEST_F(MakeCommand, ASoundOverAMinuteGivesAMinuteWithAWarning) {
    // A 61-second silent wave, one second past the limit.
    WriteText(in.file("long.wav"), test::SilentWave(61));
    const auto run = Talk({"make", "-o", out.file("talk.mbl"), "--set", in.file("large.png"),
                           in.file("small.bmp"), "--sound", in.file("long.wav")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("warning: " + in.file("long.wav") + ": longer than one minute"),
              std::string::npos)
        << run.err;
    // 1200 ticks is 60 s at 20 ticks a second: the sound is cut to its first minute.
    EXPECT_EQ(ReadTalk(out.file("talk.mbl"))->TalkTrack.length(), 1200);
}

TEST_F(MakeCommand, TransparentPartsShowTheCaptureBackground) {
    // ARGB32 filled with Qt::transparent has alpha 0 everywhere, so every captured cell comes from
    // the background.
    QImage clear(500, 500, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    clear.save(QString::fromStdString(in.file("clear.png")));
    const auto run = Talk({"make", "-o", out.file("talk.mbl"), "--set", in.file("clear.png"),
                           in.file("clear.png"), "--sound", in.file("speech.wav")});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto made = ReadTalk(out.file("talk.mbl"));
    // Checks the first cell of set 1 frame 1 and the cell at row and column 400 of frame 2.
    EXPECT_EQ(made->PictureStore(1, 1, 1, 1), kCaptureBackground);
    EXPECT_EQ(made->PictureStore(1, 2, 400, 400), kCaptureBackground);
}

TEST_F(MakeCommand, DraftReplacesTheTrackAndKeepsThePictures) {
    const std::string talk = out.file("talk.mbl");
    // --track closed gives a track of 40 closed ticks in set 1, for draft to replace.
    ASSERT_EQ(Talk({"make", "-o", talk, "--set", in.file("large.png"), in.file("small.bmp"),
                    "--sound", in.file("speech.wav"), "--track", "closed"})
                  .status,
              0);
    const auto closed = ReadTalk(talk);
    const auto run = Talk({"draft", talk});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto drafted = ReadTalk(talk);
    // draft rebuilds the track from talk.mbs, giving what make gives by default for that sound.
    EXPECT_EQ(Track(*drafted), kTwoBurstsTrack);
    EXPECT_EQ(drafted->SetCount, 1);
    EXPECT_EQ(std::memcmp(drafted->PictureStore.data(), closed->PictureStore.data(),
                          sizeof(std::int32_t) * PictureStoreArray::kElements),
              0);

    // Without its sound, or damaged, the talk stays as it was.
    const std::vector<std::uint8_t> before = TempFolder::read(talk);
    // With the companion sound gone, draft must fail naming talk.mbs and leave the talk file byte
    // for byte as before.
    std::filesystem::remove(out.file("talk.mbs"));
    const auto noSound = Talk({"draft", talk});
    EXPECT_EQ(noSound.status, 1);
    EXPECT_NE(noSound.err.find("talk.mbs"), std::string::npos) << noSound.err;
    EXPECT_EQ(TempFolder::read(talk), before);

    // The sound is restored, so the only fault left is the talk itself.
    WriteText(out.file("talk.mbs"), kTwoBursts);
    std::vector<std::uint8_t> damaged = before;
    // Cutting the talk to 1000 bytes makes it unreadable as a talk.
    damaged.resize(1000);
    TempFolder::write(talk, damaged);
    const auto damagedRun = Talk({"draft", talk});
    EXPECT_EQ(damagedRun.status, 1);
    EXPECT_NE(damagedRun.err.find("talk.mbl"), std::string::npos) << damagedRun.err;
    // A talk that cannot be read is not rewritten, so its damaged bytes stay as they were.
    EXPECT_EQ(TempFolder::read(talk), damaged);
}

}  // namespace
}  // namespace mumblo
