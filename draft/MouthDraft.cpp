#include "draft/MouthDraft.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace mumblo::draft {

namespace {

// The speech band: vowels carry their first formants here; voicing below it and hiss above it
// say little about whether the mouth is open.
constexpr double kBandLowHz = 300;
constexpr double kBandHighHz = 2000;
// The band filters run on the average of every few samples, at the lowest rate of at least this
// many Hz the sound's rate divides into: the averaging keeps what lies above the band from folding
// into it, and the filters' work shrinks to a quarter at 44.1 and 48 kHz.
constexpr int kFilterRateHz = 11025;
// The two sections of a fourth-order Butterworth filter.
constexpr double kButterworthQ[2] = {0.54119610, 1.30656296};

// Each level is taken over this many 10 ms steps centred on its own.
constexpr int kLevelWindowSteps = 3;
// The loudest parts and the noise floor of a sound, as shares of its levels that lie below.
constexpr double kLoudShare = 0.95;
constexpr double kFloorShare = 0.10;
// Speech is what lies at least this far above the noise floor and at most this far below the
// loudest parts; nothing quieter than kSilenceDb (full scale = 0 dB) is speech.
constexpr double kAboveFloorDb = 9;
constexpr double kBelowLoudDb = 28;
constexpr double kSilenceDb = -70;
// Syllable peaks are looked for within this reach either side.
constexpr int kPeakReachMs = 90;
// Closed gaps shorter than this between two openings are filled.
constexpr int kFillGapMs = 30;

constexpr int kStepsPerSecond = 1000 / kLevelStepMs;
constexpr int kStepsPerTick = kTickMs / kLevelStepMs;

enum class Pass { LowPass, HighPass };

// Robert Bristow-Johnson's second-order section at `hz` with quality `q`.
auto Section(Pass pass, double hz, double q, double sampleRate) {
    const double w = 2 * std::numbers::pi * hz / sampleRate;
    const double cosW = std::cos(w);
    const double alpha = std::sin(w) / (2 * q);
    const double a0 = 1 + alpha;
    const double edge = pass == Pass::LowPass ? (1 - cosW) / 2 : (1 + cosW) / 2;
    const double middle = pass == Pass::LowPass ? 1 - cosW : -(1 + cosW);
    return std::array<double, 5>{edge / a0, middle / a0, edge / a0, -2 * cosW / a0,
                                 (1 - alpha) / a0};
}

struct Run {
    int from, to;  // steps [from, to)
};

std::vector<Run> Runs(const std::vector<bool>& mask) {
    std::vector<Run> runs;
    const int n = static_cast<int>(mask.size());
    for (int k = 0; k < n;) {
        if (!mask[k]) {
            ++k;
            continue;
        }
        int end = k;
        while (end < n && mask[end]) {
            ++end;
        }
        runs.push_back({k, end});
        k = end;
    }
    return runs;
}

double Share(std::vector<float> values, double share) {
    if (values.empty()) {
        return kSilenceDb;
    }
    const auto at = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at),
                     values.end());
    return values[at];
}

// What the levels say, step by step.
struct Analysis {
    std::vector<bool> speech;  // above the speech gate
    std::vector<bool> open;    // on a syllable peak, gaps filled and blips dropped, without lead
};

Analysis Analyse(const std::vector<float>& powers, const DraftSettings& settings) {
    const int n = static_cast<int>(powers.size());
    std::vector<float> levels(powers.size());
    for (int k = 0; k < n; ++k) {
        const int from = std::max(0, k - kLevelWindowSteps / 2);
        const int to = std::min(n, k + kLevelWindowSteps / 2 + 1);
        double sum = 0;
        for (int i = from; i < to; ++i) {
            sum += powers[i];
        }
        levels[k] = static_cast<float>(10 * std::log10(sum / (to - from) + 1e-14));
    }

    const double gate = std::max({Share(levels, kFloorShare) + kAboveFloorDb,
                                  Share(levels, kLoudShare) - kBelowLoudDb, kSilenceDb});
    const int reach = kPeakReachMs / kLevelStepMs;
    Analysis analysis{std::vector<bool>(powers.size()), std::vector<bool>(powers.size())};
    for (int k = 0; k < n; ++k) {
        analysis.speech[k] = levels[k] >= gate;
        const int from = std::max(0, k - reach);
        const int to = std::min(n, k + reach + 1);
        const float peak = *std::max_element(levels.begin() + from, levels.begin() + to);
        analysis.open[k] = analysis.speech[k] && levels[k] >= peak - settings.openDb;
    }

    std::vector<Run> runs = Runs(analysis.open);
    for (std::size_t i = 1; i < runs.size(); ++i) {
        if ((runs[i].from - runs[i - 1].to) * kLevelStepMs < kFillGapMs) {
            std::fill(analysis.open.begin() + runs[i - 1].to, analysis.open.begin() + runs[i].from,
                      true);
        }
    }
    for (const Run& run : Runs(analysis.open)) {
        if ((run.to - run.from) * kLevelStepMs < settings.minOpenMs) {
            std::fill(analysis.open.begin() + run.from, analysis.open.begin() + run.to, false);
        }
    }
    return analysis;
}

}  // namespace

MouthDrafter::MouthDrafter(int sampleRate, DraftSettings settings, int limitMs)
    : sampleRate_(sampleRate),
      settings_(settings),
      limitSamples_(static_cast<std::int64_t>(limitMs) * sampleRate / 1000),
      factor_(std::max(1, sampleRate / kFilterRateHz)) {
    stepEnd_ = StepEnd(0);
    const double filterRate = static_cast<double>(sampleRate) / factor_;
    const Pass passes[4] = {Pass::HighPass, Pass::HighPass, Pass::LowPass, Pass::LowPass};
    for (int i = 0; i < 4; ++i) {
        const double hz = passes[i] == Pass::HighPass ? kBandLowHz : kBandHighHz;
        const auto c = Section(passes[i], hz, kButterworthQ[i % 2], filterRate);
        stages_[i] = Biquad{c[0], c[1], c[2], c[3], c[4]};
    }
    stepPowers_.reserve(static_cast<std::size_t>(limitMs / kLevelStepMs + 1));
}

void MouthDrafter::push(std::span<const float> samples) {
    const auto wanted = static_cast<std::int64_t>(samples.size());
    const auto usable =
        static_cast<std::size_t>(std::clamp<std::int64_t>(limitSamples_ - samples_, 0, wanted));
    samples_ += wanted;

    // First the averages of every `factor_` samples, a block left open at the end carried over.
    // Each block is summed in the same order and precision however the pieces cut it.
    averaged_.clear();
    std::size_t i = 0;
    if (blockFill_ > 0) {
        for (; i < usable && blockFill_ < factor_; ++i, ++blockFill_) {
            blockSum_ += samples[i];
        }
        if (blockFill_ < factor_) {
            return;
        }
        averaged_.push_back(static_cast<double>(blockSum_) / factor_);
    }
    const std::size_t whole = (usable - i) / static_cast<std::size_t>(factor_);
    const float* in = samples.data() + i;
    for (std::size_t b = 0; b < whole; ++b, in += factor_) {
        float sum = 0;
        for (int j = 0; j < factor_; ++j) {
            sum += in[j];
        }
        averaged_.push_back(static_cast<double>(sum) / factor_);
    }
    i += whole * static_cast<std::size_t>(factor_);
    blockSum_ = 0;
    blockFill_ = static_cast<int>(usable - i);
    for (; i < usable; ++i) {
        blockSum_ += samples[i];
    }

    // Then the band filters over the averages, their power summed step by step. The filters run
    // on local copies, which the compiler keeps in registers.
    Biquad s0 = stages_[0], s1 = stages_[1], s2 = stages_[2], s3 = stages_[3];
    const std::size_t count = averaged_.size();
    for (std::size_t a = 0; a < count;) {
        const std::size_t from = a;
        const std::size_t end = std::min(count, a + static_cast<std::size_t>(stepEnd_ - blocks_));
        double power = stepPower_;
        for (; a < end; ++a) {
            const double y = s3.run(s2.run(s1.run(s0.run(averaged_[a]))));
            power += y * y;
        }
        stepPower_ = power;
        stepCount_ += static_cast<std::int64_t>(end - from);
        blocks_ += static_cast<std::int64_t>(end - from);
        if (blocks_ == stepEnd_) {
            stepPowers_.push_back(static_cast<float>(stepPower_ / static_cast<double>(stepCount_)));
            stepPower_ = 0;
            stepCount_ = 0;
            stepEnd_ = StepEnd(static_cast<std::int64_t>(stepPowers_.size()));
            // In silence the filters' memory decays towards numbers so small that the processor
            // slows down many times over on them; below any audible level it is set to 0.
            for (Biquad* stage : {&s0, &s1, &s2, &s3}) {
                stage->flushTiny();
            }
        }
    }
    stages_[0] = s0;
    stages_[1] = s1;
    stages_[2] = s2;
    stages_[3] = s3;
}

std::int64_t MouthDrafter::StepEnd(std::int64_t step) const {
    return (step + 1) * sampleRate_ / (static_cast<std::int64_t>(kStepsPerSecond) * factor_);
}

std::int64_t MouthDrafter::durationMs() const {
    return samples_ * 1000 / sampleRate_;
}

MouthDraft MouthDrafter::finish() const {
    std::vector<float> powers = stepPowers_;
    if (stepCount_ > 0) {
        powers.push_back(static_cast<float>(stepPower_ / static_cast<double>(stepCount_)));
    }
    const Analysis analysis = Analyse(powers, settings_);

    MouthDraft draft;
    const std::int64_t used = std::min(samples_, limitSamples_);
    draft.cut = samples_ > limitSamples_;
    draft.ticks = static_cast<int>((used * 1000 / kTickMs + sampleRate_ - 1) / sampleRate_);

    std::vector<bool> shown(powers.size());
    const int lead = (settings_.leadMs + kLevelStepMs / 2) / kLevelStepMs;
    for (const Run& run : Runs(analysis.open)) {
        draft.onsetsMs.push_back(run.from * kLevelStepMs);
        std::fill(shown.begin() + std::max(0, run.from - lead), shown.begin() + run.to, true);
    }

    const int steps = static_cast<int>(shown.size());
    draft.open.resize(static_cast<std::size_t>(draft.ticks));
    for (int t = 1; t <= draft.ticks; ++t) {
        const int from = (t - 1) * kStepsPerTick;
        const int to = std::min(steps, t * kStepsPerTick);
        const auto opened =
            std::count(shown.begin() + from, shown.begin() + std::max(from, to), true);
        draft.open[static_cast<std::size_t>(t - 1)] = 2 * opened > to - from;
    }

    const std::vector<Run> speech = Runs(analysis.speech);
    for (std::size_t i = 1; i < speech.size(); ++i) {
        const int pauseFrom = speech[i - 1].to;
        const int pauseTo = speech[i].from;
        if ((pauseTo - pauseFrom) * kLevelStepMs >= kPauseMs) {
            const int middleMs = (pauseFrom + pauseTo) * kLevelStepMs / 2;
            const int tick = middleMs / kTickMs + 1;
            if (tick <= draft.ticks) {
                draft.phraseStartTicks.push_back(tick);
            }
        }
    }
    return draft;
}

std::vector<int> SyllableOnsetsMs(std::span<const float> samples, int sampleRate,
                                  const DraftSettings& settings) {
    MouthDrafter drafter(
        sampleRate, settings,
        static_cast<int>(std::min<std::int64_t>(
            INT32_MAX / 2, static_cast<std::int64_t>(samples.size()) * 1000 / sampleRate + 1)));
    drafter.push(samples);
    return drafter.finish().onsetsMs;
}

}  // namespace mumblo::draft
