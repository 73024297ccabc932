#include "cli/SoundOnsets.h"

#include <sys/stat.h>

#include <cctype>
#include <optional>

#include "draft/MouthDraft.h"
#include "platform/MonoWave.h"

namespace mumblo::cli {

Result<std::vector<double>> SyllableOnsetsOf(const std::string& soundPath) {
    struct stat info {};
    if (::stat(soundPath.c_str(), &info) != 0) {
        return Result<std::vector<double>>::failure("there is no sound \"" + soundPath + "\"");
    }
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
        // The decoder's sentence, as a clause: "the sound ... cannot be read: why".
        std::string reason = decoded.error();
        if (!reason.empty()) {
            reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
        }
        if (reason.ends_with('.')) {
            reason.pop_back();
        }
        return Result<std::vector<double>>::failure(reason);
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
