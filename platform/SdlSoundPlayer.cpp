#include "platform/SdlSoundPlayer.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/DeviceClock.h"
#include "platform/WaveStream.h"

namespace mumblo {

namespace {

using Clock = std::chrono::steady_clock;

// Frames the device takes at a time: about 23 ms at 44.1 kHz, so that a replaced sound falls
// silent at once and a new one starts without a noticeable delay.
constexpr Uint16 kDeviceFrames = 1024;
// Converted sound kept ready for the device, and how much of it a play converts before it returns
// (the feeder thread converts the rest while the device plays).
constexpr double kRingSeconds = 0.5;
constexpr double kFirstPieceSeconds = 0.1;
// The feeder converts this many bytes at a time.
constexpr std::size_t kFeedPiece = 8 * 1024;
// How often a waiting play hands control to `whileWaiting`.
constexpr auto kWaitStep = std::chrono::milliseconds(5);
// A device that stops taking sound (unplugged, suspended) must not hold a waiting play for ever:
// the wait ends at the latest this long after the sound's own length.
constexpr auto kStallAllowance = std::chrono::seconds(2);

}  // namespace

struct SdlSoundPlayer::Impl {
    std::function<void()> whileWaiting;
    bool audioStarted = false;
    SDL_AudioDeviceID device = 0;
    SDL_AudioSpec spec{};
    AudioFormat format;
    std::atomic<bool> aborted{false};

    // Shared by the window's thread, the audio callback and the feeder, under `mutex`.
    mutable std::mutex mutex;
    std::condition_variable feederWake;
    std::shared_ptr<WaveStream> stream;  // the sound still being converted, or none
    bool hasSound = false;               // the last play plays a sound
    SoundPlayer::Length length;          // of that sound
    bool sourceEnded = false;            // all of it is converted
    unsigned generation = 0;             // counts the plays; a replaced sound's work is dropped
    std::vector<unsigned char> ring;     // converted sound waiting for the device
    std::size_t ringHead = 0;
    std::size_t ringSize = 0;
    std::unique_ptr<DeviceClock> clock;
    bool quit = false;
    std::thread feeder;

    ~Impl() { closeDevice(); }

    std::size_t frameBytes() const { return static_cast<std::size_t>(FrameBytes(format)); }

    void pop(unsigned char* out, std::size_t size) {
        while (size > 0) {
            const std::size_t n = std::min(size, ring.size() - ringHead);
            std::memcpy(out, &ring[ringHead], n);
            ringHead = (ringHead + n) % ring.size();
            ringSize -= n;
            out += n;
            size -= n;
        }
    }

    // Silence: nothing waits for the device, the clock has no sound. Under `mutex`.
    void silence() {
        ++generation;
        stream.reset();
        hasSound = false;
        sourceEnded = true;
        ringHead = 0;
        ringSize = 0;
    }

    static void SDLCALL Fill(void* self, Uint8* out, int length) {
        static_cast<Impl*>(self)->fill(out, static_cast<std::size_t>(length));
    }

    // The audio callback: the next piece of the sound, silence where there is none.
    void fill(unsigned char* out, std::size_t length) {
        const auto now = Clock::now();
        std::lock_guard lock(mutex);
        const std::size_t frame = frameBytes();
        std::size_t take = std::min(ringSize, length);
        take -= take % frame;
        pop(out, take);
        std::memset(out + take, spec.silence, length - take);
        if (hasSound) {
            clock->handed(now, static_cast<std::int64_t>(take / frame),
                          sourceEnded && ringSize == 0);
        } else {
            clock->idle(now);
        }
        if (stream) {
            feederWake.notify_one();
        }
    }

    // The feeder thread: keeps the ring topped up from the current sound.
    void feed() {
        std::vector<unsigned char> piece(kFeedPiece - kFeedPiece % frameBytes());
        std::unique_lock lock(mutex);
        while (!quit) {
            const std::size_t room = std::min(piece.size(), ring.size() - ringSize);
            if (!stream || room < piece.size() / 2) {
                feederWake.wait(lock);
                continue;
            }
            const std::shared_ptr<WaveStream> source = stream;
            const unsigned playing = generation;
            lock.unlock();
            const Result<std::size_t> got = source->read(piece.data(), room);
            lock.lock();
            if (playing != generation) {
                continue;
            }
            const std::size_t size = got.ok() ? got.value() : 0;
            pushBytes(piece.data(), size);
            // Fewer bytes than asked only at the end; a read error ends the sound as well.
            if (size < room) {
                sourceEnded = true;
                stream.reset();
            }
        }
    }

    // Appends to the ring as much of `data` as it has room for.
    void pushBytes(const unsigned char* data, std::size_t size) {
        while (size > 0) {
            const std::size_t tail = (ringHead + ringSize) % ring.size();
            const std::size_t n = std::min({size, ring.size() - ringSize, ring.size() - tail});
            if (n == 0) {
                return;
            }
            std::memcpy(&ring[tail], data, n);
            ringSize += n;
            data += n;
            size -= n;
        }
    }

    // Opens the output device on first use, and afresh when it was lost. False when there is no
    // usable audio output.
    bool ensureDevice() {
        if (device != 0) {
            if (SDL_GetAudioDeviceStatus(device) != SDL_AUDIO_STOPPED) {
                return true;
            }
            closeDevice();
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
        wanted.callback = &Impl::Fill;
        wanted.userdata = this;
        // SDL converts to the device's sample type itself; rate and channels are ours to match.
        device =
            SDL_OpenAudioDevice(nullptr, 0, &wanted, &spec,
                                SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE |
                                    SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
        if (device == 0) {
            return false;
        }
        format = {spec.freq, spec.channels, SampleType::Int16};
        {
            std::lock_guard lock(mutex);
            const std::size_t frames = static_cast<std::size_t>(spec.freq * kRingSeconds);
            ring.assign(std::max<std::size_t>(frames, 2 * kFeedPiece / frameBytes()) * frameBytes(),
                        0);
            clock = std::make_unique<DeviceClock>(spec.freq, spec.samples);
            silence();
            quit = false;
        }
        feeder = std::thread([this] { feed(); });
        // The device runs from now on; without a sound it plays silence.
        SDL_PauseAudioDevice(device, 0);
        return true;
    }

    void closeDevice() {
        if (device == 0) {
            return;
        }
        {
            std::lock_guard lock(mutex);
            quit = true;
            silence();
        }
        feederWake.notify_all();
        if (feeder.joinable()) {
            feeder.join();
        }
        SDL_CloseAudioDevice(device);
        device = 0;
    }

    // Waits until the sound of play `playing` has been heard to its end, at most its length plus
    // the stall allowance, or until a later play replaced it or the wait was aborted.
    void waitForEnd(unsigned playing, double seconds) {
        const auto giveUp =
            Clock::now() +
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)) +
            kStallAllowance;
        for (;;) {
            {
                std::lock_guard lock(mutex);
                if (generation != playing) {
                    return;
                }
                if (aborted) {
                    silence();
                    return;
                }
                const auto now = Clock::now();
                if (clock->heardToEnd(now) || now >= giveUp) {
                    return;
                }
            }
            if (whileWaiting) {
                whileWaiting();
            }
            std::this_thread::sleep_for(kWaitStep);
        }
    }
};

SdlSoundPlayer::SdlSoundPlayer(std::function<void()> whileWaiting)
    : impl_(std::make_unique<Impl>()) {
    impl_->whileWaiting = std::move(whileWaiting);
}

SdlSoundPlayer::~SdlSoundPlayer() {
    impl_->closeDevice();
    if (impl_->audioStarted) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

bool SdlSoundPlayer::sndPlaySound(const std::string& path, unsigned flags) {
    Impl& d = *impl_;
    if (!d.ensureDevice()) {
        return false;
    }
    Result<std::unique_ptr<WaveStream>> opened = WaveStream::open(path, d.format);
    // The first piece is converted here, so that the device starts on it at its next callback.
    std::vector<unsigned char> first;
    bool wholeSound = false;
    if (opened.ok()) {
        const std::size_t wanted =
            static_cast<std::size_t>(d.format.rate * kFirstPieceSeconds) * d.frameBytes();
        first.resize(wanted);
        const Result<std::size_t> got = opened.value()->read(first.data(), first.size());
        first.resize(got.ok() ? got.value() : 0);
        wholeSound = !got.ok() || first.size() < wanted;
    }
    std::unique_lock lock(d.mutex);
    // Whatever still plays is replaced, by the new sound or, when there is none, by silence.
    d.silence();
    if (!opened.ok()) {
        return false;
    }
    const double seconds = opened.value()->seconds();
    d.pushBytes(first.data(), first.size());
    d.hasSound = true;
    d.length = {opened.value()->sourceFrames(), opened.value()->source().rate};
    d.sourceEnded = wholeSound;
    if (!wholeSound) {
        d.stream = std::move(opened.value());
    }
    d.clock->restart(Clock::now());
    const unsigned playing = d.generation;
    lock.unlock();
    d.feederWake.notify_one();
    if ((flags & SND_ASYNC) == 0) {
        d.waitForEnd(playing, seconds);
    }
    return true;
}

bool SdlSoundPlayer::startDevice() {
    return impl_->ensureDevice();
}

std::optional<double> SdlSoundPlayer::playedMilliseconds() const {
    const Impl& d = *impl_;
    std::lock_guard lock(d.mutex);
    if (!d.hasSound) {
        return std::nullopt;
    }
    return d.clock->playedMs(Clock::now());
}

std::optional<SoundPlayer::Length> SdlSoundPlayer::soundLength() const {
    const Impl& d = *impl_;
    std::lock_guard lock(d.mutex);
    if (!d.hasSound) {
        return std::nullopt;
    }
    return d.length;
}

void SdlSoundPlayer::stopSound() {
    Impl& d = *impl_;
    std::lock_guard lock(d.mutex);
    d.silence();
}

void SdlSoundPlayer::abortWait() {
    impl_->aborted = true;
}

}  // namespace mumblo
