#pragma once

#include <memory>

#include "platform/SoundCapture.h"

namespace mumblo {

// Sound in over SDL2's audio subsystem, which it initialises itself (and quits when destroyed).
// The device's callback appends to a buffer guarded by a mutex; take() empties it.
class SdlSoundCapture final : public SoundCapture {
public:
    SdlSoundCapture();
    ~SdlSoundCapture() override;
    SdlSoundCapture(const SdlSoundCapture&) = delete;
    SdlSoundCapture& operator=(const SdlSoundCapture&) = delete;

    std::vector<std::string> devices() override;
    Result<> start(const std::string& device, int rate) override;
    std::size_t take(std::vector<std::int16_t>& out) override;
    bool lost() const override;
    void stop() override;
    int rate() const override;
    int bufferFrames() const override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace mumblo
