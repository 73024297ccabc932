#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "platform/DeviceClock.h"

namespace mumblo {
namespace {

using Clock = DeviceClock::Clock;
using std::chrono::milliseconds;

// A device of 1,000 frames a second taking 10 frames (10 ms) at a time, so that frames and
// milliseconds read alike. `fresh()` gives a device just opened, for each case of a table.
class DeviceClockTest : public ::testing::Test {
protected:
    // Milliseconds after the sound started.
    Clock::time_point at(double ms) const {
        return t0 + std::chrono::duration_cast<Clock::duration>(
                        std::chrono::duration<double, std::milli>(ms));
    }
    void handed(double ms, std::int64_t frames, bool finished = false) {
        clock->handed(at(ms), frames, finished);
    }
    void fresh() { clock = std::make_unique<DeviceClock>(1000, 10); }

    Clock::time_point t0 = Clock::now();
    std::unique_ptr<DeviceClock> clock = std::make_unique<DeviceClock>(1000, 10);
};

// Callbacks at the given times, each handing `frames` (10 unless said) of the sound, or silence
// when none plays yet; then the position asked at given times.
struct Callback {
    double at;
    std::int64_t frames = 10;
    bool finished = false;
};
struct Asked {
    double at;
    double played;
};

TEST_F(DeviceClockTest, ThePositionIsALineStartingOneBufferAfterTheFirstCallback) {
    const struct {
        const char* label;
        std::vector<Callback> callbacks;
        std::vector<Asked> asked;
    } cases[] = {
        {"steady callbacks", {{1}, {11}, {21}}, {{6, 0}, {11, 0}, {16, 5}, {25, 14}, {31, 20}}},
        {"early and bursty callbacks leave the line",
         {{1}, {11}, {12}, {13}, {31}},
         {{16, 5}, {30, 19}, {40, 29}}},
        {"a callback one buffer late: the device starved, the line moves",
         {{1}, {11}, {31}},
         {{21, 10}, {31, 10}, {36, 15}}},
        {"a buffer short of sound: the position waits while its silence plays",
         {{1}, {11}, {21, 4}, {31}},
         {{30, 19}, {31, 20}, {35, 24}, {41, 24}, {45, 28}}},
        {"nothing beyond what was handed", {{1}, {11}}, {{31, 20}, {500, 20}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fresh();
        clock->restart(t0);
        std::size_t next = 0;
        for (const Asked& a : c.asked) {
            for (; next < c.callbacks.size() && c.callbacks[next].at <= a.at; ++next) {
                handed(c.callbacks[next].at, c.callbacks[next].frames, c.callbacks[next].finished);
            }
            EXPECT_NEAR(clock->playedMs(at(a.at)), a.played, 1e-6) << "asked at " << a.at;
        }
    }
}

// Steady callbacks every 10 ms from 1 ms, the position asked at 1 ms past a callback.
TEST_F(DeviceClockTest, OneLateCallbackIsForgottenWhileADeviceThatPlaysLaterIsFollowed) {
    const struct {
        const char* label;
        int from;       // the callback from which
        int until;      // and before which
        double lateBy;  // the callbacks come this many ms late
        std::vector<Asked> asked;
    } cases[] = {
        {"one callback woken 5 ms late: followed at once, forgotten after the next two",
         100,
         101,
         5,
         {{1008, 992}, {1032, 1021}, {1502, 1491}}},
        {"every callback 5 ms late from the 100th: the device played 5 ms of silence",
         100,
         200,
         5,
         {{1008, 992}, {1032, 1016}, {1502, 1486}}},
        {"a callback a buffer late or more: the device ran dry, the line moves at once",
         100,
         200,
         150,
         {{1162, 1001}, {1502, 1341}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fresh();
        clock->restart(t0);
        int next = 0;
        const auto callbackAt = [&](int i) {
            return 1 + 10.0 * i + (i >= c.from && i < c.until ? c.lateBy : 0);
        };
        for (const Asked& a : c.asked) {
            for (; next < 200 && callbackAt(next) <= a.at; ++next) {
                handed(callbackAt(next), 10);
            }
            EXPECT_NEAR(clock->playedMs(at(a.at)), a.played, 1e-6) << "asked at " << a.at;
        }
    }
}

TEST_F(DeviceClockTest, AfterTheLastFrameIsHeardThePositionRunsOn) {
    clock->restart(t0);
    handed(1, 10);
    handed(11, 3, true);  // the last 3 frames: heard from 21 to 24 ms
    handed(21, 0, true);
    EXPECT_FALSE(clock->heardToEnd(at(23)));
    EXPECT_NEAR(clock->playedMs(at(23)), 12, 1e-6);
    EXPECT_TRUE(clock->heardToEnd(at(24)));
    EXPECT_NEAR(clock->playedMs(at(124)), 113, 1e-6);
}

TEST_F(DeviceClockTest, ADeviceThatStopsCallingRunsOnAfterTheGrace) {
    const double grace = DeviceClock::kStallGrace.count() + 10;  // and one buffer
    clock->restart(t0);
    EXPECT_NEAR(clock->playedMs(at(grace)), 0, 1e-6) << "no callback at all yet";
    EXPECT_NEAR(clock->playedMs(at(grace + 7)), 7, 1e-6);
    clock->restart(t0);
    handed(1, 10);
    handed(11, 10);
    EXPECT_NEAR(clock->playedMs(at(11 + grace)), 20, 1e-6);
    EXPECT_NEAR(clock->playedMs(at(16 + grace)), 25, 1e-6);
}

TEST_F(DeviceClockTest, ARestartForgetsTheSoundBefore) {
    clock->restart(t0);
    handed(1, 10);
    handed(11, 10, true);
    EXPECT_NEAR(clock->playedMs(at(100)), 89, 1e-6);
    clock->restart(at(115));
    EXPECT_NEAR(clock->playedMs(at(200)), 0, 1e-6);
    EXPECT_FALSE(clock->heardToEnd(at(200)));
    handed(220, 10);
    handed(230, 10);
    EXPECT_NEAR(clock->playedMs(at(233)), 3, 1e-6);
}

// A device that asks for two buffers at once every 20 ms: the second of each pair alone would put
// the line a buffer early, the first alone a buffer late when the system wakes it late.
TEST_F(DeviceClockTest, ASoundStartingOnARunningDeviceTakesTheDevicesLine) {
    for (int pair = 0; pair < 10; ++pair) {
        clock->idle(at(1 + 20 * pair));
        clock->idle(at(1 + 20 * pair));
    }
    clock->idle(at(201));
    clock->restart(at(201));  // between the two callbacks of a pair
    handed(201, 10);          // the sound from device frame 210, heard from 221 ms
    EXPECT_NEAR(clock->playedMs(at(221)), 0, 1e-6);
    handed(221, 10);
    handed(221, 10);
    EXPECT_NEAR(clock->playedMs(at(231)), 10, 1e-6);
    EXPECT_NEAR(clock->playedMs(at(241)), 20, 1e-6);
}

}  // namespace
}  // namespace mumblo
