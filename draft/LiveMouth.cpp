#include "draft/LiveMouth.h"

namespace mumblo::draft {

LiveMouth::LiveMouth(int sampleRate, DraftSettings settings)
    : sampleRate_(sampleRate), settings_(settings) {}

void LiveMouth::push(std::span<const float>) {}
int LiveMouth::ticksDecided() const {
    return static_cast<int>(open_.size());
}
bool LiveMouth::tickOpen(int tick) const {
    return open_[static_cast<std::size_t>(tick - 1)];
}
double LiveMouth::levelDb() const {
    return levelDb_;
}

}  // namespace mumblo::draft
