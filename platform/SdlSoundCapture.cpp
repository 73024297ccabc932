#include "platform/SdlSoundCapture.h"

#include <SDL.h>

#include <algorithm>
#include <mutex>

namespace mumblo {

namespace {

// The device buffer asked for, in frames: about 11 ms at 48 kHz, so that the sound reaches the
// caller soon after it was spoken.
constexpr Uint16 kDeviceFrames = 512;
// Samples captured and not yet taken are kept up to this many seconds; a caller that stops taking
// for longer loses the newest, never memory without end.
constexpr int kKeptSeconds = 120;

}  // namespace

struct SdlSoundCapture::Impl {
    bool audioStarted = false;
    SDL_AudioDeviceID device = 0;
    int rate = 0;
    int bufferFrames = 0;
    bool lostWhenStopped = false;  // the device was lost before stop() closed it

    std::mutex mutex;  // guards what the device's thread touches below
    std::vector<std::int16_t> captured;
    std::size_t keptLimit = 0;
    bool lossDelivered = false;  // the buffer the device was lost in has come

    // SDL goes on calling a lost capture device's callback with silence at the device's pace; the
    // buffer the loss came in keeps what was read before it, the silence after it is not sound.
    static void Fill(void* userdata, Uint8* stream, int length) {
        auto* self = static_cast<Impl*>(userdata);
        const bool lost = SDL_GetAudioDeviceStatus(self->device) == SDL_AUDIO_STOPPED;
        const auto* samples = reinterpret_cast<const std::int16_t*>(stream);
        const auto count = static_cast<std::size_t>(length) / sizeof(std::int16_t);
        std::lock_guard lock(self->mutex);
        if (lost) {
            if (self->lossDelivered) {
                return;
            }
            self->lossDelivered = true;
        }
        const std::size_t room = self->keptLimit - std::min(self->keptLimit, self->captured.size());
        self->captured.insert(self->captured.end(), samples, samples + std::min(count, room));
    }

    bool ensureAudio() {
        if (!audioStarted) {
            // The program's own signal handling stays in place (see QuitSignals).
            SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
            audioStarted = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        }
        return audioStarted;
    }

    bool deviceLost() const {
        return device != 0 && SDL_GetAudioDeviceStatus(device) == SDL_AUDIO_STOPPED;
    }

    void close() {
        if (device != 0) {
            lostWhenStopped = deviceLost();
            // Closing waits for the device's thread, so no callback runs after it.
            SDL_CloseAudioDevice(device);
            device = 0;
        }
    }
};

SdlSoundCapture::SdlSoundCapture() : impl_(std::make_unique<Impl>()) {
    impl_->ensureAudio();
}

SdlSoundCapture::~SdlSoundCapture() {
    impl_->close();
    if (impl_->audioStarted) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

std::vector<std::string> SdlSoundCapture::devices() {
    std::vector<std::string> names;
    if (!impl_->ensureAudio()) {
        return names;
    }
    const int count = SDL_GetNumAudioDevices(1);
    for (int i = 0; i < count; ++i) {
        if (const char* name = SDL_GetAudioDeviceName(i, 1)) {
            names.emplace_back(name);
        }
    }
    return names;
}

Result<> SdlSoundCapture::start(const std::string& device, int rate) {
    Impl& d = *impl_;
    d.close();
    d.lostWhenStopped = false;
    d.rate = 0;
    d.bufferFrames = 0;
    {
        std::lock_guard lock(d.mutex);
        d.captured.clear();
        d.lossDelivered = false;
    }
    const std::string shown = device.empty() ? std::string("The default microphone")
                                             : "The microphone \"" + device + "\"";
    if (!d.ensureAudio()) {
        return Failure{"No sound device can be used: " + std::string(SDL_GetError()) + "."};
    }
    SDL_AudioSpec wanted{};
    wanted.freq = rate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = kDeviceFrames;
    wanted.callback = &Impl::Fill;
    wanted.userdata = &d;
    SDL_AudioSpec obtained{};
    {
        std::lock_guard lock(d.mutex);
        d.keptLimit = static_cast<std::size_t>(rate) * kKeptSeconds;
        d.captured.reserve(static_cast<std::size_t>(rate) * 2);
    }
    // No changes allowed: SDL converts whatever the device gives to mono 16-bit at `rate`.
    d.device =
        SDL_OpenAudioDevice(device.empty() ? nullptr : device.c_str(), 1, &wanted, &obtained, 0);
    if (d.device == 0) {
        return Failure{shown + " cannot be opened: " + std::string(SDL_GetError()) + ".",
                       ErrorKind::NotFound};
    }
    d.rate = obtained.freq;
    d.bufferFrames = obtained.samples;
    SDL_PauseAudioDevice(d.device, 0);
    return {};
}

std::size_t SdlSoundCapture::take(std::vector<std::int16_t>& out) {
    Impl& d = *impl_;
    std::lock_guard lock(d.mutex);
    const std::size_t count = d.captured.size();
    out.insert(out.end(), d.captured.begin(), d.captured.end());
    d.captured.clear();
    return count;
}

bool SdlSoundCapture::lost() const {
    return impl_->lostWhenStopped || impl_->deviceLost();
}

void SdlSoundCapture::stop() {
    impl_->close();
}

int SdlSoundCapture::rate() const {
    return impl_->rate;
}

int SdlSoundCapture::bufferFrames() const {
    return impl_->bufferFrames;
}

}  // namespace mumblo
