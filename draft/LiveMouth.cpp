/*
 * Decides the mouth tick by tick as sound arrives, by running MouthDrafters over overlapping
 * windows of the sound. push cuts the incoming samples at each tick's decision point and decides
 * that tick once it is reached. Feed hands every piece to each window and starts a new window
 * every kContextMs on a tick's start, keeping at most two. Decide reads the tick from the oldest
 * window's draft, and a ring of squared samples gives the level.
 */
#include "draft/LiveMouth.h"

#include <algorithm>
#include <cmath>

namespace mumblo::draft {

namespace {

constexpr int kLevelMs = 50;  // the level meter's reach
constexpr double kFloorDb = -90.0;
// A window's drafter keeps the steps of this much sound: a new window begins every kContextMs,
// and the oldest is dropped once the next one has heard kContextMs.
constexpr int kWindowLimitMs = 2 * LiveMouth::kContextMs + kTickMs;

}  // namespace

LiveMouth::LiveMouth(int sampleRate, DraftSettings settings)
    : sampleRate_(sampleRate),
      settings_(settings),
      recentSquares_(static_cast<std::size_t>(std::max(1, sampleRate * kLevelMs / 1000))) {
    windows_.push_back({0, std::make_unique<MouthDrafter>(sampleRate, settings, kWindowLimitMs)});
}

LiveMouth::~LiveMouth() = default;
LiveMouth::LiveMouth(LiveMouth&&) noexcept = default;
LiveMouth& LiveMouth::operator=(LiveMouth&&) noexcept = default;

std::int64_t LiveMouth::DecisionPoint(std::int64_t tick) const {
    const std::int64_t ms = tick * kTickMs + kLookaheadMs;
    // Rounded up to whole samples: tick 1 at 48000 Hz is 70 ms, 3360 samples.
    return (ms * sampleRate_ + 999) / 1000;
}

std::int64_t LiveMouth::TickStart(std::int64_t tick) const {
    return (tick * kTickMs * sampleRate_ + 999) / 1000;
}

void LiveMouth::push(std::span<const float> samples) {
    // Cut at every decision point, so that each tick is decided on exactly the sound up to it,
    // whatever the pieces.
    while (!samples.empty()) {
        // A tick is decided as soon as heard_ reaches its point, so next lies past heard_ here and
        // each pass feeds at least one sample.
        const std::int64_t next = DecisionPoint(ticksDecided() + 1);
        const auto part = static_cast<std::size_t>(
            std::clamp<std::int64_t>(next - heard_, 0, static_cast<std::int64_t>(samples.size())));
        Feed(samples.first(part));
        samples = samples.subspan(part);
        if (heard_ >= next) {
            Decide();
        }
    }
    double sum = 0;
    for (const float square : recentSquares_) {
        sum += square;
    }
    // The ring starts as zeros, so during the first 50 ms the sound not yet heard counts as
    // silence; 1e-30 keeps log10 finite on silence, and the floor clips the result to -90.
    const double mean = sum / static_cast<double>(recentSquares_.size());
    levelDb_ = std::max(kFloorDb, 10 * std::log10(mean + 1e-30));
}

void LiveMouth::Feed(std::span<const float> samples) {
    for (const float sample : samples) {
        recentSquares_[recentAt_] = sample * sample;
        recentAt_ = (recentAt_ + 1) % recentSquares_.size();
    }
    // A new window begins on a tick's start, so that its ticks line up with ours.
    const std::int64_t contextTicks = kContextMs / kTickMs;
    while (!samples.empty()) {
        const std::int64_t nextFirst = windows_.back().firstTick + contextTicks;
        const std::int64_t boundary = TickStart(nextFirst);
        // Pieces are cut at the next window's start so that the new window hears from exactly that
        // sample on.
        const auto part = static_cast<std::size_t>(std::clamp<std::int64_t>(
            boundary - heard_, 0, static_cast<std::int64_t>(samples.size())));
        for (Window& window : windows_) {
            window.drafter->push(samples.first(part));
        }
        heard_ += static_cast<std::int64_t>(part);
        samples = samples.subspan(part);
        if (heard_ == boundary) {
            windows_.push_back({nextFirst, std::make_unique<MouthDrafter>(sampleRate_, settings_,
                                                                          kWindowLimitMs)});
            // Dropping the oldest leaves in front the window that began kContextMs earlier, which
            // has heard at least kContextMs.
            if (windows_.size() > 2) {
                windows_.pop_front();
            }
        }
    }
}

void LiveMouth::Decide() {
    const Window& window = windows_.front();
    const MouthDraft draft = window.drafter->finish();
    // ticksDecided() is the zero-based index of the tick being decided: with the front window's
    // firstTick 200, tick 251 is index 50 of its draft. A draft too short for the index counts as
    // closed.
    const auto local = static_cast<std::size_t>(ticksDecided() - window.firstTick);
    open_.push_back(local < draft.open.size() && draft.open[local]);
}

int LiveMouth::ticksDecided() const {
    return static_cast<int>(open_.size());
}

bool LiveMouth::tickOpen(int tick) const {
    return open_[static_cast<std::size_t>(tick - 1)];
}

double LiveMouth::levelDb() const {
    return levelDb_;
}

bool LiveMouth::openNow() const {
    // Compares milliseconds times the rate rather than dividing: at 48000 Hz each millisecond of
    // kLevelStepMs needs 48 new samples.
    if ((heard_ - nowHeard_) * 1000 >= static_cast<std::int64_t>(kLevelStepMs) * sampleRate_) {
        const MouthDraft draft = windows_.front().drafter->finish();
        // Takes the last tick of the oldest window's draft over all sound heard so far; an empty
        // draft reads as closed.
        openNow_ = !draft.open.empty() && draft.open.back();
        nowHeard_ = heard_;
    }
    return openNow_;
}

}  // namespace mumblo::draft
