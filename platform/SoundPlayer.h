#pragma once

#include <cstdint>
#include <optional>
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

    // How far the sound started by the last call has been heard, in milliseconds from its
    // beginning: 0 until its first frame comes out of the device, then rising with the sound as
    // played (it holds still while the device starves). Once the sound has been heard to its end
    // it runs on at the same pace, so that a clock can follow it past the end. Nothing when the
    // last call plays no sound (refused, no device) or a player keeps no such position.
    virtual std::optional<double> playedMilliseconds() const { return std::nullopt; }

    // The length of the sound started by the last call: its frames at its own rate (frames per
    // second). Nothing when the last call plays no sound or a player does not know it.
    struct Length {
        std::int64_t frames = 0;
        int rate = 0;
    };
    virtual std::optional<Length> soundLength() const { return std::nullopt; }

    // Silences the sound playing, if any; the positions and the length then report nothing.
    virtual void stopSound() {}
};

}  // namespace mumblo
