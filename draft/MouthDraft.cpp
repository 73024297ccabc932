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
    {1.6125,    0.076337,  0.16238,   0.078064,  0.29991,   -0.044715, -0.020539,
     -0.046054, 0.076678,  -0.049309, -0.040669, -0.092443, -0.01969,  -0.025035,
     0.081002,  -0.056725, 0.10525,   -0.16017,  -0.21115,  -0.2102,   -0.04196,
     0.011358,  -0.30199,  0.16298,   -0.19406,  0.48832},
    {2.8759,   0.0065756, 0.17822,  -0.081769, -0.056939, -0.11362,  0.084732, -0.066734, -0.084063,
     0.045353, 0.021623,  -0.15737, 0.028633,  -0.022743, 0.0081833, 0.08366,  -0.029762, -0.017331,
     -0.41149, 0.21844,   -0.13476, 0.0058811, 0.44069,   -0.53756,  -1.4914,  -0.47783},
    {2.6939,    -0.055405, 0.18539,   0.092348,  0.013434, -0.0075781, 0.021896,
     0.16294,   0.038112,  -0.024876, 0.081509,  0.073379, 0.12822,    0.048049,
     -0.040205, 0.086129,  0.032988,  -0.067002, 0.049199, -0.12847,   -0.00029801,
     -0.006252, 0.10483,   -0.30517,  0.11289,   0.082614},
    {-1.2036,  -0.016852, 0.021451, 0.061746,   0.50873,  -0.20869, 0.11488,  0.096857,  0.092119,
     0.068789, 0.068826,  0.049238, -0.014513,  0.013469, 0.036762, 0.064036, 0.0074433, 0.13063,
     -0.19789, 0.30761,   0.051406, -0.0010693, -0.41623, -0.51027, 0.2758,   0.27656},
    {-1.965,     0.051097, -0.10352,   0.06371,   0.11972,   -0.064583, 0.05964,
     -0.11299,   0.076904, -0.0068851, -0.032911, -0.053733, 0.054032,  0.0033275,
     0.066102,   0.077793, 0.034107,   0.067983,  0.30927,   -0.23883,  0.11095,
     -0.0028467, -0.67613, -0.80538,   -0.82117,  0.56534},
    {2.3844,   0.03255,   0.14181,   0.08728,   -0.15343, 0.13027,  0.0041765, 0.018754, 0.012429,
     0.062881, -0.040507, 0.031208,  0.14258,   0.017294, 0.16114,  -0.053541, -0.22825, 0.021521,
     0.10576,  0.2707,    -0.082115, 0.0014292, -0.12119, -0.51247, -0.27047,  -0.34555},
    {1.3671,     -0.041564, 0.095925,  0.068318, -0.025461, -0.14222,  -0.1665,
     -0.2086,    -0.10799,  -0.014536, -0.05678, 0.023923,  0.0057647, 0.00079839,
     0.0088722,  -0.035295, -0.022122, 0.092816, -0.53118,  -0.17177,  -0.078646,
     -0.0046143, -0.047339, 0.055279,  0.20663,  -0.18891},
    {-1.0143,  0.034501, -0.10499, 0.0015218, -0.1425,  -0.39974, -0.047763, -0.045277, 0.027346,
     -0.10979, 0.035595, 0.11401,  -0.071264, 0.013957, -0.10966, -0.1114,   -0.092257, 0.0048084,
     -0.16996, 0.51214,  0.15688,  0.0023977, -0.23345, -0.2522,  0.86158,   -0.062107},
    {-0.14812,  0.016277, -0.089155, 0.010367,   -0.012871, 0.1781,   -0.10031, -0.14983,  0.1166,
     -0.010502, -0.01022, -0.049395, -0.019373,  -0.030078, 0.07656,  0.016395, -0.079767, 0.040617,
     -0.15205,  -0.15838, 0.0044558, -0.0018232, 0.22963,   0.097168, 0.55241,  -0.50466},
    {1.9507,    0.0015956, 0.086319, 0.10715,  -0.06928,  0.11826,  -0.20957, -0.073759,  -0.028238,
     -0.088007, -0.18444,  0.19823,  0.031413, -0.053915, 0.050803, 0.041864, 0.00062408, 0.006887,
     0.010708,  0.19373,   0.12278,  0.017548, -0.16894,  0.39356,  -1.4924,  -0.2013},
    {-0.20622,  -0.094184, 0.07037,  0.080531, 0.10814,  -0.37565, -0.01499,
     -0.023751, 0.0052204, 0.064077, 0.087363, 0.060252, 0.085573, -0.00064967,
     -0.043131, 0.013374,  0.043446, 0.13552,  -0.39319, -0.22322, -0.017079,
     0.0016025, 0.031345,  0.61649,  -0.82859, -0.11364},
    {-1.5529,  0.079385,  0.087059,  0.018853,  0.12118,  -0.32826, 0.17629,  -0.014635, 0.027209,
     -0.1259,  -0.052697, -0.025822, -0.033633, 0.028123, -0.04585, 0.080161, -0.049026, 0.085388,
     0.088383, -0.28408,  -0.1354,   -0.002773, 0.084716, 0.60239,  1.346,    -0.14886},
    {-2.2467,    0.075201,  -0.066839, 0.042498, -0.044891, -0.2555, -0.22563, -0.027174, -0.085748,
     -0.0051125, -0.040731, -0.04412,  0.095228, -0.035494, 0.11107, 0.016259, 0.010112,  0.045075,
     0.010433,   0.20194,   -0.12885,  0.013579, -0.20136,  0.326,   1.2269,   0.45307},
    {-1.6751,   0.01142,  -0.19589,  0.0031074, 0.26294,   -0.017419, 0.074632, -0.027039, 0.015633,
     0.040764,  -0.35519, 0.0048559, -0.053977, -0.010558, -0.054033, 0.020967, -0.054268, 0.013673,
     -0.021031, -0.18193, 0.055693,  0.012538,  0.36114,   -0.14822,  0.10342,  -0.38533},
    {0.29649,  0.015082,  -0.060435, -0.030351, 0.038445, 0.1299,   -0.086275, -0.067205, -0.0104,
     0.062457, -0.043422, 0.14244,   0.039797,  -0.11371, 0.024205, -0.036515, 0.040597,  -0.058106,
     -0.00889, 0.27188,   0.071299,  0.027387,  0.44475,  0.5083,   -0.34577,  0.13977},
    {2.4037,    -0.028627, 0.097444,  0.039349,  -0.11944,  0.50562,   -0.098809,
     -0.071365, 0.10232,   0.061677,  -0.042131, 0.27558,   -0.054789, -0.091158,
     -0.015669, 0.073103,  -0.073122, -0.067023, -0.033766, -0.087514, 0.069262,
     0.02864,   -0.28203,  0.29945,   -0.29496,  0.014777},
};
constexpr double kOutputWeights[kHiddenUnits + 1] = {
    -0.34096, -1.3906, 1.4993, 1.1501, 1.4248,  1.2117, -1.5056, 1.6782, -1.0025,
    1.1828,   1.5573,  1.6226, 1.5032, -1.3212, 1.0423, -0.9396, 1.3524};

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

    // A lead lets each step take the likelihood of the steps just after it.
    const int lead = (std::max(0, settings_.leadMs) + kLevelStepMs / 2) / kLevelStepMs;
    std::vector<double> led = analysis.vowel;
    for (int k = 0; k < steps; ++k) {
        for (int i = k + 1; i <= std::min(steps - 1, k + lead); ++i) {
            led[k] = std::max(led[k], analysis.vowel[i]);
        }
    }
    const std::vector<bool> shown = OpenSteps(led, settings_.minOpenMs);

    draft.open.resize(static_cast<std::size_t>(draft.ticks));
    std::vector<double> likelihood(static_cast<std::size_t>(draft.ticks));
    for (int t = 1; t <= draft.ticks; ++t) {
        const int from = (t - 1) * kStepsPerTick;
        const int to = std::max(from, std::min(steps, t * kStepsPerTick));
        double sum = 0;
        for (int k = from; k < to; ++k) {
            // Steps of an opening too short to keep count as just short of open.
            sum += shown[k] ? std::max(led[k], kOpenAt) : std::min(led[k], kOpenAt - kLeastLikely);
        }
        likelihood[static_cast<std::size_t>(t - 1)] = to > from ? sum / (to - from) : 0;
    }
    draft.open = SteadyRuns(likelihood, settings_.minRunTicks);

    // Each opening's onset: where a run of open steps, without the lead, begins around its first
    // tick.
    const std::vector<bool> sounded = OpenSteps(analysis.vowel, settings_.minOpenMs);
    for (const Run& run : Runs(draft.open)) {
        const int from = std::max(0, (run.from - 1) * kStepsPerTick);
        const int to = std::min(steps, (run.from + 1) * kStepsPerTick + lead);
        int onset = std::min(steps, run.from * kStepsPerTick + lead);
        for (int k = from; k < to; ++k) {
            if (sounded[k] && (k == 0 || !sounded[k - 1])) {
                onset = k;
                break;
            }
        }
        draft.onsetsMs.push_back(onset * kLevelStepMs);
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
