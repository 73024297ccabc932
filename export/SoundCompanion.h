#pragma once

#include <string>

#include "core/Result.h"

namespace mumblo {

// What a playable sound file holds, as far as export and `info` need to know.
struct SoundFacts {
    std::string format;  // e.g. "PCM 16-bit, 44100 Hz, 2 channels"
    double seconds = 0;
    int sampleRate = 0;
    int channels = 0;
};

// Opens the file at `path` to see whether it can be played and what it holds; reads only its
// header and stream information. A sound that cannot be played fails with the reason (lower case,
// no full stop), naming `path`: kind NotFound when there is no file, else the file is there.
Result<SoundFacts> ProbeSound(const std::string& path);

}  // namespace mumblo
