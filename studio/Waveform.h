#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Result.h"

namespace mumblo {
class WaveStream;
}

namespace mumblo::studio {

// The lowest and highest sample (-1..1, of any channel) of one millisecond of sound.
struct Peak {
    float low = 0;
    float high = 0;
};

// The waveform of a talk's sound: one peak per millisecond of its first minute (the talk's reach),
// so it never holds more than 60,000 peaks whatever the sound's length or rate.
class Waveform {
public:
    static constexpr int kLimitMs = 60'000;

    const std::vector<Peak>& peaks() const { return peaks_; }
    // Milliseconds summarised so far.
    int ms() const { return static_cast<int>(peaks_.size()); }
    // The sound's whole length in ms, beyond the first minute too.
    std::int64_t soundMs() const { return soundMs_; }

    // The lowest and highest sample from `fromMs` up to `toMs` (clamped to what is summarised);
    // silence where nothing is.
    Peak span(double fromMs, double toMs) const;

private:
    friend class WaveformBuilder;
    std::vector<Peak> peaks_;
    std::int64_t soundMs_ = 0;
};

// Builds a Waveform a piece at a time, reading the sound through a small buffer, so that a front
// end can go on between pieces.
class WaveformBuilder {
public:
    // Opens the sound at `path`; the failure is the wave stream's (it names the file).
    static Result<std::unique_ptr<WaveformBuilder>> open(const std::string& path);
    ~WaveformBuilder();

    // Summarises about `frames` more frames of sound. False once everything is summarised (or a
    // read failed: see failure()).
    bool step(int frames = 65536);
    bool done() const { return done_; }
    const Waveform& waveform() const { return waveform_; }
    // Why reading stopped early, when it did; the peaks up to there stay.
    const std::optional<Failure>& failure() const { return failure_; }

    // Runs every step at once.
    static Result<Waveform> whole(const std::string& path);

private:
    explicit WaveformBuilder(std::unique_ptr<WaveStream> stream);

    std::unique_ptr<WaveStream> stream_;
    Waveform waveform_;
    std::vector<float> buffer_;
    int rate_ = 0;
    int channels_ = 1;
    std::int64_t frame_ = 0;  // frames read so far
    Peak current_;
    int inCurrent_ = 0;  // frames in `current_`
    bool done_ = false;
    std::optional<Failure> failure_;
};

}  // namespace mumblo::studio
