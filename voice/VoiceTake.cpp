/*
 * Records a microphone take and saves it as a talk. push appends 16-bit samples up to the minute
 * cap and feeds them as floats to the live mouth. Each tick the mouth newly decides is appended
 * with the Z hold and the set as they stand at that push, and the hold is also stored in forced_.
 * liveTrack pads the decided ticks out to the sound's length; draftTrack re-drafts the whole sound
 * offline and lays the performed sets and forced ticks over it. SaveTakeAsTalk checks the name,
 * writes the wave into a pending temporary beside the talk, then builds and places the talk from
 * it.
 */
#include "voice/VoiceTake.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/FileKinds.h"
#include "platform/FileReplacement.h"
#include "platform/PendingOutput.h"
#include "talk/TalkName.h"
#include "talk/TalkSave.h"

namespace mumblo::voice {

namespace {

// Dividing by 32768 maps -32768..32767 onto -1 up to just under 1.
constexpr float kFullScale = 32768.0F;

std::vector<float> Floats(std::span<const std::int16_t> samples) {
    std::vector<float> out(samples.size());
    std::transform(samples.begin(), samples.end(), out.begin(),
                   [](std::int16_t s) { return static_cast<float>(s) / kFullScale; });
    return out;
}

// Least significant byte first: 0x1234 with 2 bytes gives 0x34, then 0x12.
void PutLittleEndian(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFFU));
    }
}

// A canonical 44-byte header, then the samples, little-endian.
std::string WaveBytes(const VoiceTake& take) {
    const std::vector<std::int16_t>& samples = take.sound();
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    const auto rate = static_cast<std::uint32_t>(take.rate());
    std::string bytes = "RIFF";
    bytes.reserve(44 + dataBytes);
    // The RIFF size counts everything after its own 8 bytes: the 36 remaining header bytes plus
    // the data.
    PutLittleEndian(bytes, 36 + dataBytes, 4);
    bytes += "WAVEfmt ";
    PutLittleEndian(bytes, 16, 4);
    PutLittleEndian(bytes, 1, 2);  // PCM
    PutLittleEndian(bytes, 1, 2);  // mono
    PutLittleEndian(bytes, rate, 4);
    // Byte rate is two bytes per mono 16-bit sample: 16000 Hz gives 32000.
    PutLittleEndian(bytes, rate * 2, 4);
    PutLittleEndian(bytes, 2, 2);
    PutLittleEndian(bytes, 16, 2);
    bytes += "data";
    PutLittleEndian(bytes, dataBytes, 4);
    for (const std::int16_t sample : samples) {
        PutLittleEndian(bytes, static_cast<std::uint16_t>(sample), 2);
    }
    return bytes;
}

}  // namespace

// Clamping keeps at least one set, so chooseSet's range is never empty.
VoiceTake::VoiceTake(int rate, int sets, draft::DraftSettings settings)
    : rate_(rate),
      sets_(std::clamp(sets, 1, kSetCount)),
      settings_(settings),
      live_(std::make_unique<draft::LiveMouth>(rate, settings)) {}

VoiceTake::~VoiceTake() = default;
VoiceTake::VoiceTake(VoiceTake&&) noexcept = default;
VoiceTake& VoiceTake::operator=(VoiceTake&&) noexcept = default;

void VoiceTake::push(std::span<const std::int16_t> samples) {
    // Computed in 64 bits before narrowing: 16000 Hz × 1200 ticks × 50 ms / 1000 = 960000 samples,
    // one minute.
    const std::size_t limit =
        static_cast<std::size_t>(static_cast<std::int64_t>(rate_) * kMaxTicks * kTickMs / 1000);
    const std::size_t room = limit - std::min(limit, sound_.size());
    // full_ is set only when a piece overflows; a piece that fills the minute exactly leaves it
    // false until the next non-empty push.
    if (samples.size() > room) {
        full_ = true;
        samples = samples.first(room);
    }
    if (samples.empty()) {
        return;
    }
    sound_.insert(sound_.end(), samples.begin(), samples.end());
    scratch_ = Floats(samples);
    live_->push(scratch_);
    // Ticks decided by this push take the hold and set as they are now, so keys pressed between
    // pushes count from the next decided tick. LiveMouth numbers ticks from 1, hence ticks() + 1.
    while (ticks() < std::min(live_->ticksDecided(), kMaxTicks)) {
        const bool open = live_->tickOpen(ticks() + 1) || held_;
        liveTrack_.push_back({open ? Picture::Second : Picture::First, set_});
        forced_.push_back(held_);
    }
}

void VoiceTake::forceOpen(bool held) {
    held_ = held;
}

void VoiceTake::chooseSet(int set) {
    // An out-of-range set leaves the previous choice in place.
    if (set >= 1 && set <= sets_) {
        set_ = set;
    }
}

int VoiceTake::ticks() const {
    return static_cast<int>(liveTrack_.size());
}

bool VoiceTake::full() const {
    return full_;
}

Sample VoiceTake::shown() const {
    return liveTrack_.empty() ? Sample{} : liveTrack_.back();
}

Sample VoiceTake::shownNow() const {
    // Does not wait for the lookahead, so it can disagree with the tick later decided.
    return {held_ || live_->openNow() ? Picture::Second : Picture::First, set_};
}

double VoiceTake::levelDb() const {
    return live_->levelDb();
}

int VoiceTake::rate() const {
    return rate_;
}

const std::vector<std::int16_t>& VoiceTake::sound() const {
    return sound_;
}

int VoiceTake::soundTicks() const {
    // Adding unit - 1 rounds up: at 16000 Hz, 3200 samples give 3200000 / 800000 = 4 ticks, and
    // 3201 samples give 5.
    const auto unit = static_cast<std::int64_t>(rate_) * kTickMs;  // samples a tick, x1000
    const auto ticks = (static_cast<std::int64_t>(sound_.size()) * 1000 + unit - 1) / unit;
    return static_cast<int>(std::min<std::int64_t>(ticks, kMaxTicks));
}

Track VoiceTake::liveTrack() const {
    Track track = liveTrack_;
    const Sample last{held_ ? Picture::Second : Picture::First, set_};
    // The max means the track is only ever padded, never cut below the decided ticks.
    track.resize(static_cast<std::size_t>(std::max(ticks(), soundTicks())), last);
    return track;
}

Track VoiceTake::draftTrack() const {
    draft::MouthDrafter drafter(rate_, settings_);
    drafter.push(Floats(sound_));
    const draft::MouthDraft draft = drafter.finish();
    Track track(draft.open.size());
    for (std::size_t t = 0; t < track.size(); ++t) {
        // Ticks past those performed use the current hold and set, matching liveTrack's padding.
        const bool performed = t < liveTrack_.size();
        const bool forced = performed ? forced_[t] : held_;
        track[t].picture = draft.open[t] || forced ? Picture::Second : Picture::First;
        track[t].set = performed ? liveTrack_[t].set : set_;
    }
    return track;
}

Result<> WriteTakeWave(const VoiceTake& take, const std::string& wavPath) {
    return WriteFileReplacing(wavPath, WaveBytes(take));
}

Result<> SaveTakeAsTalk(const VoiceTake& take, TrackChoice choice, const Talk& pictures,
                        const std::string& mblPath) {
    if (take.sound().empty()) {
        return Failure{"The take holds no sound.", ErrorKind::Other, mblPath};
    }
    const std::filesystem::path target(mblPath);
    // A bare file name saves into the current folder.
    const std::string folder =
        target.has_parent_path() ? target.parent_path().string() : std::string(".");
    const std::string file = target.filename().string();
    // The name must have at least one character, then a dot, then kTalkExtension. Anything else is
    // refused before anything is written.
    const std::size_t dotted = kTalkExtension.size() + 1;
    if (file.size() <= dotted || file[file.size() - dotted] != '.' ||
        std::string_view(file).substr(file.size() - kTalkExtension.size()) != kTalkExtension) {
        return Failure{"A talk file's name ends in .mbl.", ErrorKind::Other, mblPath};
    }
    const std::string name = file.substr(0, file.size() - dotted);
    if (ProblemOfTalkName(name) != NameProblem::None) {
        return Failure{"The name cannot name a talk.", ErrorKind::Other, mblPath};
    }

    // The save copies the sound from a file: the take's wave is written first into a hidden
    // temporary beside the talk, held (and so kept from the folder's clearing) until the copy is
    // made, and removed when this returns.
    const std::string soundPath = SoundCompanionPath(TalkSave::TalkPathOf(folder, name));
    Result<PendingOutput> wave = PendingOutput::create(soundPath, PendingOutput::Form::File);
    if (!wave.ok()) {
        return wave.why();
    }
    {
        const std::string bytes = WaveBytes(take);
        std::ofstream out(wave.value().temporaryPath(), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        // Checking the stream after close also catches a failed final flush.
        if (!out) {
            return Failure{"The sound could not be written.", ErrorKind::Other, soundPath};
        }
    }

    auto talk = std::make_unique<Talk>(pictures);
    PutTrack(choice == TrackChoice::Live ? take.liveTrack() : take.draftTrack(), *talk);
    // The talk's sound points at the temporary, so the save copies the wave from there.
    talk->SoundPath = wave.value().temporaryPath();
    Result<std::unique_ptr<TalkSave>> save = TalkSave::prepare(*talk, folder, name);
    if (!save.ok()) {
        return save.why();
    }
    // The failure is reported against the companion's final path, not the hidden temporary.
    if (const std::optional<Failure>& unreadable = save.value()->soundUnreadable()) {
        return Failure{unreadable->message, unreadable->kind, soundPath};
    }
    return save.value()->place();
}

}  // namespace mumblo::voice
