#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/SoundPlayer.h"

namespace mumblo::test {

// A sound player that only records its calls; `playable` says what each call reports, `played`
// the position it gives and `length` the length (none by default: a player that keeps neither).
// stopSound() counts its calls and forgets the position and length.
class RecordingSoundPlayer : public SoundPlayer {
public:
    struct Call {
        std::string path;
        unsigned flags;
    };

    bool sndPlaySound(const std::string& path, unsigned flags) override {
        calls.push_back({path, flags});
        return playable;
    }
    std::optional<double> playedMilliseconds() const override { return played; }
    std::optional<Length> soundLength() const override { return length; }
    void stopSound() override {
        ++stops;
        played.reset();
        length.reset();
    }

    std::vector<Call> calls;
    bool playable = true;
    std::optional<double> played;
    std::optional<Length> length;
    int stops = 0;
};

}  // namespace mumblo::test
