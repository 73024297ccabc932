/*
 * Implements the track edits as functions that copy the track and return the edited copy inside a
 * Result; HoldAtLeast is the exception and edits in place. CheckRange guards every ranged edit
 * before anything is copied. EditRange applies a per-sample change for SetPicture and SetSet.
 * Nudge shifts samples within its range. HoldAtLeast recomputes runs through RunsOf after each
 * change. Retime and DraftedTrack build fresh tracks from pictures or open flags.
 */
#include "talk/TrackEdits.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

namespace mumblo {

namespace {

// Refuses a range that does not lie within `track`.
Result<> CheckRange(const Track& track, int from, int to) {
    const int length = static_cast<int>(track.size());
    // An inverted range such as 5 to 4 is refused, and on an empty track every range is refused.
    if (from < 1 || to > length || from > to) {
        return Failure{"the range " + std::to_string(from) + " to " + std::to_string(to) +
                       " is not within the talk's ticks 1 to " + std::to_string(length)};
    }
    return {};
}

// The track with `change` made to every sample of the range.
template <class Change>
Result<Track> EditRange(const Track& track, int from, int to, Change change) {
    if (Result<> range = CheckRange(track, from, to); !range.ok()) {
        return range.why();
    }
    Track edited = track;
    for (int tick = from; tick <= to; ++tick) {
        change(edited[static_cast<std::size_t>(tick - 1)]);
    }
    return edited;
}

}  // namespace

int TicksOfMs(int ms) {
    // In 64 bits, so that the rounding of the largest and smallest ints cannot overflow.
    const std::int64_t whole = (std::abs(static_cast<std::int64_t>(ms)) + kTickMs / 2) / kTickMs;
    return static_cast<int>(ms < 0 ? -whole : whole);
}

Result<Track> SetPicture(const Track& track, int from, int to, Picture picture) {
    return EditRange(track, from, to, [picture](Sample& sample) { sample.picture = picture; });
}

Result<Track> SetSet(const Track& track, int from, int to, int set) {
    // The set is checked before the range, so a bad set is reported even when the range is also
    // bad.
    if (set < 1 || set > kSetCount) {
        return Failure{"there is no set " + std::to_string(set) + ": sets are 1 to 4"};
    }
    return EditRange(track, from, to, [set](Sample& sample) { sample.set = set; });
}

Result<Track> Nudge(const Track& track, int ticks, int from, int to) {
    if (Result<> range = CheckRange(track, from, to); !range.ok()) {
        return range.why();
    }
    Track moved = track;
    const int width = to - from + 1;
    // The shift is clamped to the range width, so a larger shift frees the whole range and leaves
    // keptFrom greater than keptTo.
    const int shift = std::clamp(ticks, -width, width);
    // Ticks [keptFrom, keptTo] of the range receive a sample; the rest of the range is freed.
    const int keptFrom = shift > 0 ? from + shift : from;
    const int keptTo = shift < 0 ? to + shift : to;
    // Reads from the unedited `track`, so overlapping source and target ticks cannot overwrite
    // each other. For range 3 to 6 and shift 2, ticks 5 and 6 receive old ticks 3 and 4. Old ticks
    // 5 and 6 are dropped, and ticks 3 and 4 are freed.
    for (int tick = keptFrom; tick <= keptTo; ++tick) {
        moved[static_cast<std::size_t>(tick - 1)] =
            track[static_cast<std::size_t>(tick - shift - 1)];
    }
    for (int tick = from; tick <= to; ++tick) {
        if (tick >= keptFrom && tick <= keptTo) {
            continue;
        }
        Sample& freed = moved[static_cast<std::size_t>(tick - 1)];
        if (keptFrom <= keptTo) {
            const int nearest = tick < keptFrom ? keptFrom : keptTo;
            // `nearest` has already been filled by the loop above. In the range 3 to 6 example,
            // ticks 3 and 4 take the set now at tick 5.
            freed.set = moved[static_cast<std::size_t>(nearest - 1)].set;
        }
        freed.picture = Picture::First;
    }
    return Result<Track>::success(std::move(moved));
}

void HoldAtLeast(Track& track, int ticks) {
    auto setPicture = [&](int from, int to, Picture picture) {
        for (int tick = from; tick <= to; ++tick) {
            track[static_cast<std::size_t>(tick - 1)].picture = picture;
        }
    };
    // Each pass fixes only the first short run, then recomputes the runs. The loop stops when one
    // run remains or none is shorter than `ticks`, so `ticks` of 1 or less returns at once.
    while (true) {
        const std::vector<Run> runs = RunsOf(track, false);
        if (runs.size() < 2) {
            return;
        }
        const auto shortRun = std::find_if(runs.begin(), runs.end(),
                                           [&](const Run& run) { return run.length() < ticks; });
        if (shortRun == runs.end()) {
            return;
        }
        const Picture picture = shortRun->sample.picture;
        const int missing = ticks - shortRun->length();
        // Ticks the neighbours can give up and still be held long enough.
        const int laterSpare =
            shortRun + 1 != runs.end() ? std::max(0, (shortRun + 1)->length() - ticks) : 0;
        const int earlierSpare =
            shortRun != runs.begin() ? std::max(0, (shortRun - 1)->length() - ticks) : 0;
        if (laterSpare + earlierSpare >= missing) {
            // The later neighbour is taken first. With ticks 3 and runs First 1–4, Second 5, First
            // 6–9: missing is 2, so tick 6 and then tick 4 turn Second, giving Second 4–6.
            const int later = std::min(laterSpare, missing);
            setPicture(shortRun->to + 1, shortRun->to + later, picture);
            setPicture(shortRun->from - (missing - later), shortRun->from - 1, picture);
        } else {
            // Flipping the picture merges the run with its neighbours, so the run count falls.
            // Only pictures change here; sets stay.
            setPicture(shortRun->from, shortRun->to,
                       picture == Picture::First ? Picture::Second : Picture::First);
        }
    }
}

Track Retime(const Track& old, const std::vector<Picture>& pictures, std::optional<int> set) {
    Track track(pictures.size());
    const int lastSet = old.empty() ? 1 : old.back().set;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        track[i].picture = pictures[i];
        // A given `set` wins; otherwise the old tick's set is used, then old's last set. Old sets
        // 2, 3 with four pictures give 2, 3, 3, 3.
        track[i].set = set ? *set : i < old.size() ? old[i].set : lastSet;
    }
    return track;
}

Track DraftedTrack(const std::vector<bool>& open, const std::vector<int>& phraseStartTicks,
                   SetOrder order, int setCount) {
    const int sets = std::clamp(setCount, 1, kSetCount);
    // Ticks in `open` beyond kMaxTicks are dropped.
    const int length = std::min(static_cast<int>(open.size()), kMaxTicks);
    Track track(static_cast<std::size_t>(length));
    int set = 1;
    std::size_t nextPhrase = 0;
    for (int tick = 1; tick <= length; ++tick) {
        // Consumes every phrase start at or before this tick. A start at tick 1 therefore advances
        // before tick 1 is drafted, and with SetOrder::One the starts are consumed without effect.
        // With three sets, the set cycles 1, 2, 3, 1 through set % sets + 1.
        for (; nextPhrase < phraseStartTicks.size() && phraseStartTicks[nextPhrase] <= tick;
             ++nextPhrase) {
            if (order == SetOrder::Cycle) {
                set = set % sets + 1;
            }
        }
        track[static_cast<std::size_t>(tick - 1)] = {
            open[static_cast<std::size_t>(tick - 1)] ? Picture::Second : Picture::First, set};
    }
    return track;
}

}  // namespace mumblo
