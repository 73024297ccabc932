/*
 * Decodes a wave file to mono floats by opening the wave stream twice. The first open, at a fixed
 * rate, only learns the file's own rate. The second converts at that rate and is read in pieces of
 * 4096 floats, each handed to `piece` until the stream gives zero bytes or the caller declines.
 */
#include "platform/MonoWave.h"

#include <filesystem>
#include <vector>

#include "platform/WaveStream.h"

namespace mumblo {

namespace {

// Samples converted at a time.
constexpr std::size_t kPieceSamples = 4096;

}  // namespace

Result<> DecodeMonoWave(const std::string& path, const std::function<void(int rate)>& start,
                        const std::function<bool(std::span<const float>)>& piece) {
    // Every failure, whether from either open or from any read, becomes a message naming only the
    // file's last path component, with the stream's kind and the full path.
    const auto failure = [&](const Failure& why) {
        return Failure{"The sound \"" + std::filesystem::path(path).filename().string() +
                           "\" cannot be read: " + why.message + ".",
                       why.kind, path};
    };
    // The stream converts to a rate chosen before it is opened: a first look learns the file's.
    auto probe = WaveStream::open(path, {WaveStream::kLowestRate, 1, SampleType::Float32});
    if (!probe.ok()) {
        return failure(probe.why());
    }
    const int rate = probe.value()->source().rate;
    // The probe stream is dropped before the real one is opened, so the two are never held at
    // once.
    probe.value().reset();
    auto stream = WaveStream::open(path, {rate, 1, SampleType::Float32});
    if (!stream.ok()) {
        return failure(stream.why());
    }

    start(rate);
    std::vector<float> samples(kPieceSamples);
    for (;;) {
        // The read counts bytes, not samples: with 4-byte floats a full piece asks for 16384
        // bytes, and dividing the count by 4 gives back 4096 samples.
        const Result<std::size_t> got =
            stream.value()->read(samples.data(), samples.size() * sizeof(float));
        if (!got.ok()) {
            return failure(got.why());
        }
        // Zero bytes marks the end; a false from `piece` stops early. Both count as success.
        if (got.value() == 0 ||
            !piece(std::span<const float>(samples.data(), got.value() / sizeof(float)))) {
            return {};
        }
    }
}

}  // namespace mumblo
