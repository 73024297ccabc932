#include "cli/SoundOnsets.h"

#include <optional>

#include "draft/MouthDraft.h"
#include "platform/MonoWave.h"

namespace mumblo::cli {

Result<std::vector<double>> SyllableOnsetsOf(const std::string& soundPath) {
    // The sound is drafted as it is decoded, so it is never held whole.
    std::optional<draft::MouthDrafter> drafter;
    const Result<> decoded = DecodeMonoWave(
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
