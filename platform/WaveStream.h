#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/Result.h"
#include "platform/SoundLimits.h"

namespace mumblo {

// The sample layout of converted sound: interleaved frames of `channels` samples.
enum class SampleType { Int16, Float32 };

struct AudioFormat {
    int rate = 0;  // frames per second
    int channels = 0;
    SampleType type = SampleType::Float32;
};

// Bytes of one frame of `format`.
int FrameBytes(const AudioFormat& format);

// A wave file read a piece at a time and converted to a chosen format, in a few hundred KB of
// memory whatever the sound's length or rate. Needs no audio device.
//
// Plays uncompressed wave sounds: integer PCM of 8, 16, 24 or 32 bits and floating point of 32 or
// 64 bits, 1 to 8 channels, 1,000 to 768,000 frames per second. The file must be a regular file;
// anything else (a FIFO, a socket, a device, a folder) is refused without being read, so opening
// never waits for a writer. A data chunk that claims more bytes than the file holds plays what the
// file holds; a sound of no frames at all is refused. Not thread-safe: one thread at a time.
class WaveStream {
public:
    static constexpr int kLowestRate = kLowestSoundRate;
    static constexpr int kHighestRate = kHighestSoundRate;
    static constexpr int kMostChannels = kMostSoundChannels;

    // Opens `path` and checks its header; reads no sound yet. On failure, the reason in words
    // (lower case, no full stop) with `path` and its kind: the file's own (NotFound,
    // NotRegularFile, Permission, ...), Damaged for a file that is no wave sound or whose header
    // is cut short, Other for a wave sound of a kind not played or of no frames.
    static Result<std::unique_ptr<WaveStream>> open(const std::string& path, AudioFormat output);
    ~WaveStream();
    WaveStream(const WaveStream&) = delete;
    WaveStream& operator=(const WaveStream&) = delete;

    // The file's own rate and channels (the type is the nearest converted type).
    const AudioFormat& source() const { return source_; }
    const AudioFormat& output() const { return output_; }
    // The sound's length in frames of the file's own rate.
    std::int64_t sourceFrames() const { return sourceFrames_; }
    double seconds() const { return static_cast<double>(sourceFrames_) / source_.rate; }

    // Converts the next part of the sound into `out`: whole frames of the output format, at most
    // `capacity` bytes. Returns the bytes written; fewer than asked only at the end of the sound,
    // 0 once it is all out. A failure (the file could not be read: its error's kind, or Damaged
    // when it ends sooner than it did when opened) ends the sound.
    Result<std::size_t> read(void* out, std::size_t capacity);

private:
    struct Impl;
    explicit WaveStream(std::unique_ptr<Impl> impl);
    Result<> refill();

    std::unique_ptr<Impl> impl_;
    AudioFormat source_;
    AudioFormat output_;
    std::int64_t sourceFrames_ = 0;
};

}  // namespace mumblo
