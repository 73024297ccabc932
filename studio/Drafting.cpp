/*
 * Drafts a mouth track from a sound file, and holds a sound's first minute as 16-bit samples from
 * which wave excerpts are cut. DraftSound decodes the file as mono pieces into a MouthDrafter made
 * once the rate is known. It then turns the finished draft into a track with the chosen set order
 * and minimum hold. SoundClip::load reads the file through a WaveStream capped at 48 kHz and two
 * channels. ms and writeExcerpt then work on the interleaved samples it kept.
 */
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
    // The rate callback makes the drafter, so the piece callback relies on it having run first.
    // The piece callback reports whether the drafted duration is still within kTalkLimitMs.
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
    // The track is built from the draft's open verdicts and phrase starts. HoldAtLeast then
    // reworks runs shorter than minHoldTicks.
    drafted.track = DraftedTrack(draft.open, draft.phraseStartTicks, choice.sets, setCount);
    HoldAtLeast(drafted.track, choice.minHoldTicks);
    drafted.cut = draft.cut;
    drafted.onsetsMs.assign(draft.onsetsMs.begin(), draft.onsetsMs.end());
    return drafted;
}

namespace {

// Writes the lowest `bytes` bytes of `value`, least significant first. For example, 16 with two
// bytes gives 0x10 then 0x00, as the wave header needs.
void PutLittle(std::ofstream& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.put(static_cast<char>((value >> (8 * i)) & 0xFFu));
    }
}

}  // namespace

Result<SoundClip> SoundClip::load(const std::string& path) {
    // The first open asks for the largest format only to learn the source's own rate and channels.
    Result<std::unique_ptr<WaveStream>> probe =
        WaveStream::open(path, AudioFormat{kMostRate, kMostChannels, SampleType::Int16});
    if (!probe.ok()) {
        return probe.why();
    }
    const AudioFormat source = probe.value()->source();
    // For example, a 44.1 kHz mono source gives 44100 Hz and one channel, and the stream is
    // reopened in that format. A 96 kHz stereo source gives 48000 Hz and two channels, so the
    // first stream is kept.
    const AudioFormat format{std::min(source.rate, kMostRate),
                             std::min(source.channels, kMostChannels), SampleType::Int16};
    if (format.rate != kMostRate || format.channels != kMostChannels) {
        probe = WaveStream::open(path, format);
        if (!probe.ok()) {
            return probe.why();
        }
    }
    WaveStream& stream = *probe.value();
    SoundClip clip;
    clip.rate_ = format.rate;
    clip.channels_ = format.channels;
    // The buffer holds the smaller of the limit's frames and the source's frames scaled to the
    // target rate. One frame is added to cover the scaling's truncation.
    const std::int64_t most = static_cast<std::int64_t>(kLimitMs) * format.rate / 1000;
    const std::int64_t frames =
        std::min(most, stream.sourceFrames() * format.rate / source.rate + 1);
    clip.samples_.resize(static_cast<std::size_t>(frames * format.channels));
    std::size_t filled = 0;
    // read counts bytes, so each result is turned into samples. The loop ends when the buffer is
    // full or a read returns nothing, and the vector is then cut to what was filled.
    while (filled < clip.samples_.size()) {
        const Result<std::size_t> read = stream.read(
            clip.samples_.data() + filled, (clip.samples_.size() - filled) * sizeof(std::int16_t));
        if (!read.ok()) {
            return read.why();
        }
        if (read.value() == 0) {
            break;
        }
        filled += read.value() / sizeof(std::int16_t);
    }
    clip.samples_.resize(filled);
    return clip;
}

std::int64_t SoundClip::ms() const {
    // Frames times 1000 over the rate, truncated. For example, 66150 interleaved stereo samples at
    // 44100 Hz give 33075 frames and 750 ms.
    return rate_ == 0 ? 0 : static_cast<std::int64_t>(samples_.size()) / channels_ * 1000 / rate_;
}

Result<> SoundClip::writeExcerpt(int fromMs, int lengthMs, const std::string& target) const {
    const std::int64_t total =
        rate_ == 0 ? 0 : static_cast<std::int64_t>(samples_.size()) / channels_;
    // The start frame is clamped to the clip, so a `fromMs` past the end gives zero frames and a
    // file with only its header. For example, 500 ms at 48000 Hz starts at frame 24000.
    const std::int64_t first =
        std::min(total, static_cast<std::int64_t>(std::max(0, fromMs)) * rate_ / 1000);
    const std::int64_t frames =
        lengthMs < 0 ? total - first
                     : std::min(total - first, static_cast<std::int64_t>(lengthMs) * rate_ / 1000);
    const int frameBytes = 2 * channels_;
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out) {
        return Failure("could not be written", ErrorKind::Other, target);
    }
    // Header: the RIFF size is 36 plus the data bytes, then a 16-byte fmt chunk for format 1
    // (PCM), with the byte rate of rate times frame bytes, the block align of one frame, and 16
    // bits per sample.
    const auto dataBytes = static_cast<std::uint32_t>(frames * frameBytes);
    out.write("RIFF", 4);
    PutLittle(out, 36 + dataBytes, 4);
    out.write("WAVEfmt ", 8);
    PutLittle(out, 16, 4);
    PutLittle(out, 1, 2);
    PutLittle(out, static_cast<std::uint32_t>(channels_), 2);
    PutLittle(out, static_cast<std::uint32_t>(rate_), 4);
    PutLittle(out, static_cast<std::uint32_t>(rate_ * frameBytes), 4);
    PutLittle(out, static_cast<std::uint32_t>(frameBytes), 2);
    PutLittle(out, 16, 2);
    out.write("data", 4);
    PutLittle(out, dataBytes, 4);
    // The samples are little-endian already on the machines Mumblo runs on, as the file wants.
    out.write(reinterpret_cast<const char*>(samples_.data() + first * channels_),
              static_cast<std::streamsize>(dataBytes));
    // The flush comes before the final check, so a failed write of buffered data is reported.
    out.flush();
    if (!out) {
        return Failure("could not be written", ErrorKind::Other, target);
    }
    return {};
}

}  // namespace mumblo::studio
