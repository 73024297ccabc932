#include "platform/MonoWave.h"

#include <SDL.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

namespace mumblo {

namespace {

// As for playing: a damaged header must not turn a small file into hours of sound.
constexpr double kLongestSound = 3600.0;
// Bytes of the file's sound handed to the converter at a time.
constexpr Uint32 kConvertPiece = 1u << 15;

struct StreamDeleter {
    void operator()(SDL_AudioStream* stream) const { SDL_FreeAudioStream(stream); }
};
struct WaveDeleter {
    void operator()(Uint8* samples) const { SDL_FreeWAV(samples); }
};

}  // namespace

std::optional<std::string> DecodeMonoWave(
    const std::string& path, const std::function<void(int rate)>& start,
    const std::function<void(std::span<const float>)>& piece) {
    const std::string shownName = std::filesystem::path(path).filename().string();
    const auto failure = [&](const std::string& why) {
        return "The sound \"" + shownName + "\" cannot be read: " + why + ".";
    };

    SDL_AudioSpec spec{};
    Uint8* raw = nullptr;
    Uint32 length = 0;
    // A file whose sound data is cut short is damaged and refused, as the player refuses it.
    SDL_SetHintWithPriority(SDL_HINT_WAVE_TRUNCATION, "strict", SDL_HINT_OVERRIDE);
    if (SDL_LoadWAV(path.c_str(), &spec, &raw, &length) == nullptr) {
        return failure("it is missing, damaged or not a wave file");
    }
    const std::unique_ptr<Uint8, WaveDeleter> samples(raw);
    const int frameBytes = static_cast<int>(SDL_AUDIO_BITSIZE(spec.format) / 8) * spec.channels;
    if (frameBytes <= 0 || spec.freq <= 0) {
        return failure("its format is damaged");
    }
    length -= length % static_cast<Uint32>(frameBytes);
    if (static_cast<double>(length / static_cast<Uint32>(frameBytes)) / spec.freq > kLongestSound) {
        return failure("it is longer than an hour");
    }
    const std::unique_ptr<SDL_AudioStream, StreamDeleter> converter(
        SDL_NewAudioStream(spec.format, spec.channels, spec.freq, AUDIO_F32SYS, 1, spec.freq));
    if (!converter) {
        return failure("its format cannot be converted");
    }

    start(spec.freq);
    std::vector<float> out(kConvertPiece / sizeof(float));
    const auto drain = [&]() {
        for (;;) {
            const int got = SDL_AudioStreamGet(converter.get(), out.data(),
                                               static_cast<int>(out.size() * sizeof(float)));
            if (got <= 0) {
                return got == 0;
            }
            piece(
                std::span<const float>(out.data(), static_cast<std::size_t>(got) / sizeof(float)));
        }
    };
    for (Uint32 offset = 0; offset < length;) {
        const Uint32 size = std::min(kConvertPiece, length - offset);
        if (SDL_AudioStreamPut(converter.get(), samples.get() + offset, static_cast<int>(size)) !=
                0 ||
            !drain()) {
            return failure("its sound cannot be converted");
        }
        offset += size;
    }
    if (SDL_AudioStreamFlush(converter.get()) != 0 || !drain()) {
        return failure("its sound cannot be converted");
    }
    return std::nullopt;
}

}  // namespace mumblo
