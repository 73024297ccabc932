#pragma once

namespace mumblo {

// What a sound card plays, and so what every part of the program takes as a sound: a sound outside
// these bounds is refused before any of it is decoded (a damaged header claiming 2 Hz would
// otherwise have a minute of sound stretched into millions of converted frames).
inline constexpr int kLowestSoundRate = 1000;     // frames per second
inline constexpr int kHighestSoundRate = 768000;  // frames per second
inline constexpr int kMostSoundChannels = 8;

// Why a sound of `rate` frames per second and `channels` channels is not played (lower case, no
// full stop); empty when it is.
inline const char* SoundShapeProblem(long long rate, long long channels) {
    if (rate < kLowestSoundRate || rate > kHighestSoundRate) {
        return "sample rate out of range";
    }
    if (channels < 1 || channels > kMostSoundChannels) {
        return "unsupported channel layout";
    }
    return "";
}

}  // namespace mumblo
