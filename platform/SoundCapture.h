#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Result.h"

namespace mumblo {

// The rates a capture may ask for, Hz; the sound is always mono, 16-bit.
constexpr int kCaptureRates[] = {44100, 48000};

// Sound in from a microphone. The device's thread fills a buffer; the caller drains it with take()
// on its own thread.
class SoundCapture {
public:
    virtual ~SoundCapture() = default;
    // Names of the capture devices a user may choose among (may be empty).
    virtual std::vector<std::string> devices() = 0;
    // Opens `device` (empty: the default) at `rate` Hz, mono 16-bit, and starts capturing. A
    // capture already running is stopped first. Fails (capturing nothing) when the device cannot be
    // opened.
    virtual Result<> start(const std::string& device, int rate) = 0;
    // Appends the samples captured since the last call to `out`; returns how many it appended.
    virtual std::size_t take(std::vector<std::int16_t>& out) = 0;
    // The device stopped delivering (removed, or failed). What it delivered before can still be
    // taken.
    virtual bool lost() const = 0;
    // Stops capturing; samples not yet taken can still be taken.
    virtual void stop() = 0;
    virtual int rate() const = 0;          // the rate obtained, Hz (0 before start)
    virtual int bufferFrames() const = 0;  // the device buffer, in frames (0 before start)
};

}  // namespace mumblo
