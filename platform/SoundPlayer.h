#pragma once

#include <string>

namespace mumblo {

constexpr unsigned SND_SYNC = 0;   // return when the sound has ended
constexpr unsigned SND_ASYNC = 1;  // return at once; the sound plays on beside the window

// Wave playback. One sound plays at a time: a new call replaces a sound still playing.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // Plays the wave file at `path`. Returns false, and plays nothing (a playing sound is still
    // replaced by silence), when the file cannot be read or decoded as a wave sound.
    virtual bool sndPlaySound(const std::string& path, unsigned flags) = 0;
};

}  // namespace mumblo
