#include "platform/SdlSoundPlayer.h"

namespace mumblo {

struct SdlSoundPlayer::Impl {
    std::function<void()> whileWaiting;
};

SdlSoundPlayer::SdlSoundPlayer(std::function<void()> whileWaiting) : impl_(std::make_unique<Impl>()) {
    impl_->whileWaiting = std::move(whileWaiting);
}
SdlSoundPlayer::~SdlSoundPlayer() = default;
bool SdlSoundPlayer::sndPlaySound(const std::string&, unsigned) { return false; }
void SdlSoundPlayer::abortWait() {}

}  // namespace mumblo
