#include "voice/TakeRecording.h"

#include <algorithm>
#include <chrono>
#include <span>
#include <thread>
#include <vector>

namespace mumblo::voice {

namespace {

// Moves `samples` into the take, no further than `limit` samples in all (0: no limit). Whether the
// limit is reached.
bool Move(VoiceTake& take, std::vector<std::int16_t>& samples, std::int64_t limit) {
    std::span<const std::int16_t> piece(samples);
    bool reached = false;
    if (limit > 0) {
        const auto kept = static_cast<std::int64_t>(take.sound().size());
        const auto room = static_cast<std::size_t>(std::max<std::int64_t>(0, limit - kept));
        reached = piece.size() >= room;
        piece = piece.first(std::min(piece.size(), room));
    }
    take.push(piece);
    samples.clear();
    return reached;
}

}  // namespace

TakeEnd RecordTake(SoundCapture& capture, VoiceTake& take, std::int64_t limitSamples,
                   const std::function<bool()>& keepGoing, int pollMs) {
    std::vector<std::int16_t> samples;
    TakeEnd end = TakeEnd::Stopped;
    for (;;) {
        // Whether the device was lost is read before its last samples are taken, so that none
        // delivered before the loss stays behind.
        const bool lost = capture.lost();
        capture.take(samples);
        if (Move(take, samples, limitSamples)) {
            end = TakeEnd::Time;
            break;
        }
        if (take.full()) {
            end = TakeEnd::Full;
            break;
        }
        if (lost) {
            end = TakeEnd::Lost;
            break;
        }
        if (keepGoing && !keepGoing()) {
            end = TakeEnd::Stopped;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
    }
    capture.stop();
    capture.take(samples);
    if (end != TakeEnd::Time) {
        Move(take, samples, limitSamples);
    }
    return end;
}

}  // namespace mumblo::voice
