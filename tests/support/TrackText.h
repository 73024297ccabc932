#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "talk/Track.h"

namespace mumblo {

// How test failures show a sample: "." or "o" and its set.
inline void PrintTo(const Sample& sample, std::ostream* out) {
    *out << (sample.picture == Picture::Second ? 'o' : '.') << sample.set;
}

}  // namespace mumblo

namespace mumblo::test {

// A track written one character a tick: '.' the first picture (closed), 'o' the second (open).
// `sets` gives each tick's set as a digit; when shorter, its last digit (or 1) goes on.
inline Track TrackOf(std::string_view pictures, std::string_view sets = "") {
    Track track;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const char set = i < sets.size() ? sets[i] : sets.empty() ? '1' : sets.back();
        track.push_back({pictures[i] == 'o' ? Picture::Second : Picture::First, set - '0'});
    }
    return track;
}

inline std::string PicturesOf(const Track& track) {
    std::string text;
    for (const Sample& sample : track) {
        text += sample.picture == Picture::Second ? 'o' : '.';
    }
    return text;
}

inline std::string SetsOf(const Track& track) {
    std::string text;
    for (const Sample& sample : track) {
        text += static_cast<char>('0' + sample.set);
    }
    return text;
}

}  // namespace mumblo::test
