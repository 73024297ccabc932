/*
 * Runs SdlSoundPlayer against SDL audio drivers picked through SDL_AUDIODRIVER, which each fixture
 * sets before the player exists and restores afterwards. The parameterised tests run under both
 * the dummy and the disk driver. The disk-driver tests read back the raw bytes the device was
 * given to check what was really heard. They cover waiting and non-waiting plays, replacement of a
 * playing sound, quick refusal of unplayable files, abortWait, the played position, shutdown of
 * SDL audio with the player, and an unknown driver.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/stat.h>

#include <QByteArray>
#include <QTemporaryDir>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/SdlSoundPlayer.h"
#include "tests/support/FileBytes.h"

namespace mumblo {
namespace {

using test::PutLe;
using test::SilentWave;
using test::WaveFile;

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    // Steady clock, so wall-clock changes cannot make a timing check pass or fail.
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // The default-constructed end iterator reads to end of file; a missing file gives an empty
    // string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs a test with the given SDL audio driver; "disk" writes what the device plays into a file.
class DriverTest : public ::testing::Test {
protected:
    // Only the pointer is kept, so the driver name must outlive the fixture; string literals and
    // GetParam values do.
    explicit DriverTest(const char* driver) : driver_(driver) {}
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // TearDown puts this value back, an empty one when the variable was unset.
        oldDriver = qgetenv("SDL_AUDIODRIVER");
        qputenv("SDL_AUDIODRIVER", driver_);
        // Set for every driver; only "disk" writes to it, and each test gets its own file inside
        // its temporary directory.
        qputenv("SDL_DISKAUDIOFILE", QByteArray::fromStdString(deviceOutput().string()));
    }
    void TearDown() override {
        qputenv("SDL_AUDIODRIVER", oldDriver);
        qunsetenv("SDL_DISKAUDIOFILE");
    }

    std::string file(const std::string& name, const std::string& contents) {
        const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
        // The stream is a temporary, so the file is flushed and closed before the path is
        // returned.
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }
    // A FIFO with no writer: opening it for reading the ordinary way would wait for ever.
    std::string fifo() {
        const std::string path = dir.filePath(QStringLiteral("fifo.wav")).toStdString();
        // EXPECT rather than ASSERT, so the case list is still built when mkfifo fails.
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
        return path;
    }
    std::filesystem::path deviceOutput() const {
        return dir.filePath(QStringLiteral("device.raw")).toStdString();
    }

    QTemporaryDir dir;

private:
    const char* driver_;
    QByteArray oldDriver;
};

class SoundPlayerTest : public DriverTest, public ::testing::WithParamInterface<const char*> {
protected:
    // GetParam yields one of the driver names from the instantiation below.
    SoundPlayerTest() : DriverTest(GetParam()) {}
};

class DiskSoundPlayerTest : public DriverTest {
protected:
    DiskSoundPlayerTest() : DriverTest("disk") {}
};

TEST_P(SoundPlayerTest, WaitingPlayReturnsAfterTheSoundCallingBackMeanwhile) {
    const std::string second = file("second.wav", SilentWave(1.0));
    int callbacks = 0;
    {
        SdlSoundPlayer player([&] { ++callbacks; });
        const auto start = Clock::now();
        // A second of silence played with waiting: at least 0.8 s allows for timer slack, and at
        // least ten callbacks shows the callback keeps running during the wait.
        EXPECT_TRUE(player.sndPlaySound(second, SND_SYNC));
        const double took = SecondsSince(start);
        EXPECT_GE(took, 0.8);
        EXPECT_LT(took, 10.0);
        EXPECT_GE(callbacks, 10);
        EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    }
    // The braces end the player here, so this checks that its destructor shuts SDL audio down
    // again.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "the player leaves SDL audio running";
}

TEST_P(SoundPlayerTest, PlayWithoutWaitingReturnsAtOnce) {
    const std::string long_ = file("long.wav", SilentWave(10.0));
    int callbacks = 0;
    SdlSoundPlayer player([&] { ++callbacks; });
    const auto start = Clock::now();
    EXPECT_TRUE(player.sndPlaySound(long_, SND_ASYNC));
    // A 10 s sound returning within 4 s shows the call did not wait; no callback runs without a
    // waiting play.
    EXPECT_LT(SecondsSince(start), 4.0);
    EXPECT_EQ(callbacks, 0);
}

TEST_P(SoundPlayerTest, NewPlayReplacesASoundStillPlaying) {
    const std::string long_ = file("long.wav", SilentWave(10.0));
    const std::string short_ = file("short.wav", SilentWave(0.3));
    SdlSoundPlayer player;
    ASSERT_TRUE(player.sndPlaySound(long_, SND_ASYNC));
    const auto start = Clock::now();
    EXPECT_TRUE(player.sndPlaySound(short_, SND_SYNC));
    const double took = SecondsSince(start);
    // 0.24 s is the 0.3 s sound less slack; the upper bound of 5 s is well short of the 10 s sound
    // being replaced.
    EXPECT_GE(took, 0.24);
    EXPECT_LT(took, 5.0) << "the waiting play waited for the sound it replaced";
}

TEST_P(SoundPlayerTest, UnplayableFilesReturnFalseWithoutWaiting) {
    const std::string whole = SilentWave(1.0);
    const struct {
        const char* name;
        std::string path;
    } cases[] = {
        {"missing", dir.filePath(QStringLiteral("gone.wav")).toStdString()},
        {"empty", file("empty.wav", "")},
        {"text", file("text.wav", std::string(200, 'x'))},
        {"header cut short", file("header.wav", whole.substr(0, 30))},
        {"no frames", file("none.wav", WaveFile(8000, 1, 8, ""))},
        {"no channels", file("mute.wav", WaveFile(8000, 0, 8, std::string(8000, '\x80')))},
        // 16000 samples at 2 Hz: over two hours, gigabytes once converted for the device.
        {"longer than an hour", file("slow.wav", WaveFile(2, 1, 8, std::string(16000, '\x80')))},
        // A tiny damaged header at 1 Hz would make an hour of sound out of 3600 bytes.
        {"1 Hz", file("1hz.wav", WaveFile(1, 1, 8, std::string(3600, '\x80')))},
        {"16 MHz", file("16mhz.wav", WaveFile(16'000'000, 2, 16, std::string(64000, '\0')))},
        {"FIFO", fifo()},
        {"folder", dir.path().toStdString()},
    };
    // One player refuses every case in turn, so a refusal must not leave it unable to play, which
    // the last play checks.
    SdlSoundPlayer player;
    for (const auto& c : cases) {
        const auto start = Clock::now();
        // Each refusal must also come within a second, so opening the FIFO must not wait for a
        // writer.
        EXPECT_FALSE(player.sndPlaySound(c.path, SND_SYNC)) << c.name;
        EXPECT_LT(SecondsSince(start), 1.0) << c.name;
    }
    // The player still works after refusing files.
    EXPECT_TRUE(player.sndPlaySound(file("ok.wav", SilentWave(0.1)), SND_SYNC));
}

TEST_P(SoundPlayerTest, AbortEndsAWaitingPlayAndLaterOnesDoNotWait) {
    const std::string long_ = file("long.wav", SilentWave(10.0));
    SdlSoundPlayer* self = nullptr;
    int callbacks = 0;
    // On the fifth callback the wait is aborted; self is filled in after construction because the
    // lambda must exist before the player it aborts.
    SdlSoundPlayer player([&] {
        if (++callbacks == 5) {
            self->abortWait();
        }
    });
    self = &player;
    auto start = Clock::now();
    player.sndPlaySound(long_, SND_SYNC);
    EXPECT_LT(SecondsSince(start), 5.0);
    start = Clock::now();
    // The same 10 s sound again must also end early, so an abort lasts past the play it ended.
    player.sndPlaySound(long_, SND_SYNC);
    EXPECT_LT(SecondsSince(start), 5.0);
}

TEST_P(SoundPlayerTest, ThePlayedPositionRisesWithTheSoundAndRunsOnPastItsEnd) {
    SdlSoundPlayer player;
    EXPECT_EQ(player.playedMilliseconds(), std::nullopt) << "before any sound";
    ASSERT_TRUE(player.sndPlaySound(file("a.wav", SilentWave(0.3)), SND_ASYNC));
    const auto start = Clock::now();
    double last = 0;
    std::vector<double> seen;
    // Sampling every 2 ms for 0.6 s, twice the sound's 0.3 s, checks the position both during the
    // sound and after its end.
    while (SecondsSince(start) < 0.6) {
        const std::optional<double> played = player.playedMilliseconds();
        ASSERT_TRUE(played.has_value());
        ASSERT_GE(*played, last) << "the position went back";
        // Never ahead of the time since the call.
        ASSERT_LE(*played, SecondsSince(start) * 1000.0 + 1.0);
        last = *played;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_GT(last, 300.0) << "the position stopped at the sound's end";

    // A waiting play returns once its sound is heard: the position is at its end by then.
    ASSERT_TRUE(player.sndPlaySound(file("b.wav", SilentWave(0.2)), SND_SYNC));
    // b.wav lasts 0.2 s, so a waiting play that returned only after it was heard leaves the
    // position at 200 ms or more.
    EXPECT_GE(*player.playedMilliseconds(), 200.0);

    EXPECT_FALSE(player.sndPlaySound(file("bad.wav", "not a wave"), SND_ASYNC));
    // A refused file clears the position back to none, not just leaves the old sound's.
    EXPECT_EQ(player.playedMilliseconds(), std::nullopt) << "after a refused sound";
}

// Every TEST_P above runs twice, once per driver.
INSTANTIATE_TEST_SUITE_P(Drivers, SoundPlayerTest, ::testing::Values("dummy", "disk"));

// `seconds` of 44.1 kHz stereo 16-bit, the device's own format, so that it reaches the device
// unchanged, every sample 0x1234.
std::string LoudWave(double seconds) {
    std::string samples;
    for (int i = 0; i < static_cast<int>(44100 * seconds); ++i) {
        // One 4-byte write fills a whole stereo frame, bytes 34 12 34 12; 10 s makes 441000
        // frames, 1764000 bytes.
        PutLe(samples, 0x12341234u, 4);
    }
    return WaveFile(44100, 2, 16, samples);
}

TEST_F(DiskSoundPlayerTest, WaitingPlayReplacesTheSoundPlayingAndReachesTheDeviceWhole) {
    // 0.5 s of a counting pattern that cannot be mistaken for silence or for the loud sound.
    std::string samples;
    // 44100 two-byte samples are 22050 stereo frames, half a second; values cycle from 1000 to
    // 20999 and never equal the loud sample.
    for (int i = 0; i < 44100 / 2 * 2; ++i) {
        PutLe(samples, static_cast<std::uint32_t>(1000 + i % 20000), 2);
    }
    const std::string pattern = file("pattern.wav", WaveFile(44100, 2, 16, samples));
    const std::string loud = file("loud.wav", LoudWave(10.0));
    {
        SdlSoundPlayer player;
        ASSERT_TRUE(player.sndPlaySound(loud, SND_ASYNC));
        // Gives the loud sound time to reach the device before the waiting play replaces it.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_TRUE(player.sndPlaySound(pattern, SND_SYNC));
    }
    // The whole pattern must appear as one unbroken run, so none of it was cut off, resampled or
    // mixed with the loud sound.
    EXPECT_NE(ReadAll(deviceOutput()).find(samples), std::string::npos)
        << "the waiting play returned before its sound had reached the device";
}

TEST_F(DiskSoundPlayerTest, RefusedFileSilencesASoundStillPlaying) {
    const std::string loud = file("loud.wav", LoudWave(10.0));
    {
        SdlSoundPlayer player;
        ASSERT_TRUE(player.sndPlaySound(loud, SND_ASYNC));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_FALSE(player.sndPlaySound(file("bad.wav", "not a wave"), SND_ASYNC));
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
    }
    const std::string played = ReadAll(deviceOutput());
    // 44100 / 5 frames of 4 bytes: 8820 frames, 35280 bytes, 0.2 s.
    const std::size_t tail = 44100 / 5 * 4;  // the last 0.2 s
    ASSERT_GT(played.size(), tail);
    // The loud sample's little-endian bytes twice, one stereo frame, proves it played before the
    // refusal.
    EXPECT_NE(played.find("\x34\x12\x34\x12"), std::string::npos) << "the sound never played";
    // After 0.7 s more, the last 0.2 s written to the device must be all zero bytes.
    EXPECT_EQ(played.find_first_not_of('\0', played.size() - tail), std::string::npos)
        << "the sound plays on after a refused file";
}

class NoDeviceSoundPlayerTest : public DriverTest {
protected:
    // A driver name SDL does not know, so no audio device can be opened.
    NoDeviceSoundPlayerTest() : DriverTest("no-such-driver") {}
};

TEST_F(NoDeviceSoundPlayerTest, EveryPlayReturnsFalseAtOnce) {
    const std::string path = file("a.wav", SilentWave(2.0));
    SdlSoundPlayer player;
    const auto start = Clock::now();
    EXPECT_FALSE(player.sndPlaySound(path, SND_SYNC));
    EXPECT_FALSE(player.sndPlaySound(path, SND_ASYNC));
    // Both refusals together take under a second, so neither waits out the 2 s sound.
    EXPECT_LT(SecondsSince(start), 1.0);
}

}  // namespace
}  // namespace mumblo
