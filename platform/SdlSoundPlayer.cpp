#include "platform/SdlSoundPlayer.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace mumblo {

namespace {

using Clock = std::chrono::steady_clock;

// Frames the device takes at a time: about 23 ms at 44.1 kHz, so that a replaced sound falls
// silent at once and a new one starts without a noticeable delay.
constexpr Uint16 kDeviceFrames = 1024;
// How often a waiting play hands control to `whileWaiting`.
constexpr auto kWaitStep = std::chrono::milliseconds(5);
// A device that stops taking sound (unplugged, suspended) must not hold a waiting play for ever:
// the wait ends at the latest this long after the sound's own length.
constexpr auto kStallAllowance = std::chrono::seconds(2);
// The longest sound played, in seconds. A damaged header (a sample rate of a few hertz) would
// otherwise make gigabytes of converted sound out of a small file.
constexpr double kLongestSound = 3600.0;
// The decoded wave goes to the converter in pieces of this many bytes, and the converted sound
// to the device in pieces of about kQueuePiece bytes.
constexpr Uint32 kConvertPiece = 1u << 20;
constexpr int kQueuePiece = 1 << 16;

struct StreamDeleter {
    void operator()(SDL_AudioStream* stream) const { SDL_FreeAudioStream(stream); }
};
struct WaveDeleter {
    void operator()(Uint8* samples) const { SDL_FreeWAV(samples); }
};

int BytesPerFrame(const SDL_AudioSpec& spec) {
    return static_cast<int>(SDL_AUDIO_BITSIZE(spec.format) / 8) * spec.channels;
}

// A wave file decoded into memory, and the converter from its format to the device's.
struct DecodedSound {
    std::unique_ptr<Uint8, WaveDeleter> samples;
    Uint32 length = 0;  // bytes, whole frames only
    std::unique_ptr<SDL_AudioStream, StreamDeleter> converter;
};

// Decodes the wave file at `path`. Nothing when the file cannot be read or decoded, is longer
// than kLongestSound, or its format cannot be converted to the device's (for example more
// channels than SDL converts).
std::optional<DecodedSound> Decode(const std::string& path, const SDL_AudioSpec& device) {
    SDL_AudioSpec spec{};
    Uint8* samples = nullptr;
    DecodedSound sound;
    // A file whose sound data is cut short is damaged and refused, not played in part.
    SDL_SetHintWithPriority(SDL_HINT_WAVE_TRUNCATION, "strict", SDL_HINT_OVERRIDE);
    if (SDL_LoadWAV(path.c_str(), &spec, &samples, &sound.length) == nullptr) {
        return std::nullopt;
    }
    sound.samples.reset(samples);
    const int frameBytes = BytesPerFrame(spec);
    if (frameBytes <= 0 || spec.freq <= 0) {
        return std::nullopt;
    }
    sound.length -= sound.length % static_cast<Uint32>(frameBytes);
    if (static_cast<double>(sound.length / static_cast<Uint32>(frameBytes)) / spec.freq >
        kLongestSound) {
        return std::nullopt;
    }
    sound.converter.reset(SDL_NewAudioStream(spec.format, spec.channels, spec.freq, device.format,
                                             device.channels, device.freq));
    if (!sound.converter) {
        return std::nullopt;
    }
    return sound;
}

// Converts `sound` to the device's format and queues all of it on `device`. Returns the number of
// bytes queued, or nothing when converting or queueing fails.
std::optional<std::size_t> QueueConverted(DecodedSound& sound, SDL_AudioDeviceID device,
                                          const SDL_AudioSpec& deviceSpec) {
    SDL_AudioStream* converter = sound.converter.get();
    const int frameBytes = BytesPerFrame(deviceSpec);
    // The converter hands out whole frames only.
    std::vector<Uint8> piece(static_cast<std::size_t>(std::max(1, kQueuePiece / frameBytes)) *
                             static_cast<std::size_t>(frameBytes));
    std::size_t queued = 0;
    // Moves what the converter has produced so far to the device.
    const auto drain = [&]() {
        for (;;) {
            const int got =
                SDL_AudioStreamGet(converter, piece.data(), static_cast<int>(piece.size()));
            if (got <= 0) {
                return got == 0;
            }
            if (SDL_QueueAudio(device, piece.data(), static_cast<Uint32>(got)) != 0) {
                return false;
            }
            queued += static_cast<std::size_t>(got);
        }
    };
    for (Uint32 offset = 0; offset < sound.length;) {
        const Uint32 size = std::min(kConvertPiece, sound.length - offset);
        if (SDL_AudioStreamPut(converter, sound.samples.get() + offset, static_cast<int>(size)) !=
                0 ||
            !drain()) {
            return std::nullopt;
        }
        offset += size;
    }
    if (SDL_AudioStreamFlush(converter) != 0 || !drain()) {
        return std::nullopt;
    }
    return queued;
}

}  // namespace

struct SdlSoundPlayer::Impl {
    std::function<void()> whileWaiting;
    bool audioStarted = false;
    SDL_AudioDeviceID device = 0;
    SDL_AudioSpec deviceSpec{};
    // Counts the plays, so that a waiting play notices when a later call replaced its sound.
    unsigned generation = 0;
    std::atomic<bool> aborted{false};

    // Opens the output device on first use, and afresh when it was lost. False when there is no
    // usable audio output.
    bool ensureDevice() {
        if (device != 0) {
            if (SDL_GetAudioDeviceStatus(device) != SDL_AUDIO_STOPPED) {
                return true;
            }
            SDL_CloseAudioDevice(device);
            device = 0;
        }
        if (!audioStarted) {
            if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
                return false;
            }
            audioStarted = true;
        }
        SDL_AudioSpec wanted{};
        wanted.freq = 44100;
        wanted.format = AUDIO_S16SYS;
        wanted.channels = 2;
        wanted.samples = kDeviceFrames;
        // Sounds are converted to whatever the device prefers, so any format it offers will do.
        device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &deviceSpec, SDL_AUDIO_ALLOW_ANY_CHANGE);
        if (device == 0) {
            return false;
        }
        // The device runs from now on; an empty queue plays silence.
        SDL_PauseAudioDevice(device, 0);
        return true;
    }

    std::chrono::duration<double> playingTime(std::size_t bytes) const {
        const double bytesPerSecond =
            static_cast<double>(BytesPerFrame(deviceSpec)) * deviceSpec.freq;
        return std::chrono::duration<double>(static_cast<double>(bytes) / bytesPerSecond);
    }

    // Waits until the sound just queued has been heard to its end: its length has passed since it
    // was queued, plus the device's own buffer, and the device has taken all of it.
    void waitForEnd(Clock::time_point start, std::size_t bytes) {
        const unsigned playing = generation;
        const auto heard =
            start + std::chrono::duration_cast<Clock::duration>(
                        playingTime(bytes) +
                        std::chrono::duration<double>(static_cast<double>(deviceSpec.samples) /
                                                      deviceSpec.freq));
        const auto giveUp = heard + kStallAllowance;
        while (!aborted && generation == playing) {
            const auto now = Clock::now();
            if (now >= giveUp || SDL_GetAudioDeviceStatus(device) == SDL_AUDIO_STOPPED ||
                (now >= heard && SDL_GetQueuedAudioSize(device) == 0)) {
                return;
            }
            if (whileWaiting) {
                whileWaiting();
            }
            std::this_thread::sleep_for(kWaitStep);
        }
        if (aborted && generation == playing) {
            SDL_ClearQueuedAudio(device);
        }
    }
};

SdlSoundPlayer::SdlSoundPlayer(std::function<void()> whileWaiting)
    : impl_(std::make_unique<Impl>()) {
    impl_->whileWaiting = std::move(whileWaiting);
}

SdlSoundPlayer::~SdlSoundPlayer() {
    if (impl_->device != 0) {
        SDL_CloseAudioDevice(impl_->device);
    }
    if (impl_->audioStarted) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

bool SdlSoundPlayer::sndPlaySound(const std::string& path, unsigned flags) {
    Impl& d = *impl_;
    ++d.generation;
    if (!d.ensureDevice()) {
        return false;
    }
    std::optional<DecodedSound> sound = Decode(path, d.deviceSpec);
    // Whatever still plays is replaced, by the new sound or, when there is none, by silence.
    SDL_ClearQueuedAudio(d.device);
    if (!sound) {
        return false;
    }
    // The device starts on the first piece while the rest is still being converted, which is far
    // faster than it plays.
    const auto start = Clock::now();
    const std::optional<std::size_t> queued = QueueConverted(*sound, d.device, d.deviceSpec);
    sound.reset();
    if (!queued) {
        SDL_ClearQueuedAudio(d.device);
        return false;
    }
    if ((flags & SND_ASYNC) == 0) {
        d.waitForEnd(start, *queued);
    }
    return true;
}

void SdlSoundPlayer::abortWait() {
    impl_->aborted = true;
}

}  // namespace mumblo
