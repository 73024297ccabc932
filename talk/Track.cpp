/*
 * Bridges a Talk and an editable Track. TrackOfTalk samples the talk through a Timeline, PutTrack
 * writes samples back into the talk's track cells, and RunsOf and OpeningsOf only read a Track.
 */
#include "talk/Track.h"

#include "talk/Timeline.h"

namespace mumblo {

Track TrackOfTalk(const Talk& talk) {
    const Timeline timeline(talk);
    Track track(static_cast<std::size_t>(timeline.length()));
    // Found first so that leading ticks with nothing on view can borrow its set; the loop stops at
    // the first tick that shows something.
    std::optional<SetFrame> first;
    for (int tick = 1; tick <= timeline.length() && !first; ++tick) {
        first = timeline.onView(tick);
    }
    for (int tick = 1; tick <= timeline.length(); ++tick) {
        const std::optional<SetFrame> shown = timeline.onView(tick);
        // Frame 2 becomes the second picture and any other shown frame the first. If ticks 1 and 2
        // show nothing and tick 3 shows set 3, ticks 1 and 2 become the first picture of set 3.
        track[static_cast<std::size_t>(tick - 1)] =
            shown ? Sample{shown->frame == 2 ? Picture::Second : Picture::First, shown->set}
                  : Sample{Picture::First, first ? first->set : 1};
    }
    return track;
}

void PutTrack(const Track& track, Talk& talk) {
    const int length = static_cast<int>(track.size());
    talk.TalkTrack.length() = static_cast<std::int16_t>(length);
    // Covers all kMaxTicks ticks, not just the track, so cells left by a longer earlier track
    // become empty.
    for (int tick = 1; tick <= kMaxTicks; ++tick) {
        if (tick <= length) {
            const Sample& sample = track[static_cast<std::size_t>(tick - 1)];
            talk.TalkTrack(TrackRow::Frame, tick) = static_cast<std::int16_t>(sample.picture);
            talk.TalkTrack(TrackRow::Set, tick) = static_cast<std::int16_t>(sample.set);
        } else {
            talk.TalkTrack(TrackRow::Frame, tick) = SmallValue::empty();
            talk.TalkTrack(TrackRow::Set, tick) = SmallValue::empty();
        }
    }
}

std::vector<Run> RunsOf(const Track& track, bool bySet) {
    std::vector<Run> runs;
    for (int tick = 1; tick <= static_cast<int>(track.size()); ++tick) {
        const Sample& sample = track[static_cast<std::size_t>(tick - 1)];
        // For a track of First/1, First/2 and Second/2, bySet false gives runs 1–2 (set 1) and 3;
        // bySet true gives three runs.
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
            // Index i is tick i + 1, so a track of First then Second opens at tick 2.
            openings.push_back(static_cast<int>(i) + 1);
        }
    }
    return openings;
}

}  // namespace mumblo
