#include "studio/Drafting.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <vector>

#include "platform/MonoWave.h"
#include "platform/WaveStream.h"

namespace mumblo::studio {

Result<DraftedSound> DraftSound(const std::string& path, const DraftChoice& choice, int setCount) {
    std::unique_ptr<draft::MouthDrafter> drafter;
    const Result<> decoded = DecodeMonoWave(
        path,
        [&](int rate) { drafter = std::make_unique<draft::MouthDrafter>(rate, choice.settings); },
        [&](std::span<const float> piece) {
            drafter->push(piece);
            return drafter->durationMs() <= draft::kTalkLimitMs;
        });
    if (!decoded.ok()) {
        return decoded.why();
    }
    const draft::MouthDraft draft = drafter->finish();
    DraftedSound drafted;
    drafted.track = DraftedTrack(draft.open, draft.phraseStartTicks, choice.sets, setCount);
    HoldAtLeast(drafted.track, choice.minHoldTicks);
    drafted.cut = draft.cut;
    drafted.onsetsMs.assign(draft.onsetsMs.begin(), draft.onsetsMs.end());
    return drafted;
}

namespace {

void PutLittle(std::ofstream& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.put(static_cast<char>((value >> (8 * i)) & 0xFFu));
    }
}

}  // namespace

Result<> WriteSoundExcerpt(const std::string& path, int fromMs, int lengthMs,
                           const std::string& target) {
    Result<std::unique_ptr<WaveStream>> probe =
        WaveStream::open(path, AudioFormat{48000, 2, SampleType::Int16});
    if (!probe.ok()) {
        return probe.why();
    }
    const AudioFormat source = probe.value()->source();
    const AudioFormat format{source.rate, source.channels, SampleType::Int16};
    Result<std::unique_ptr<WaveStream>> opened = WaveStream::open(path, format);
    if (!opened.ok()) {
        return opened.why();
    }
    WaveStream& stream = *opened.value();
    const int frameBytes = FrameBytes(format);
    const std::int64_t skip = static_cast<std::int64_t>(std::max(0, fromMs)) * format.rate / 1000;
    const std::int64_t available = std::max<std::int64_t>(0, stream.sourceFrames() - skip);
    const std::int64_t frames =
        lengthMs < 0 ? available
                     : std::min<std::int64_t>(
                           available, static_cast<std::int64_t>(lengthMs) * format.rate / 1000);

    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out) {
        return Failure("could not be written", ErrorKind::Other, target);
    }
    const auto dataBytes = static_cast<std::uint32_t>(frames * frameBytes);
    out.write("RIFF", 4);
    PutLittle(out, 36 + dataBytes, 4);
    out.write("WAVEfmt ", 8);
    PutLittle(out, 16, 4);
    PutLittle(out, 1, 2);
    PutLittle(out, static_cast<std::uint32_t>(format.channels), 2);
    PutLittle(out, static_cast<std::uint32_t>(format.rate), 4);
    PutLittle(out, static_cast<std::uint32_t>(format.rate * frameBytes), 4);
    PutLittle(out, static_cast<std::uint32_t>(frameBytes), 2);
    PutLittle(out, 16, 2);
    out.write("data", 4);
    PutLittle(out, dataBytes, 4);

    std::vector<char> buffer(static_cast<std::size_t>(frameBytes) * 8192);
    std::int64_t skipped = 0;
    std::int64_t written = 0;
    while (written < frames) {
        const Result<std::size_t> read = stream.read(buffer.data(), buffer.size());
        if (!read.ok()) {
            return read.why();
        }
        const std::int64_t got = static_cast<std::int64_t>(read.value()) / frameBytes;
        if (got == 0) {
            break;
        }
        const std::int64_t dropped = std::min(got, skip - skipped);
        skipped += dropped;
        const std::int64_t kept = std::min(got - dropped, frames - written);
        out.write(buffer.data() + dropped * frameBytes, kept * frameBytes);
        written += kept;
    }
    // A sound that ended early still makes a well-formed file: silence fills the rest.
    for (; written < frames; ++written) {
        for (int i = 0; i < frameBytes; ++i) {
            out.put(0);
        }
    }
    out.flush();
    if (!out) {
        return Failure("could not be written", ErrorKind::Other, target);
    }
    return {};
}

}  // namespace mumblo::studio
