#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "platform/DeviceClock.h"

namespace mumblo {
namespace {

using Clock = DeviceClock::Clock;
using std::chrono::milliseconds;

// A device of 1,000 frames a second taking 10 frames (10 ms) at a time, so that frames and
// milliseconds read alike.
class DeviceClockTest : public ::testing::Test {
protected:
    // Milliseconds after the sound started.
    Clock::time_point at(double ms) const {
        return t0 + std::chrono::duration_cast<Clock::duration>(
                        std::chrono::duration<double, std::milli>(ms));
    }
    void handed(double ms, std::int64_t frames, bool finished = false) {
        clock.handed(at(ms), frames, finished);
    }

    Clock::time_point t0 = Clock::now();
    DeviceClock clock{1000, 10};
};

TEST_F(DeviceClockTest, ThePositionFollowsTheBufferPlayingSinceTheLastCallback) {
    clock.restart(t0);
    struct Step {
        double callbackAt;  // a callback handing 10 frames, or none when negative
        double askedAt;
        double played;
    };
    const Step steps[] = {
        {-1, 0, 0},    // nothing handed yet
        {1, 6, 0},     // the first buffer waits behind the one playing
        {11, 11, 0},   // it starts playing now
        {-1, 16, 5},   // half way through
        {-1, 21, 10},  // the next callback is late: the position waits at the buffer's end
        {22, 22, 10},  // the late callback: the second buffer plays from here
        {-1, 27, 15},
        {31, 31, 20},  // an early callback: the rest of the second buffer counts as played
    };
    for (const Step& s : steps) {
        if (s.callbackAt >= 0) {
            handed(s.callbackAt, 10);
        }
        EXPECT_NEAR(clock.playedMs(at(s.askedAt)), s.played, 1e-6) << "asked at " << s.askedAt;
    }
}

TEST_F(DeviceClockTest, ABufferShortOfSoundHoldsThePositionWhileItsSilencePlays) {
    clock.restart(t0);
    handed(0, 10);
    handed(10, 4);  // the feeder fell behind: 4 frames of sound, 6 of silence
    handed(20, 10);
    EXPECT_NEAR(clock.playedMs(at(22)), 12, 1e-6);
    EXPECT_NEAR(clock.playedMs(at(29)), 14, 1e-6);
    handed(30, 10);
    EXPECT_NEAR(clock.playedMs(at(30)), 14, 1e-6);
    EXPECT_NEAR(clock.playedMs(at(35)), 19, 1e-6);
}

TEST_F(DeviceClockTest, AfterTheLastFrameIsHeardThePositionRunsOn) {
    clock.restart(t0);
    handed(0, 10);
    handed(10, 3, true);  // the last 3 frames: heard from 20 to 23 ms
    handed(20, 0, true);
    EXPECT_FALSE(clock.heardToEnd(at(22)));
    EXPECT_NEAR(clock.playedMs(at(22)), 12, 1e-6);
    EXPECT_TRUE(clock.heardToEnd(at(23)));
    EXPECT_NEAR(clock.playedMs(at(23)), 13, 1e-6);
    EXPECT_NEAR(clock.playedMs(at(123)), 113, 1e-6);
}

TEST_F(DeviceClockTest, ADeviceThatStopsCallingRunsOnAfterTheGrace) {
    const double grace = DeviceClock::kStallGrace.count();
    clock.restart(t0);
    EXPECT_NEAR(clock.playedMs(at(10 + grace)), 0, 1e-6) << "no callback at all yet";
    EXPECT_NEAR(clock.playedMs(at(10 + grace + 7)), 7, 1e-6);
    handed(0, 10);
    handed(10, 10);
    EXPECT_NEAR(clock.playedMs(at(20 + grace)), 10, 1e-6);
    EXPECT_NEAR(clock.playedMs(at(25 + grace)), 15, 1e-6);
}

TEST_F(DeviceClockTest, ARestartForgetsTheSoundBefore) {
    clock.restart(t0);
    handed(0, 10);
    handed(10, 10, true);
    clock.restart(at(15));
    EXPECT_NEAR(clock.playedMs(at(200)), 0, 1e-6);
    EXPECT_FALSE(clock.heardToEnd(at(200)));
    handed(20, 10);
    handed(30, 10);
    EXPECT_NEAR(clock.playedMs(at(33)), 3, 1e-6);
}

}  // namespace
}  // namespace mumblo
