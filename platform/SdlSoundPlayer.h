#pragma once

#include <functional>
#include <memory>

#include "platform/SoundPlayer.h"

namespace mumblo {

// Wave playback over SDL2's audio subsystem. A play opens and checks the file (WaveStream), hands
// the device a first piece converted to its format and returns; a feeder thread converts the rest
// as the device consumes it, so a play without waiting returns within a few milliseconds and the
// memory used stays small whatever the sound's length. One device plays one sound at a time.
//
// The played position counts the frames of the sound the audio callback has handed out, less the
// one device buffer still ahead of the output, and moves on between callbacks at the device's
// rate. A waiting play (SND_SYNC) returns when that position reaches the sound's end, calling
// `whileWaiting` every few milliseconds meanwhile (the window uses it to keep itself painted while
// it holds input back). The audio subsystem starts at the first play; without a usable output
// device every play returns false at once.
class SdlSoundPlayer : public SoundPlayer {
public:
    explicit SdlSoundPlayer(std::function<void()> whileWaiting = {});
    ~SdlSoundPlayer() override;
    SdlSoundPlayer(const SdlSoundPlayer&) = delete;
    SdlSoundPlayer& operator=(const SdlSoundPlayer&) = delete;

    bool sndPlaySound(const std::string& path, unsigned flags) override;
    std::optional<double> playedMilliseconds() const override;

    // Stops a waiting play early and silences its sound (the program is closing); waiting plays
    // made afterwards neither wait nor sound. Sounds played without waiting are left alone. Safe to
    // call at any time.
    void abortWait();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace mumblo
