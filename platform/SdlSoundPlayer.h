#pragma once

#include <functional>
#include <memory>

#include "platform/SoundPlayer.h"

namespace mumblo {

// Wave playback over SDL2's audio subsystem: SDL decodes the file and converts it to the device's
// format; one device plays one sound at a time. A waiting play (SND_SYNC) returns when the sound
// has been heard to its end, calling `whileWaiting` every few milliseconds meanwhile (the window
// uses it to keep itself painted while it holds input back). The audio subsystem starts at the
// first play; without a usable output device every play returns false at once.
class SdlSoundPlayer : public SoundPlayer {
public:
    explicit SdlSoundPlayer(std::function<void()> whileWaiting = {});
    ~SdlSoundPlayer() override;
    SdlSoundPlayer(const SdlSoundPlayer&) = delete;
    SdlSoundPlayer& operator=(const SdlSoundPlayer&) = delete;

    bool sndPlaySound(const std::string& path, unsigned flags) override;

    // Stops a waiting play early and silences its sound (the program is closing); waiting plays
    // made afterwards neither wait nor sound. Sounds played without waiting are left alone. Safe to
    // call at any time.
    void abortWait();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace mumblo
