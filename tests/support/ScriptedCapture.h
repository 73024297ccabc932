#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/SoundCapture.h"

namespace mumblo::test {

// A capture device that delivers the pieces it was given, one piece each time it is drained,
// and can fail to open or stop delivering (lost()) once its pieces are out.
class ScriptedCapture final : public SoundCapture {
public:
    std::deque<std::vector<std::int16_t>> pieces;  // still to deliver, in order
    bool loseAfterPieces = false;                  // lost() once every piece is out
    bool refuseStart = false;
    int startedRate = 0;
    std::string startedDevice;
    bool running = false;
    std::vector<std::string> names = {"Scripted microphone"};

    std::vector<std::string> devices() override { return names; }
    Result<> start(const std::string& device, int rate) override {
        if (refuseStart) {
            return Failure{"The microphone \"" + device + "\" cannot be opened: refused.",
                           ErrorKind::NotFound};
        }
        startedDevice = device;
        startedRate = rate;
        running = true;
        return {};
    }
    std::size_t take(std::vector<std::int16_t>& out) override {
        if (pieces.empty()) {
            return 0;
        }
        const std::vector<std::int16_t> piece = std::move(pieces.front());
        pieces.pop_front();
        out.insert(out.end(), piece.begin(), piece.end());
        return piece.size();
    }
    // Lost once the last piece is out, but that piece may still be taken: a device's loss can
    // come with samples not yet drained.
    bool lost() const override { return loseAfterPieces && pieces.size() <= 1; }
    void stop() override { running = false; }
    int rate() const override { return running || startedRate != 0 ? startedRate : 0; }
    int bufferFrames() const override { return startedRate != 0 ? 512 : 0; }
};

}  // namespace mumblo::test
