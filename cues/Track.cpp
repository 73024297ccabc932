/*
 * Converts between the talk track cells of AppState and a Track of samples, and finds runs and
 * openings in a Track. TrackOfTalk reads the frame and set cells and fills the gaps as playback
 * would. PutTrack writes a Track back and clears every cell past its end.
 */
#include "cues/Track.h"

#include <algorithm>

namespace mumblo::cues {

namespace {

bool ShowsPicture(const AppState& state, int tick) {
    const SmallValue frame = state.TalkTrack(TrackRow::Frame, tick);
    const int set = state.TalkTrack(TrackRow::Set, tick).toInt();
    return (frame == 1 || frame == 2) && set >= 1 && set <= kSetCount;
}

Sample SampleAt(const AppState& state, int tick) {
    // Any frame other than 2 reads as the first picture; both callers use it only on ticks that
    // ShowsPicture accepts.
    return {state.TalkTrack(TrackRow::Frame, tick) == 2 ? Picture::Second : Picture::First,
            state.TalkTrack(TrackRow::Set, tick).toInt()};
}

}  // namespace

Track TrackOfTalk(const AppState& state) {
    // A negative length reads as empty, and one past kMaxTicks is cut to kMaxTicks.
    const int length = std::clamp<int>(state.TalkTrack.length().toInt(), 0, kMaxTicks);
    Track track(static_cast<std::size_t>(length));
    int firstShown = 0;
    for (int tick = 1; tick <= length && firstShown == 0; ++tick) {
        if (ShowsPicture(state, tick)) {
            firstShown = tick;
        }
    }
    // Frame cells 0, 2, 0 with set 3 at tick 2 give {First,3}, {Second,3}, {Second,3}: tick 1
    // takes the first picture of tick 2's set, and tick 3 repeats tick 2.
    Sample shown{Picture::First, firstShown > 0 ? SampleAt(state, firstShown).set : 1};
    for (int tick = 1; tick <= length; ++tick) {
        if (ShowsPicture(state, tick)) {
            shown = SampleAt(state, tick);
        }
        track[static_cast<std::size_t>(tick - 1)] = shown;
    }
    return track;
}

void PutTrack(const Track& track, AppState& state) {
    const int length = static_cast<int>(track.size());
    state.TalkTrack.length() = static_cast<std::int16_t>(length);
    // All kMaxTicks cells are written, so leftovers from a longer earlier track are cleared.
    for (int tick = 1; tick <= kMaxTicks; ++tick) {
        if (tick <= length) {
            const Sample& sample = track[static_cast<std::size_t>(tick - 1)];
            state.TalkTrack(TrackRow::Frame, tick) = static_cast<std::int16_t>(sample.picture);
            state.TalkTrack(TrackRow::Set, tick) = static_cast<std::int16_t>(sample.set);
        } else {
            state.TalkTrack(TrackRow::Frame, tick) = SmallValue::empty();
            state.TalkTrack(TrackRow::Set, tick) = SmallValue::empty();
        }
    }
}

std::vector<Run> RunsOf(const Track& track, bool bySet) {
    std::vector<Run> runs;
    for (int tick = 1; tick <= static_cast<int>(track.size()); ++tick) {
        const Sample& sample = track[static_cast<std::size_t>(tick - 1)];
        // With bySet false, "First set 1, First set 2" is one run carrying set 1; with bySet true
        // it is two.
        if (!runs.empty() && runs.back().sample.picture == sample.picture &&
            (!bySet || runs.back().sample.set == sample.set)) {
            runs.back().to = tick;
        } else {
            runs.push_back({tick, tick, sample});
        }
    }
    return runs;
}

std::vector<int> OpeningsOf(const Track& track) {
    std::vector<int> openings;
    for (std::size_t i = 1; i < track.size(); ++i) {
        if (track[i - 1].picture == Picture::First && track[i].picture == Picture::Second) {
            // Index i is tick i + 1, so the track First, Second gives the opening 2.
            openings.push_back(static_cast<int>(i) + 1);
        }
    }
    return openings;
}

}  // namespace mumblo::cues
