#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "cues/Track.h"

namespace mumblo::cues {

// How test failures show a sample: "." or "o" and its set.
inline void PrintTo(const Sample& sample, std::ostream* out) {
    *out << (sample.picture == Picture::Second ? 'o' : '.') << sample.set;
}

}  // namespace mumblo::cues

namespace mumblo::test {

// A track written one character a tick: '.' the first picture (closed), 'o' the second (open).
// `sets` gives each tick's set as a digit; when shorter, its last digit (or 1) goes on.
inline cues::Track TrackOf(std::string_view pictures, std::string_view sets = "") {
    cues::Track track;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const char set = i < sets.size() ? sets[i] : sets.empty() ? '1' : sets.back();
        track.push_back(
            {pictures[i] == 'o' ? cues::Picture::Second : cues::Picture::First, set - '0'});
    }
    return track;
}

inline std::string PicturesOf(const cues::Track& track) {
    std::string text;
    for (const cues::Sample& sample : track) {
        text += sample.picture == cues::Picture::Second ? 'o' : '.';
    }
    return text;
}

inline std::string SetsOf(const cues::Track& track) {
    std::string text;
    for (const cues::Sample& sample : track) {
        text += static_cast<char>('0' + sample.set);
    }
    return text;
}

}  // namespace mumblo::test
