#include "draft/MouthDraft.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace mumblo::draft {

namespace {

using Powers = MouthDrafter::Powers;

// The speech band: vowels carry their first formants here; voicing below it and hiss above it
// say little about whether the mouth is open.
constexpr double kBandLowHz = 300;
constexpr double kBandHighHz = 2000;
// The band filters run on the average of every few samples, at the lowest rate of at least this
// many Hz the sound's rate divides into: the averaging keeps what lies above the band from folding
// into it, and the filters' work shrinks to a quarter at 44.1 and 48 kHz.
constexpr int kFilterRateHz = 5512;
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
// Syllable peaks are looked for within this reach either side, and nearer peaks within the
// nearer one.
constexpr int kPeakReachMs = 90;
constexpr int kNearReachMs = 40;
// Closed gaps shorter than this between two openings are filled.
constexpr int kFillGapMs = 30;
// The low band lies below kLowBandHz; the open vowels' first formants around kFormantHz, about
// an octave wide. Both run at about kSubRateHz or more.
constexpr double kLowBandHz = 300;
constexpr double kFormantHz = 700;
constexpr double kFormantQ = 1.0;
constexpr int kSubRateHz = 4400;
// A step is open when the likelihood of a vowel reaches kOpenAt.
constexpr double kOpenAt = 0.5;
// Likelihoods are taken as at least kLeastLikely and at most 1 - kLeastLikely, so that no tick
// alone can outweigh every other; a run shorter than the shortest wanted costs as much as
// kShortRunCost more of their negative log.
constexpr double kLeastLikely = 0.01;
constexpr double kShortRunCost = 1.5;
constexpr int kCueCount = 26;

constexpr int kStepsPerSecond = 1000 / kLevelStepMs;
constexpr int kStepsPerTick = kTickMs / kLevelStepMs;

enum class Pass { LowPass, HighPass, BandPass };

// Robert Bristow-Johnson's second-order section at `hz` with quality `q`.
auto Section(Pass pass, double hz, double q, double sampleRate) {
    const double w = 2 * std::numbers::pi * hz / sampleRate;
    const double cosW = std::cos(w);
    const double alpha = std::sin(w) / (2 * q);
    const double a0 = 1 + alpha;
    if (pass == Pass::BandPass) {  // 0 dB at the peak
        return std::array<double, 5>{alpha / a0, 0, -alpha / a0, -2 * cosW / a0, (1 - alpha) / a0};
    }
    const double edge = pass == Pass::LowPass ? (1 - cosW) / 2 : (1 + cosW) / 2;
    const double middle = pass == Pass::LowPass ? 1 - cosW : -(1 + cosW);
    return std::array<double, 5>{edge / a0, middle / a0, edge / a0, -2 * cosW / a0,
                                 (1 - alpha) / a0};
}

// The sum of `count` samples in four interleaved partial sums, which the processor adds side by
// side: always in this order, so the same samples give the same sum.
float BlockSum(const float* samples, int count) {
    float sums[4] = {0, 0, 0, 0};
    int j = 0;
    for (; j + 4 <= count; j += 4) {
        sums[0] += samples[j];
        sums[1] += samples[j + 1];
        sums[2] += samples[j + 2];
        sums[3] += samples[j + 3];
    }
    for (; j < count; ++j) {
        sums[j % 4] += samples[j];
    }
    return (sums[0] + sums[1]) + (sums[2] + sums[3]);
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

// Cues of one step, in dB, each held within a range so that no single loud or silent step
// outweighs the rest.
float Clamped(double db, double limit) {
    return static_cast<float>(std::clamp(db, -limit, limit));
}

double Db(double power) {
    return 10 * std::log10(power + 1e-14);
}

// The open decision: a small network of one hidden layer, its weights fitted to labelled speech
// of several voices, speaking rates and noise levels (see bench/DraftFit.cpp); each hidden unit
// weighs the cues (the first weight multiplies the constant 1), the output weighs its bias
// and the hidden units.
constexpr double kHiddenWeights[kHiddenUnits][kCueCount] = {
    {-0.546,    0.021461,   -0.050767, -0.015103, 0.14251,  0.33526,  0.056555,
     -0.053062, 0.051707,   0.037156,  -0.023247, 0.045197, -0.15385, -0.033043,
     0.013979,  -0.0075534, -0.042559, 0.087669,  0.13773,  -0.16239, -0.1655,
     0.0069489, 0.14881,    0.59886,   -0.73388,  -0.34053},
    {1.5597,   -0.067757, 0.0015934, -0.019464, -0.35634, -0.050061, -0.059213, 0.034787,  0.05067,
     0.050746, 0.067181,  0.096553,  0.052387,  -0.05483, -0.20044,  0.13023,   -0.099685, -0.10505,
     0.021192, 0.52261,   0.035149,  0.024743,  -0.37784, 0.3291,    -1.3483,   0.21245},
    {2.1667,    -0.048913, 0.14198,    0.03025,    0.092503,  0.10337,  0.04955,
     0.043976,  -0.027768, -0.0055001, 0.0089383,  -0.060114, 0.081519, 0.054805,
     0.033053,  0.10261,   0.010477,   -0.0065523, 0.046964,  -0.21426, -0.060135,
     -0.028329, -0.15918,  -0.13185,   -0.87191,   -0.050786},
    {0.028207,  0.0030771, 0.099413,   -0.091147, 0.40453,  -0.39805, 0.17288,
     0.081809,  0.032437,  -0.0079927, -0.091625, 0.10492,  0.033512, -0.013079,
     0.076341,  0.005011,  0.011449,   -0.044578, -0.13378, 0.36011,  -0.059167,
     0.0028816, -0.20295,  -0.35504,   0.1012,    0.45746},
    {-0.18608,  -0.11979,  -0.20951,  0.12066,   0.25463,   0.15913,  0.14367,
     -0.045914, 0.057662,  -0.019975, -0.036144, -0.017774, 0.059848, -0.025414,
     -0.15604,  -0.040829, 0.040854,  -0.053204, 0.5609,    -0.21912, 0.26555,
     0.0018083, -0.21453,  0.088294,  0.0012838, 0.066126},
    {1.709,    -0.043685,  0.17187,  0.11532,   0.07445,    0.02419,  -0.1669,   0.066579, -0.11259,
     0.017341, -0.0027915, -0.13948, 0.051698,  -0.0095101, 0.26964,  0.028488,  0.031515, 0.011581,
     0.16343,  0.04616,    0.030429, 0.0033999, -0.28989,   -0.70836, -0.080883, 0.4668},
    {-0.69732, -0.0067335, 0.094345, 0.041153,  -0.10086, -0.17781, -0.14791, -0.08006, -0.064013,
     0.011096, -0.03997,   0.19255,  -0.10132,  0.049433, 0.042408, 0.050836, 0.041025, 0.071307,
     -0.25581, -0.0090645, -0.12333, -0.010865, -0.3102,  0.14982,  0.28739,  -0.23314},
    {-2.1531,    0.09948,   -0.079119, 0.020606,  -0.058388, -0.52122, 0.049068,
     0.010807,   -0.017459, -0.081416, -0.038735, -0.015856, -0.11325, 0.031943,
     -0.0012203, -0.075861, 0.0093409, 0.031517,  -0.20264,  0.43082,  0.031989,
     -0.0087105, -1.3774,   -0.035021, 0.048727,  0.37093},
    {0.8794,    -0.0082749, -0.07823,  -0.050981, 0.0078359, 0.12638,  -0.22751,
     -0.2369,   0.060207,   0.0016516, -0.032682, -0.11567,  0.022647, -0.014836,
     0.033648,  -0.038695,  -0.070765, 0.072648,  -0.27541,  -0.11961, 0.093071,
     0.0047114, 0.25592,    0.17033,   -0.20974,  -0.34644},
    {2.4293,    -0.074572, 0.16088,  0.087344, -0.010786, 0.22317,  -0.24107, -0.076412, 0.025009,
     -0.020818, -0.092107, 0.080644, 0.020716, -0.059589, 0.029831, 0.035398, 0.0011563, -0.047098,
     0.12117,   0.12201,   0.018585, 0.01958,  -0.36099,  0.17211,  -0.51526, -0.14602},
    {-1.6214,   -0.061837,  0.098622,  0.047031, 0.098688, -0.080801, 0.051615,
     -0.012034, -0.0049704, 0.090623,  0.070557, 0.038931, -0.088086, -0.013519,
     -0.14652,  0.12427,    -0.024308, 0.062534, 0.12942,  -0.13136,  -0.006174,
     0.0021373, 0.33197,    1.2007,    -0.87429, 0.15906},
    {-1.1898,    -0.058243, 0.1076,   0.14817,   0.37085,   -0.19105, 0.088952,
     -0.0056765, 0.0032854, 0.048381, 0.064883,  -0.055396, -0.13445, 0.020462,
     0.16592,    0.018808,  0.12738,  0.0090759, -0.2464,   0.22973,  0.07618,
     -0.0038561, -0.38447,  -0.508,   0.41653,   0.6068},
    {-0.084547,  0.06055,   0.034532,  0.093926, 0.012571,  0.11775, -0.12093,  0.044765, 0.032938,
     1.9787e-05, -0.21588,  0.26845,   0.22627,  -0.096513, 0.08484, -0.010165, 0.015435, 0.0019989,
     0.3465,     0.0016993, -0.014302, 0.024916, 0.57329,   0.23947, -0.83384,  0.20068},
    {-2.6579,   0.077223,  -0.25494,   0.044183, -0.023389, 0.17281,   0.085833,
     -0.040694, -0.020169, -0.015408,  -0.29404, 0.021911,  -0.040702, 0.014574,
     0.0066285, 0.0012496, -0.0087503, 0.27435,  0.16801,   -0.59128,  -0.11905,
     -0.008441, 0.65399,   -0.42155,   -0.93433, 0.18808},
    {3.6184,   -0.11421, 0.089231, 0.049242, -0.15117,  0.034452,  -0.077526, -0.012792, 0.045801,
     0.18878,  0.051413, 0.10338,  0.090053, -0.064172, -0.069128, -0.14787,  -0.073173, -0.0095952,
     -0.18868, 0.16527,  0.072877, 0.023152, -0.1358,   -0.2186,   -0.11045,  0.46709},
    {2.8175,    -0.014222, -0.030869, -0.027849, 0.012511, 0.47556,  -0.058114,
     -0.034294, 0.094267,  0.048068,  -0.041892, 0.16408,  0.043769, -0.10574,
     0.087787,  0.012819,  -0.10262,  -0.051351, -0.46794, 0.35521,  -0.022887,
     0.036212,  -0.32974,  -0.019678, -0.93449,  -0.023133},
};
constexpr double kOutputWeights[kHiddenUnits + 1] = {
    -0.58422, -1.7873, 1.6293, 1.7711, 1.6585, 1.614,  -1.4716, 1.5533, -1.2131,
    1.4312,   1.8833,  2.0525, 1.7151, -1.196, 1.6857, -1.4478, 1.3673};

using Cues = std::array<float, kCueCount>;

double VowelLikelihood(const Cues& cues) {
    // Cue by cue across all the units: their sums grow side by side rather than one after another.
    std::array<double, kHiddenUnits> sums{};
    for (int i = 0; i < kCueCount; ++i) {
        const double cue = cues[static_cast<std::size_t>(i)];
        for (int j = 0; j < kHiddenUnits; ++j) {
            sums[static_cast<std::size_t>(j)] += kHiddenWeights[j][i] * cue;
        }
    }
    double z = kOutputWeights[0];
    for (int j = 0; j < kHiddenUnits; ++j) {
        z += kOutputWeights[j + 1] * HiddenActivation(sums[static_cast<std::size_t>(j)]);
    }
    return 1 / (1 + std::exp(-z));
}

// What the levels say, step by step.
struct Analysis {
    std::vector<bool> speech;                  // above the speech gate
    std::vector<std::vector<float>> features;  // the cues of each speech step
    std::vector<double> vowel;                 // how likely each step holds a vowel, 0..1
};

// The cues are kept only when `keepCues` says so, for fitting.
Analysis Analyse(const std::vector<Powers>& powers, const DraftSettings& settings,
                 bool keepCues = false) {
    const int n = static_cast<int>(powers.size());
    std::vector<float> levels(powers.size()), low(powers.size()), formant(powers.size()),
        slope(powers.size()), all(powers.size());
    for (int k = 0; k < n; ++k) {
        const int from = std::max(0, k - kLevelWindowSteps / 2);
        const int to = std::min(n, k + kLevelWindowSteps / 2 + 1);
        Powers sum;
        for (int i = from; i < to; ++i) {
            sum.speech += powers[i].speech;
            sum.low += powers[i].low;
            sum.formant += powers[i].formant;
            sum.slope += powers[i].slope;
            sum.all += powers[i].all;
        }
        const double count = to - from;
        levels[k] = static_cast<float>(Db(sum.speech / count));
        low[k] = static_cast<float>(Db(sum.low / count));
        formant[k] = static_cast<float>(Db(sum.formant / count));
        slope[k] = static_cast<float>(Db(sum.slope / count));
        all[k] = static_cast<float>(Db(sum.all / count));
    }

    const double loud = Share(levels, kLoudShare);
    const double gate =
        std::max({Share(levels, kFloorShare) + kAboveFloorDb, loud - kBelowLoudDb, kSilenceDb});
    const int reach = kPeakReachMs / kLevelStepMs;
    Analysis analysis{std::vector<bool>(powers.size()),
                      std::vector<std::vector<float>>(powers.size()),
                      std::vector<double>(powers.size())};
    std::vector<float> belowPeak(powers.size()), belowNear(powers.size()), aboveDip(powers.size());
    const int near = kNearReachMs / kLevelStepMs;
    for (int k = 0; k < n; ++k) {
        analysis.speech[k] = levels[k] >= gate;
        const int from = std::max(0, k - reach);
        const int to = std::min(n, k + reach + 1);
        const auto [dip, peak] = std::minmax_element(levels.begin() + from, levels.begin() + to);
        belowPeak[k] = Clamped(levels[k] - *peak + settings.openDb, 30);
        aboveDip[k] = Clamped(levels[k] - std::max<double>(*dip, gate), 30);
        belowNear[k] =
            Clamped(levels[k] - *std::max_element(levels.begin() + std::max(0, k - near),
                                                  levels.begin() + std::min(n, k + near + 1)),
                    30);
    }
    // The balances between bands differ from voice to voice (a high voice puts less below the
    // speech band) and from room to room; each is taken from the middle of its own sound's
    // speech.
    std::vector<float> lowBalance(powers.size()), formantBalance(powers.size()),
        tilt(powers.size()), share(powers.size());
    std::vector<float> speechLow, speechFormant, speechTilt, speechShare;
    for (int k = 0; k < n; ++k) {
        lowBalance[k] = low[k] - levels[k];
        formantBalance[k] = formant[k] - levels[k];
        tilt[k] = slope[k] - all[k];
        share[k] = levels[k] - all[k];
        if (analysis.speech[k]) {
            speechLow.push_back(lowBalance[k]);
            speechFormant.push_back(formantBalance[k]);
            speechTilt.push_back(tilt[k]);
            speechShare.push_back(share[k]);
        }
    }
    const double middles[4] = {Share(speechLow, 0.5), Share(speechFormant, 0.5),
                               Share(speechTilt, 0.5), Share(speechShare, 0.5)};
    for (int k = 0; k < n; ++k) {
        lowBalance[k] = Clamped(lowBalance[k] - middles[0], 30);
        formantBalance[k] = Clamped(formantBalance[k] - middles[1], 30);
        tilt[k] = Clamped(tilt[k] - middles[2], 30);
        share[k] = Clamped(share[k] - middles[3], 30);
    }
    const auto at = [n](int k) { return std::clamp(k, 0, n - 1); };
    for (int k = 0; k < n; ++k) {
        if (!analysis.speech[k]) {
            continue;
        }
        // Nasals, liquids and glides put their energy low and damp the speech band, open vowels
        // theirs in the first formants' band; bursts and hiss put theirs high; vowels rise fast
        // from a consonant and are the loudest part of a syllable.
        float lowAround = 0, peakAround = 0, formantAround = 0;
        for (int i = k - 2; i <= k + 2; ++i) {
            lowAround += lowBalance[at(i)] / 5;
            peakAround += belowPeak[at(i)] / 5;
            formantAround += formantBalance[at(i)] / 5;
        }
        const float lb = lowBalance[k], tl = tilt[k], sh = share[k], fb = formantBalance[k];
        const Cues f = {
            1.0F,
            belowPeak[k],
            Clamped(levels[k] - loud, 40),
            lb,
            tl,
            sh,
            Clamped(levels[k] - levels[at(k - 2)], 20),
            Clamped(levels[at(k + 2)] - levels[k], 20),
            lowBalance[at(k - 4)],
            lowBalance[at(k + 4)],
            tilt[at(k + 4)],
            tilt[at(k - 4)],
            belowNear[k],
            aboveDip[k],
            lowAround,
            peakAround,
            belowPeak[k] * belowPeak[k] / 10,
            lb * lb / 10,
            tl * tl / 10,
            sh * sh / 10,
            belowPeak[k] * lb / 10,
            aboveDip[k] * aboveDip[k] / 10,
            fb,
            formantAround,
            fb * fb / 10,
            fb * lb / 10,
        };
        analysis.vowel[k] = VowelLikelihood(f);
        if (keepCues) {
            analysis.features[k].assign(f.begin(), f.end());
        }
    }
    return analysis;
}

}  // namespace

MouthDrafter::MouthDrafter(int sampleRate, DraftSettings settings, int limitMs)
    : sampleRate_(sampleRate),
      settings_(settings),
      limitSamples_(static_cast<std::int64_t>(limitMs) * sampleRate / 1000),
      factor_(std::max(1, sampleRate / kFilterRateHz)),
      block_(static_cast<std::size_t>(factor_)),
      subFactor_(std::max(1, sampleRate / factor_ / kSubRateHz)) {
    stepEnd_ = StepEnd(0);
    const double filterRate = static_cast<double>(sampleRate) / factor_;
    const Pass passes[4] = {Pass::HighPass, Pass::HighPass, Pass::LowPass, Pass::LowPass};
    for (int i = 0; i < 4; ++i) {
        const double hz = passes[i] == Pass::HighPass ? kBandLowHz : kBandHighHz;
        const auto c = Section(passes[i], hz, kButterworthQ[i % 2], filterRate);
        stages_[i] = Biquad{c[0], c[1], c[2], c[3], c[4]};
    }
    const double subRate = filterRate / subFactor_;
    const auto l = Section(Pass::LowPass, kLowBandHz, std::numbers::sqrt2 / 2, subRate);
    low_ = Biquad{l[0], l[1], l[2], l[3], l[4]};
    const auto f = Section(Pass::BandPass, kFormantHz, kFormantQ, subRate);
    formant_ = Biquad{f[0], f[1], f[2], f[3], f[4]};
    stepPowers_.reserve(
        static_cast<std::size_t>(std::min(limitMs, kTalkLimitMs) / kLevelStepMs + 1));
}

void MouthDrafter::push(std::span<const float> samples) {
    const auto wanted = static_cast<std::int64_t>(samples.size());
    const auto usable =
        static_cast<std::size_t>(std::clamp<std::int64_t>(limitSamples_ - samples_, 0, wanted));
    samples_ += wanted;

    // First the averages of every `factor_` samples, a block left open at the end carried over.
    // Each block is summed by BlockSum however the pieces cut it.
    averaged_.clear();
    std::size_t i = 0;
    if (blockFill_ > 0) {
        for (; i < usable && blockFill_ < factor_; ++i, ++blockFill_) {
            block_[static_cast<std::size_t>(blockFill_)] = samples[i];
        }
        if (blockFill_ < factor_) {
            return;
        }
        averaged_.push_back(static_cast<double>(BlockSum(block_.data(), factor_)) / factor_);
    }
    const std::size_t whole = (usable - i) / static_cast<std::size_t>(factor_);
    const float* in = samples.data() + i;
    for (std::size_t b = 0; b < whole; ++b, in += factor_) {
        averaged_.push_back(static_cast<double>(BlockSum(in, factor_)) / factor_);
    }
    i += whole * static_cast<std::size_t>(factor_);
    blockFill_ = static_cast<int>(usable - i);
    std::copy(samples.begin() + static_cast<std::ptrdiff_t>(i),
              samples.begin() + static_cast<std::ptrdiff_t>(usable), block_.begin());

    // Then the band filters over the averages, their powers summed step by step. The filters run
    // on local copies, which the compiler keeps in registers.
    Biquad s0 = stages_[0], s1 = stages_[1], s2 = stages_[2], s3 = stages_[3];
    Biquad low = low_, formant = formant_;
    double subSum = subSum_;
    int subFill = subFill_;
    double previous = previous_;
    const std::size_t count = averaged_.size();
    for (std::size_t a = 0; a < count;) {
        const std::size_t from = a;
        const std::size_t end = std::min(count, a + static_cast<std::size_t>(stepEnd_ - blocks_));
        Powers sum = stepSum_;
        for (; a < end; ++a) {
            const double x = averaged_[a];
            const double y = s3.run(s2.run(s1.run(s0.run(x))));
            sum.speech += y * y;
            subSum += x;
            if (++subFill == subFactor_) {
                // Each sub-average's power counts as much as the samples it stands for.
                const double average = subSum / subFactor_;
                const double l = low.run(average);
                const double f = formant.run(average);
                sum.low += (l * l) * subFactor_;
                sum.formant += (f * f) * subFactor_;
                subSum = 0;
                subFill = 0;
            }
            sum.slope += (x - previous) * (x - previous);
            sum.all += x * x;
            previous = x;
        }
        stepSum_ = sum;
        stepCount_ += static_cast<std::int64_t>(end - from);
        blocks_ += static_cast<std::int64_t>(end - from);
        if (blocks_ == stepEnd_) {
            const auto steps = static_cast<double>(stepCount_);
            stepPowers_.push_back({stepSum_.speech / steps, stepSum_.low / steps,
                                   stepSum_.formant / steps, stepSum_.slope / steps,
                                   stepSum_.all / steps});
            stepSum_ = {};
            stepCount_ = 0;
            stepEnd_ = StepEnd(static_cast<std::int64_t>(stepPowers_.size()));
            // In silence the filters' memory decays towards numbers so small that the processor
            // slows down many times over on them; below any audible level it is set to 0.
            for (Biquad* stage : {&s0, &s1, &s2, &s3, &low, &formant}) {
                stage->flushTiny();
            }
        }
    }
    stages_[0] = s0;
    stages_[1] = s1;
    stages_[2] = s2;
    stages_[3] = s3;
    low_ = low;
    formant_ = formant;
    subSum_ = subSum;
    subFill_ = subFill;
    previous_ = previous;
}

std::int64_t MouthDrafter::StepEnd(std::int64_t step) const {
    // Every step holds at least one sample, even at a rate below the promised range.
    return std::max(step + 1, (step + 1) * sampleRate_ /
                                  (static_cast<std::int64_t>(kStepsPerSecond) * factor_));
}

std::int64_t MouthDrafter::durationMs() const {
    return samples_ * 1000 / sampleRate_;
}

std::vector<Powers> MouthDrafter::Steps() const {
    std::vector<Powers> powers = stepPowers_;
    if (stepCount_ > 0) {
        const auto steps = static_cast<double>(stepCount_);
        powers.push_back({stepSum_.speech / steps, stepSum_.low / steps, stepSum_.formant / steps,
                          stepSum_.slope / steps, stepSum_.all / steps});
    }
    return powers;
}

std::vector<std::vector<float>> MouthDrafter::stepFeatures() const {
    return Analyse(Steps(), settings_, true).features;
}

namespace {

// Open steps: the likelihood reaches kOpenAt, gaps under kFillGapMs filled and openings under
// `minOpenMs` dropped.
std::vector<bool> OpenSteps(const std::vector<double>& vowel, int minOpenMs) {
    std::vector<bool> open(vowel.size());
    for (std::size_t k = 0; k < vowel.size(); ++k) {
        open[k] = vowel[k] >= kOpenAt;
    }
    const std::vector<Run> runs = Runs(open);
    for (std::size_t i = 1; i < runs.size(); ++i) {
        if ((runs[i].from - runs[i - 1].to) * kLevelStepMs < kFillGapMs) {
            std::fill(open.begin() + runs[i - 1].to, open.begin() + runs[i].from, true);
        }
    }
    for (const Run& run : Runs(open)) {
        if ((run.to - run.from) * kLevelStepMs < minOpenMs) {
            std::fill(open.begin() + run.from, open.begin() + run.to, false);
        }
    }
    return open;
}

// The open and closed runs over ticks that agree best with the likelihood of each tick, where a
// run shorter than `minTicks` (but for one that reaches the sound's start or end) costs
// kShortRunCost: a short run is kept only where the sound plainly shows it. Found by dynamic
// programming over the state (open or not, ticks the run has lasted, up to `minTicks`).
std::vector<bool> SteadyRuns(const std::vector<double>& likelihood, int minTicks) {
    const int n = static_cast<int>(likelihood.size());
    std::vector<bool> open(likelihood.size());
    if (n == 0) {
        return open;
    }
    const int m = std::clamp(minTicks, 1, kMaxTicks);
    const int states = 2 * m;  // open * m + (length - 1)
    constexpr double kNever = 1e300;
    const auto cost = [&](int t, bool opened) {
        const double p = std::clamp(likelihood[t], kLeastLikely, 1 - kLeastLikely);
        return -std::log(opened ? p : 1 - p);
    };
    std::vector<double> best(static_cast<std::size_t>(states), kNever), next(best.size());
    std::vector<int> from(static_cast<std::size_t>(n) * states, -1);
    best[m - 1] = cost(0, false);  // the sound starts closed as if it had been for long
    best[m] = cost(0, true);
    for (int t = 1; t < n; ++t) {
        std::fill(next.begin(), next.end(), kNever);
        for (int s = 0; s < states; ++s) {
            if (best[s] >= kNever) {
                continue;
            }
            const int opened = s / m, length = s % m + 1;
            // The run goes on.
            const int on = opened * m + std::min(length + 1, m) - 1;
            if (best[s] < next[on]) {
                next[on] = best[s];
                from[static_cast<std::size_t>(t) * states + on] = s;
            }
            // Or the other begins.
            const int other = (1 - opened) * m;
            const double switched = best[s] + (length < m ? kShortRunCost : 0);
            if (switched < next[other]) {
                next[other] = switched;
                from[static_cast<std::size_t>(t) * states + other] = s;
            }
        }
        for (int s = 0; s < states; ++s) {
            if (next[s] < kNever) {
                next[s] += cost(t, s / m == 1);
            }
        }
        best.swap(next);
    }
    int s = static_cast<int>(std::min_element(best.begin(), best.end()) - best.begin());
    for (int t = n - 1; t >= 0; --t) {
        open[static_cast<std::size_t>(t)] = s / m == 1;
        if (t > 0) {
            s = from[static_cast<std::size_t>(t) * states + s];
        }
    }
    return open;
}

}  // namespace

MouthDraft MouthDrafter::finish() const {
    const std::vector<Powers> powers = Steps();
    const Analysis analysis = Analyse(powers, settings_);
    const int steps = static_cast<int>(powers.size());

    MouthDraft draft;
    const std::int64_t used = std::min(samples_, limitSamples_);
    draft.cut = samples_ > limitSamples_;
    draft.ticks = static_cast<int>((used * 1000 / kTickMs + sampleRate_ - 1) / sampleRate_);
    const std::vector<bool> shown = OpenSteps(analysis.vowel, settings_.minOpenMs);
    std::vector<double> likelihood(static_cast<std::size_t>(draft.ticks));
    for (int t = 1; t <= draft.ticks; ++t) {
        const int from = (t - 1) * kStepsPerTick;
        const int to = std::max(from, std::min(steps, t * kStepsPerTick));
        double sum = 0;
        for (int k = from; k < to; ++k) {
            // Steps of an opening too short to keep count as just short of open.
            const double vowel = analysis.vowel[k];
            sum += shown[k] ? std::max(vowel, kOpenAt) : std::min(vowel, kOpenAt - kLeastLikely);
        }
        likelihood[static_cast<std::size_t>(t - 1)] = to > from ? sum / (to - from) : 0;
    }
    draft.open = SteadyRuns(likelihood, settings_.minRunTicks);

    // Each opening's onset: where a run of open steps begins around its first tick. A lead then
    // opens the mouth earlier: from the first tick that is open for most of it once the onset
    // has moved.
    const int lead = (std::max(0, settings_.leadMs) + kLevelStepMs / 2) / kLevelStepMs;
    for (const Run& run : Runs(draft.open)) {
        const int from = std::max(0, (run.from - 1) * kStepsPerTick);
        const int to = std::min(steps, (run.from + 1) * kStepsPerTick);
        int onset = std::min(steps, run.from * kStepsPerTick);
        for (int k = from; k < to; ++k) {
            if (shown[k] && (k == 0 || !shown[k - 1])) {
                onset = k;
                break;
            }
        }
        draft.onsetsMs.push_back(onset * kLevelStepMs);
        if (lead > 0) {
            const int start = std::max(0, onset - lead + kStepsPerTick / 2);
            for (int t = start / kStepsPerTick; t < run.from; ++t) {
                draft.open[static_cast<std::size_t>(t)] = true;
            }
        }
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

double HiddenActivation(double a) {
    const double x = std::clamp(a, -3.0, 3.0);
    return x * (27 + x * x) / (27 + 9 * x * x);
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
