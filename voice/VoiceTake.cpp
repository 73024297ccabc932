#include "voice/VoiceTake.h"

namespace mumblo::voice {

VoiceTake::VoiceTake(int rate, int sets, draft::DraftSettings settings)
    : rate_(rate),
      sets_(sets),
      settings_(settings),
      live_(std::make_unique<draft::LiveMouth>(rate, settings)) {}
VoiceTake::~VoiceTake() = default;
VoiceTake::VoiceTake(VoiceTake&&) noexcept = default;
VoiceTake& VoiceTake::operator=(VoiceTake&&) noexcept = default;

void VoiceTake::push(std::span<const std::int16_t> samples) {
    sound_.insert(sound_.end(), samples.begin(), samples.end());
}
void VoiceTake::forceOpen(bool held) {
    held_ = held;
}
void VoiceTake::chooseSet(int set) {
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
double VoiceTake::levelDb() const {
    return live_->levelDb();
}
int VoiceTake::rate() const {
    return rate_;
}
const std::vector<std::int16_t>& VoiceTake::sound() const {
    return sound_;
}
Track VoiceTake::liveTrack() const {
    return liveTrack_;
}
Track VoiceTake::draftTrack() const {
    return liveTrack_;
}

Result<> WriteTakeWave(const VoiceTake&, const std::string&) {
    return Failure{"Not written yet."};
}
Result<> SaveTakeAsTalk(const VoiceTake&, TrackChoice, const Talk&, const std::string&) {
    return Failure{"Not saved yet."};
}

}  // namespace mumblo::voice
