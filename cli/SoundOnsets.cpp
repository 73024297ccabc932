#include "cli/SoundOnsets.h"

#include <optional>

#include "cli/CommandFailure.h"
#include "draft/MouthDraft.h"
#include "platform/MonoWave.h"
#include "platform/WaveStream.h"

namespace mumblo::cli {

Result<> DecodeSound(const std::string& path, const std::function<void(int rate)>& start,
                     const std::function<bool(std::span<const float>)>& piece) {
    // The header alone first: the decoder's own failures are sentences for the window.
    const auto probe = WaveStream::open(path, {WaveStream::kLowestRate, 1, SampleType::Float32});
    if (!probe.ok()) {
        const Failure& why = probe.why();
        return Failure{"cannot be read: " + CannotRead(why, ""), why.kind, path};
    }
    const Result<> decoded = DecodeMonoWave(path, start, piece);
    if (!decoded.ok()) {
        return Failure{"cannot be read to its end", decoded.kind(), path};
    }
    return {};
}

Result<std::vector<double>> SyllableOnsetsOf(const std::string& soundPath) {
    // The sound is drafted as it is decoded, so it is never held whole.
    std::optional<draft::MouthDrafter> drafter;
    const Result<> decoded = DecodeSound(
        soundPath, [&](int rate) { drafter.emplace(rate); },
        [&](std::span<const float> piece) {
            drafter->push(piece);
            // A talk covers the first minute at most: onsets past it match nothing.
            return drafter->durationMs() <= draft::kTalkLimitMs;
        });
    if (!decoded.ok()) {
        return decoded.why();
    }
    std::vector<double> onsets;
    if (drafter) {
        for (const int ms : drafter->finish().onsetsMs) {
            onsets.push_back(ms);
        }
    }
    return Result<std::vector<double>>::success(std::move(onsets));
}

}  // namespace mumblo::cli
