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
// The played position comes from the device's own line (DeviceClock): the moments at which its
// callbacks ask for buffers, with the sound or with silence, and moves on between callbacks at the
// device's rate. A waiting play (SND_SYNC) returns when that position reaches the sound's end,
// calling `whileWaiting` every few milliseconds meanwhile (the window uses it to keep itself
// painted while it holds input back). The device opens at `startDevice` or at the first play, and
// then plays silence between sounds; without a usable output device every play returns false at
// once.
class SdlSoundPlayer : public SoundPlayer {
public:
    explicit SdlSoundPlayer(std::function<void()> whileWaiting = {});
    ~SdlSoundPlayer() override;
    SdlSoundPlayer(const SdlSoundPlayer&) = delete;
    SdlSoundPlayer& operator=(const SdlSoundPlayer&) = delete;

    // Opens the output device ahead of the first play, so that the first sound starts on a device
    // already playing steadily, whose line is known. False without a usable output device (a play
    // tries again).
    bool startDevice();

    bool sndPlaySound(const std::string& path, unsigned flags) override;
    std::optional<double> playedMilliseconds() const override;
    std::optional<Length> soundLength() const override;
    void stopSound() override;

    // Stops a waiting play early and silences its sound (the program is closing); waiting plays
    // made afterwards neither wait nor sound. Sounds played without waiting are left alone. Safe to
    // call at any time.
    void abortWait();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace mumblo
