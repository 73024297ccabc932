#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/SoundPlayer.h"

namespace mumblo::test {

// A sound player that only records its calls; `playable` says what each call reports, `played`
// the position it gives (none by default: a player that keeps none).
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

    std::vector<Call> calls;
    bool playable = true;
    std::optional<double> played;
};

}  // namespace mumblo::test
