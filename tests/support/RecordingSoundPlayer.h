#pragma once

#include <string>
#include <vector>

#include "platform/SoundPlayer.h"

namespace mumblo::test {

// A sound player that only records its calls; `playable` says what each call reports.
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

    std::vector<Call> calls;
    bool playable = true;
};

}  // namespace mumblo::test
