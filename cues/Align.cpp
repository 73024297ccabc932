#include "cues/Align.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace mumblo::cues {

namespace {

// Score of openings moved earlier by `shift` against onset ticks (sorted), in half points.
int ScoreAt(const std::vector<int>& openings, const std::vector<int>& onsets, int shift) {
    int score = 0;
    for (const int opening : openings) {
        const int moved = opening - shift;
        const auto above = std::lower_bound(onsets.begin(), onsets.end(), moved);
        int nearest = 2;
        if (above != onsets.end()) {
            nearest = std::min(nearest, *above - moved);
        }
        if (above != onsets.begin()) {
            nearest = std::min(nearest, moved - *(above - 1));
        }
        score += nearest == 0 ? 2 : nearest == 1 ? 1 : 0;
    }
    return score;
}

// The mean offset, in ticks, from their nearest onset of the openings moved earlier by `shift`
// that lie within one tick of an onset; 0 when none does.
double MeanOffsetAt(const std::vector<int>& openings, const std::vector<int>& onsets, int shift) {
    int sum = 0;
    int count = 0;
    for (const int opening : openings) {
        const int moved = opening - shift;
        const auto above = std::lower_bound(onsets.begin(), onsets.end(), moved);
        int offset = 2;
        if (above != onsets.end()) {
            offset = moved - *above;  // 0 or less
        }
        if (above != onsets.begin() && moved - *(above - 1) < std::abs(offset)) {
            offset = moved - *(above - 1);
        }
        if (std::abs(offset) <= 1) {
            sum += offset;
            ++count;
        }
    }
    return count > 0 ? static_cast<double>(sum) / count : 0.0;
}

// Openings and onsets paired one to one within one tick at `shift`, exact matches first.
int PairsAt(const std::vector<int>& openings, const std::vector<int>& onsets, int shift) {
    std::vector<bool> onsetTaken(onsets.size(), false);
    std::vector<bool> openingTaken(openings.size(), false);
    // Takes a free onset at `tick`, if there is one.
    auto take = [&](int tick) {
        for (auto it = std::lower_bound(onsets.begin(), onsets.end(), tick);
             it != onsets.end() && *it == tick; ++it) {
            const auto index = static_cast<std::size_t>(it - onsets.begin());
            if (!onsetTaken[index]) {
                onsetTaken[index] = true;
                return true;
            }
        }
        return false;
    };
    int pairs = 0;
    for (const int distance : {0, 1}) {
        for (std::size_t i = 0; i < openings.size(); ++i) {
            const int moved = openings[i] - shift;
            if (!openingTaken[i] && (take(moved - distance) || take(moved + distance))) {
                openingTaken[i] = true;
                ++pairs;
            }
        }
    }
    return pairs;
}

}  // namespace

std::optional<Delay> EstimateDelay(const std::vector<int>& openings,
                                   const std::vector<double>& onsetsMs) {
    if (openings.empty() || onsetsMs.empty()) {
        return std::nullopt;
    }
    std::vector<int> onsets;
    onsets.reserve(onsetsMs.size());
    for (const double ms : onsetsMs) {
        onsets.push_back(static_cast<int>(std::floor(ms / kTickMs + 0.5)) + 1);
    }
    std::sort(onsets.begin(), onsets.end());

    std::vector<int> scores;
    for (int shift = -kMaxAlignShiftTicks; shift <= kMaxAlignShiftTicks; ++shift) {
        scores.push_back(ScoreAt(openings, onsets, shift));
    }
    const auto scoreAt = [&](int shift) {
        return scores[static_cast<std::size_t>(shift + kMaxAlignShiftTicks)];
    };
    int best = 0;
    for (int shift = -kMaxAlignShiftTicks; shift <= kMaxAlignShiftTicks; ++shift) {
        if (scoreAt(shift) > scoreAt(best) ||
            (scoreAt(shift) == scoreAt(best) && std::abs(shift) < std::abs(best))) {
            best = shift;
        }
    }
    const int bestScore = scoreAt(best);
    if (bestScore == 0) {
        return std::nullopt;
    }
    // The sampler shows a key pressed at p from the start of the tick holding p, so a mouth
    // caught late by d shows on average half a tick less than d late: over jittered openings
    // the mean shift is d / 50 - 1/2. Rounding d back, the ticks are the mean shift rounded up;
    // kMeanSlack keeps a few stray openings of an exact recording from tipping it a tick over.
    constexpr double kMeanSlack = 0.1;
    const double meanShift = best + MeanOffsetAt(openings, onsets, best);
    const int delayTicks = std::clamp(static_cast<int>(std::ceil(meanShift - kMeanSlack)),
                                      -kMaxAlignShiftTicks, kMaxAlignShiftTicks);
    int rival = 0;
    for (int shift = -kMaxAlignShiftTicks; shift <= kMaxAlignShiftTicks; ++shift) {
        if (std::abs(shift - best) >= 2) {
            rival = std::max(rival, scoreAt(shift));
        }
    }
    const double paired = 2.0 * PairsAt(openings, onsets, best) /
                          static_cast<double>(openings.size() + onsets.size());
    const double margin = 1.0 - static_cast<double>(rival) / bestScore;
    return Delay{delayTicks, std::clamp(paired * (0.5 + 0.5 * margin), 0.0, 1.0)};
}

}  // namespace mumblo::cues
