#pragma once

#include <string>

namespace mumblo {

// What a sound file holds, as far as export and `info` need to know.
struct SoundFacts {
    bool present = false;   // the file exists
    bool playable = false;  // a wave sound FFmpeg can decode
    std::string reason;     // why not playable: lower case, no full stop
    std::string format;     // e.g. "PCM 16-bit, 44100 Hz, 2 channels"
    double seconds = 0;
    int sampleRate = 0;
    int channels = 0;
};

// Opens the file at `path` to see whether it can be played and what it holds; reads only its
// header and stream information.
SoundFacts ProbeSound(const std::string& path);

}  // namespace mumblo
