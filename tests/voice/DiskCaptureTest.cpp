// A take recorded through SDL's disk capture driver, which reads the microphone's sound from a
// raw file at the pace of a real device.
#include <espeak-ng/speak_lib.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "draft/MouthDraft.h"
#include "platform/MonoWave.h"
#include "platform/SdlSoundCapture.h"
#include "talk/TalkFile.h"
#include "talk/Track.h"
#include "tests/support/TempFolder.h"
#include "voice/TakeRecording.h"
#include "voice/VoiceTake.h"

namespace mumblo::voice {
namespace {

constexpr int kRate = 44100;

std::vector<std::int16_t>* gSpoken = nullptr;

int OnSynth(short* wav, int count, espeak_EVENT*) {
    if (wav != nullptr && count > 0) {
        gSpoken->insert(gSpoken->end(), wav, wav + count);
    }
    return 0;
}

// `text` spoken by espeak-ng at `kRate`, after `leadMs` of silence; empty when it cannot speak.
std::vector<std::int16_t> Spoken(const std::string& text, int leadMs) {
    const int rate =
        espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
    std::vector<std::int16_t> spoken;
    if (rate <= 0 || espeak_SetVoiceByName("en") != EE_OK) {
        return spoken;
    }
    gSpoken = &spoken;
    espeak_SetSynthCallback(OnSynth);
    espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_AUTO, nullptr,
                 nullptr);
    espeak_Synchronize();
    espeak_Terminate();
    gSpoken = nullptr;
    // To the capture rate by linear interpolation: enough for the detector, and exact to compare.
    std::vector<std::int16_t> out(static_cast<std::size_t>(kRate) * leadMs / 1000, 0);
    const double step = static_cast<double>(rate) / kRate;
    for (double at = 0; at + 1 < static_cast<double>(spoken.size()); at += step) {
        const auto i = static_cast<std::size_t>(at);
        const double f = at - static_cast<double>(i);
        out.push_back(
            static_cast<std::int16_t>(std::lround((1 - f) * spoken[i] + f * spoken[i + 1])));
    }
    return out;
}

std::vector<float> DecodedSound(const std::string& path) {
    std::vector<float> samples;
    const Result<> decoded = DecodeMonoWave(
        path, [](int rate) { EXPECT_EQ(rate, kRate); },
        [&](std::span<const float> piece) {
            samples.insert(samples.end(), piece.begin(), piece.end());
            return true;
        });
    EXPECT_TRUE(decoded.ok()) << decoded.error();
    return samples;
}

// Sets an environment variable for the life of the object, then puts the old value back.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(DiskCaptureTest, TheSpeechFedInIsSavedAlignedAndTheDefaultTrackIsTheDraftOfTheSavedSound) {
    const std::vector<std::int16_t> speech =
        Spoken("Every morning the baker opens her little shop before the sun comes up.", 300);
    ASSERT_GT(speech.size(), static_cast<std::size_t>(kRate)) << "espeak-ng made no speech";
    test::TempFolder folder;
    const std::string fed = folder.file("microphone.raw");
    std::ofstream(fed, std::ios::binary)
        .write(reinterpret_cast<const char*>(speech.data()),
               static_cast<std::streamsize>(speech.size() * sizeof(std::int16_t)));

    const ScopedEnvironment driver("SDL_AUDIODRIVER", "disk");
    const ScopedEnvironment input("SDL_DISKAUDIOFILEIN", fed);
    SdlSoundCapture capture;
    ASSERT_TRUE(capture.start("", kRate).ok());
    ASSERT_EQ(capture.rate(), kRate);
    const int buffer = capture.bufferFrames();
    ASSERT_GT(buffer, 0);
    VoiceTake take(kRate, 1);
    // A quarter second more than was fed: the driver gives silence past the file's end.
    const auto wanted = static_cast<std::int64_t>(speech.size()) + kRate / 4;
    EXPECT_EQ(RecordTake(capture, take, wanted, [] { return true; }), TakeEnd::Time);
    EXPECT_FALSE(capture.lost());

    auto pictures = std::make_unique<Talk>();
    pictures->SetCount = 1;
    const std::string path = folder.file("voice.mbl");
    const Result<> saved = SaveTakeAsTalk(take, TrackChoice::Draft, *pictures, path);
    ASSERT_TRUE(saved.ok()) << saved.error();

    // The saved sound holds the speech from where the device began, at most one buffer late.
    const std::vector<float> sound = DecodedSound(folder.file("voice.mbs"));
    ASSERT_EQ(sound.size(), static_cast<std::size_t>(wanted));
    int offset = -1;
    for (int at = 0; at <= buffer && offset < 0; ++at) {
        bool same = true;
        for (std::size_t i = 0; i < speech.size() && same; ++i) {
            same = std::lround(sound[i + static_cast<std::size_t>(at)] * 32768.0F) == speech[i];
        }
        offset = same ? at : -1;
    }
    EXPECT_GE(offset, 0) << "the speech fed in is not in the saved sound";

    // The talk's track is the draft of that saved sound, tick by tick.
    draft::MouthDrafter drafter(kRate);
    drafter.push(sound);
    const draft::MouthDraft offline = drafter.finish();
    auto talk = std::make_unique<Talk>();
    ASSERT_TRUE(ReadTalkFile(*talk, path).ok());
    const Track track = TrackOfTalk(*talk);
    ASSERT_EQ(track.size(), offline.open.size());
    int opened = 0;
    for (std::size_t t = 0; t < track.size(); ++t) {
        EXPECT_EQ(track[t].picture == Picture::Second, offline.open[t]) << "tick " << t + 1;
        opened += offline.open[t] ? 1 : 0;
    }
    EXPECT_GT(opened, 10);
}

}  // namespace
}  // namespace mumblo::voice
