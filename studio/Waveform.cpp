/*
 * Summarises a sound file as one lowest and highest sample per millisecond, stopping at
 * Waveform::kLimitMs. open probes the file to learn its rate and channels and, when needed,
 * reopens it as floats in exactly that format. step reads through a fixed buffer, folds every
 * channel of each frame into the running peak, and closes a millisecond when the frame count
 * crosses its boundary. whole repeats step to the end, and span merges stored peaks over a range.
 */
#include "studio/Waveform.h"

#include <algorithm>
#include <cmath>

#include "platform/WaveStream.h"

namespace mumblo::studio {

// Example: fromMs 2.5 and toMs 4.2 give first 2 and last 5, merging peaks 2, 3 and 4; a reversed
// range, or one past ms(), gives the zero Peak.
Peak Waveform::span(double fromMs, double toMs) const {
    const int first = std::max(0, static_cast<int>(std::floor(fromMs)));
    const int last = std::min(ms(), static_cast<int>(std::ceil(toMs)));
    if (first >= last) {
        return {};
    }
    // Starts inverted so that the first stored peak replaces both ends.
    Peak peak{1.0f, -1.0f};
    for (int i = first; i < last; ++i) {
        peak.low = std::min(peak.low, peaks_[static_cast<std::size_t>(i)].low);
        peak.high = std::max(peak.high, peaks_[static_cast<std::size_t>(i)].high);
    }
    return peak;
}

Result<std::unique_ptr<WaveformBuilder>> WaveformBuilder::open(const std::string& path) {
    // Floats of the file's own rate and channels, so that nothing is resampled or mixed: the
    // peaks are those of the loudest channel. Opened once to learn them.
    Result<std::unique_ptr<WaveStream>> probe =
        WaveStream::open(path, AudioFormat{48000, 2, SampleType::Float32});
    if (!probe.ok()) {
        return probe.why();
    }
    const AudioFormat source = probe.value()->source();
    // A 48000 Hz stereo file already comes in its own format through the probe, which is then
    // kept.
    if (source.rate != 48000 || source.channels != 2) {
        probe =
            WaveStream::open(path, AudioFormat{source.rate, source.channels, SampleType::Float32});
        if (!probe.ok()) {
            return probe.why();
        }
    }
    return std::unique_ptr<WaveformBuilder>(new WaveformBuilder(std::move(probe.value())));
}

WaveformBuilder::WaveformBuilder(std::unique_ptr<WaveStream> stream)
    : stream_(std::move(stream)),
      rate_(stream_->source().rate),
      channels_(stream_->source().channels) {
    // Integer division truncates, e.g. 66150 frames at 44100 Hz give 1500 ms.
    waveform_.soundMs_ = stream_->sourceFrames() * 1000 / rate_;
    waveform_.peaks_.reserve(static_cast<std::size_t>(
        std::min<std::int64_t>(waveform_.soundMs_ + 1, Waveform::kLimitMs)));
    buffer_.resize(static_cast<std::size_t>(8192 * channels_));
}

WaveformBuilder::~WaveformBuilder() = default;

bool WaveformBuilder::step(int frames) {
    if (done_) {
        return false;
    }
    int left = frames;
    while (left > 0) {
        const Result<std::size_t> read =
            stream_->read(buffer_.data(), buffer_.size() * sizeof(float));
        if (!read.ok()) {
            failure_ = read.why();
            done_ = true;
            break;
        }
        const std::size_t count =
            read.value() / sizeof(float) / static_cast<std::size_t>(channels_);
        if (count == 0) {
            done_ = true;
            break;
        }
        const float* sample = buffer_.data();
        for (std::size_t i = 0; i < count; ++i) {
            for (int c = 0; c < channels_; ++c, ++sample) {
                // The first sample of a new millisecond resets the peak rather than merging with
                // the previous millisecond's values.
                if (inCurrent_ == 0 && c == 0) {
                    current_ = {*sample, *sample};
                } else {
                    current_.low = std::min(current_.low, *sample);
                    current_.high = std::max(current_.high, *sample);
                }
            }
            ++inCurrent_;
            ++frame_;
            // Millisecond m holds frames m * rate / 1000 up to (m + 1) * rate / 1000.
            const auto ms = static_cast<std::int64_t>(waveform_.peaks_.size());
            // At 44100 Hz, millisecond 0 closes at frame 45 (45000 >= 44100) and millisecond 1 at
            // frame 89 (89000 >= 88200).
            if (frame_ * 1000 >= (ms + 1) * rate_) {
                waveform_.peaks_.push_back(current_);
                inCurrent_ = 0;
                // At the limit the build ends mid-buffer, and the rest of the file is never read.
                if (waveform_.ms() >= Waveform::kLimitMs) {
                    done_ = true;
                    return false;
                }
            }
        }
        // A whole buffer is summarised per read, so a call may cover up to 8191 frames more than
        // asked.
        left -= static_cast<int>(count);
    }
    // A trailing part of a millisecond is kept once reading ends, unless the limit is already
    // reached.
    if (done_ && inCurrent_ > 0 && waveform_.ms() < Waveform::kLimitMs) {
        waveform_.peaks_.push_back(current_);
        inCurrent_ = 0;
    }
    return !done_;
}

Result<Waveform> WaveformBuilder::whole(const std::string& path) {
    Result<std::unique_ptr<WaveformBuilder>> builder = open(path);
    if (!builder.ok()) {
        return builder.why();
    }
    while (builder.value()->step()) {
    }
    // A read failure becomes the result here, and the partial peaks are dropped.
    if (builder.value()->failure()) {
        return *builder.value()->failure();
    }
    return builder.value()->waveform();
}

}  // namespace mumblo::studio
