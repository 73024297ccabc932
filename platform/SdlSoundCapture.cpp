#include "platform/SdlSoundCapture.h"

namespace mumblo {

struct SdlSoundCapture::Impl {};

SdlSoundCapture::SdlSoundCapture() : impl_(std::make_unique<Impl>()) {}
SdlSoundCapture::~SdlSoundCapture() = default;
std::vector<std::string> SdlSoundCapture::devices() {
    return {};
}
Result<> SdlSoundCapture::start(const std::string&, int) {
    return Failure{"Sound capture is not available yet."};
}
std::size_t SdlSoundCapture::take(std::vector<std::int16_t>&) {
    return 0;
}
bool SdlSoundCapture::lost() const {
    return false;
}
void SdlSoundCapture::stop() {}
int SdlSoundCapture::rate() const {
    return 0;
}
int SdlSoundCapture::bufferFrames() const {
    return 0;
}

}  // namespace mumblo
