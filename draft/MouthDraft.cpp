#include "draft/MouthDraft.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <type_traits>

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
// an octave wide; second formants around kSecondHz and close vowels' first formants around
// kCloseHz, each narrower.
constexpr double kLowBandHz = 300;
constexpr double kFormantHz = 700;
constexpr double kFormantQ = 1.0;
constexpr double kSecondHz = 1500;
constexpr double kSecondQ = 1.2;
constexpr double kCloseHz = 400;
constexpr double kCloseQ = 1.5;
// A step is open when the likelihood of a vowel reaches kOpenAt.
constexpr double kOpenAt = 0.5;
// Likelihoods are taken as at least kLeastLikely and at most 1 - kLeastLikely, so that no tick
// alone can outweigh every other; a run shorter than the shortest wanted costs as much as
// kShortRunCost more of their negative log.
constexpr double kLeastLikely = 0.01;
constexpr double kShortRunCost = 1.5;
constexpr int kCueCount = 32;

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
// Inlined, so that the usual block sizes, given as constants, unroll into a few vector additions.
[[gnu::always_inline]] inline float BlockSum(const float* samples, int count) {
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

// Two sections' numbers side by side, which the processor works on together.
using Pair = double __attribute__((vector_size(2 * sizeof(double))));

Pair Load(const double* from) {
    Pair pair;
    std::memcpy(&pair, from, sizeof pair);
    return pair;
}

void Store(double* to, Pair pair) {
    std::memcpy(to, &pair, sizeof pair);
}

// One step of two second-order sections (transposed direct form II) on inputs `x`.
[[gnu::always_inline]] inline Pair Filter(Pair x, const Pair (&c)[5], Pair& z1, Pair& z2) {
    const Pair y = c[0] * x + z1;
    z1 = c[1] * x - c[3] * y + z2;
    z2 = c[2] * x - c[4] * y;
    return y;
}

// Sets to 0 the memory of each section whose memory lies below any audible level.
template <std::size_t N>
void FlushTiny(double (&z1)[N], double (&z2)[N], double (&carried)[N]) {
    constexpr double kTiny = 1e-25;
    for (std::size_t lane = 0; lane < N; ++lane) {
        if (std::abs(z1[lane]) < kTiny && std::abs(z2[lane]) < kTiny &&
            std::abs(carried[lane]) < kTiny) {
            z1[lane] = z2[lane] = carried[lane] = 0;
        }
    }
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
    {-0.49402,  0.00060853, 0.068437,  0.023324,   -0.077184, -0.11176,  -0.17273, -0.084815,
     0.0035646, -0.048853,  -0.066619, 0.16803,    -0.10567,  0.072842,  0.080469, 0.037633,
     0.04263,   0.071446,   -0.28542,  0.2269,     -0.11928,  -0.028001, -0.6799,  0.28377,
     -0.2032,   -0.22482,   -0.018903, -0.0033582, 0.45794,   -0.032038, 0.19927,  -0.057955},
    {2.8049,    -0.15416, 0.19565,   0.16819,   0.16337,  0.51472,   -0.12077,  0.0028879,
     -0.045502, 0.034047, -0.064927, 0.10756,   0.10875,  -0.036929, -0.010419, -0.030218,
     0.10995,   -0.1455,  0.22129,   -0.26756,  0.095799, 0.0070315, 0.47055,   0.20322,
     0.025265,  0.92319,  0.0081787, -0.014685, 0.41752,  -0.18696,  0.014519,  -0.044229},
    {1.9717,    0.025725, -0.042401, 0.032006,  -0.17822,  0.14802,    -0.020416, 0.015168,
     0.0070887, -0.15834, -0.1107,   -0.014686, 0.12057,   0.0013252,  0.098053,  -0.13268,
     0.11408,   -0.11139, 0.019697,  -0.22858,  0.0045234, -0.0038417, -0.25483,  -1.0387,
     0.75989,   0.37465,  0.008575,  -0.026622, -0.044785, -0.02971,   -0.018827, -0.079622},
    {-0.42432,  0.00049034, -0.046839, -0.090034, -0.23663,    -0.0076504, 0.0072513, -0.015478,
     0.0023572, 0.00462,    -0.16641,  0.09437,   -7.6043e-05, 0.045745,   -0.10607,  0.047569,
     -0.083699, 0.030261,   -0.06711,  -0.11646,  -0.13354,    0.0046461,  0.43937,   0.36013,
     -0.084686, -0.31133,   0.016863,  -0.064581, -0.42592,    -0.087315,  0.03601,   -0.14165},
    {2.4312,   -0.059384, 0.26457,  -0.048621, -0.031965, -0.23362,   -0.036776, 0.04676,
     0.033858, -0.036588, 0.24003,  -0.066806, 0.053089,  -0.0023587, -0.027526, -0.025944,
     0.047426, -0.22081,  -0.29376, 0.42035,   0.081866,  0.0078379,  -0.56709,  0.22876,
     0.54825,  0.18521,   0.027701, 0.02915,   -0.18423,  -0.075369,  0.10056,   -0.12591},
    {0.54618,  0.12053,   0.2249,     -0.066688,  -0.14315, -0.03336,   -0.10581, 0.067865,
     0.013371, -0.02937,  0.004766,   0.021403,   -0.10998, 0.020873,   0.18289,  0.067846,
     -0.1097,  -0.013876, -0.33784,   0.22612,    -0.2387,  -0.0024084, 0.056796, 0.21871,
     -0.34367, 0.12171,   -0.0097144, 0.00029258, 0.06761,  0.0033136,  0.14392,  -0.13376},
    {3.4171,    -0.0029584, 0.14794,   -0.0040942, -0.096125, 0.3205,    -0.18919,   -0.095685,
     0.071067,  0.049865,   -0.058696, 0.1717,     -0.017796, -0.13457,  -0.0068592, -0.00075067,
     -0.080165, -0.015745,  -0.26963,  0.31769,    0.029651,  0.045872,  -0.32166,   0.1155,
     -0.89618,  0.1253,     0.0098535, 0.015951,   -0.05002,  -0.026379, 0.031593,   0.057439},
    {-2.2306,   0.054804, -0.14312,  0.04219,   -0.062694, 0.19525,   -0.11684, 0.032596,
     -0.031131, 0.01028,  0.026623,  0.07049,   -0.02762,  -0.031797, 0.11941,  -0.053146,
     -0.032977, 0.022853, 0.16757,   -0.060616, 0.025929,  0.021097,  -0.05576, 0.34466,
     1.4753,    0.48389,  -0.076052, 0.026231,  0.080992,  -0.021147, -0.0402,  0.018101},
    {1.515,     -0.029401, 0.0019652,  -0.073022, -0.22794, 0.042582,  -0.034882, -0.053598,
     0.11154,   0.046078,  -0.0050881, 0.19075,   0.005623, -0.1693,   -0.16751,  0.092369,
     -0.029428, -0.082252, 0.13198,    -0.13465,  0.10379,  0.036671,  0.045088,  -0.16205,
     -0.45317,  0.49059,   -0.024434,  0.025194,  -0.14915, -0.047062, -0.13798,  0.085817},
    {-2.1132,   0.075129,  -0.004379, 0.023809,   0.044368,  -0.18837,  0.18041,   -0.068609,
     0.0076383, -0.17662,  0.04414,   -0.073872,  -0.01827,  0.03882,   0.0022981, 0.12999,
     -0.032615, -0.038005, 0.1743,    -0.34219,   -0.060295, -0.011628, -0.24096,  0.81216,
     0.52939,   -0.32487,  -0.031308, -0.0079698, 0.1245,    -0.10853,  0.090704,  -0.15461},
    {-1.2968,   -0.037602,   0.058992,  0.22929,    0.57024,   -0.23897,   0.067888,  0.062147,
     -0.020958, -0.038688,   0.0082452, -0.062151,  -0.071605, 0.049616,   0.15847,   0.019552,
     0.093775,  -0.00079276, -0.29951,  0.094081,   0.036889,  -0.0090043, -0.3529,   -0.30356,
     0.58104,   0.37946,     0.0050907, -0.0012409, -0.19289,  -0.16643,   -0.044038, -0.11001},
    {0.98214,   0.011841,  0.10046,   -0.021366, 0.67466,   -0.0064854, 0.14707,   0.20062,
     0.028746,  0.018519,  -0.083235, 0.030052,  0.067119,  -0.01207,   -0.087964, 0.023953,
     -0.038314, -0.073671, -0.046217, 0.50791,   -0.039646, -0.0024487, 0.33632,   0.065005,
     -0.077341, -0.36632,  -0.012283, 0.058337,  -0.45946,  0.2294,     -0.12416,  -0.072285},
    {-0.41476,  0.048576, 0.019274,  0.058928,  0.03313,   -0.26728, 0.11739,   0.02141,
     -0.046858, -0.14408, 0.13278,   -0.20763,  -0.060178, 0.062322, 0.0079363, 0.021268,
     -0.047845, 0.026472, -0.017307, -0.18446,  -0.12333,  -0.01364, -0.45867,  -0.49987,
     0.37952,   0.19505,  -0.009183, -0.015069, -0.39562,  0.24854,  -0.089793, -0.041765},
    {0.35517,  -0.013453, 0.093829,  0.01869,    0.091829,   0.12298,   0.14714,   0.20239,
     0.079179, 0.02684,   0.019955,  0.050323,   -0.073646,  0.0085853, -0.050832, 0.016606,
     0.039019, -0.05192,  0.35371,   0.49168,    -0.0090695, -0.016209, -0.3587,   0.055721,
     -0.63245, 0.24203,   -0.042902, -0.0060952, 0.22474,    0.04717,   0.24998,   -0.0064527},
    {-2.1307,  0.046397, -0.13752,   0.061692, 0.2004,    0.024384,  0.038412,   -0.10765,
     0.046415, -0.05331, -0.13768,   0.13275,  -0.12959,  -0.062114, 0.0069182,  -0.13091,
     0.054697, 0.028359, 0.32345,    -0.53074, -0.055508, 0.011074,  -0.0023083, -0.13346,
     0.81555,  0.17896,  -0.0049758, 0.012726, 0.11449,   -0.05307,  -0.079124,  0.0076674},
    {-1.4971,   0.066244,  -0.10685,  -0.017008, 0.094072,  -0.24746,  -0.0424,   -0.15271,
     -0.032037, -0.074413, -0.048712, -0.075174, -0.047782, -0.035955, -0.070837, -0.076158,
     -0.052746, 0.092996,  0.074103,  -0.012523, 0.013933,  0.012106,  0.45032,   0.4193,
     0.37485,   -0.20773,  0.016752,  -0.022715, -0.2403,   -0.077687, -0.013664, -0.039932},
};
constexpr double kOutputWeights[kHiddenUnits + 1] = {
    -0.57341, 1.7518, 1.361,  -1.7034, 0.90206, -1.8835, -1.8918, 1.638,  -1.2835,
    1.1558,   1.3683, 1.4025, 1.2264,  1.4227,  -1.6079, -1.6053, -1.1793};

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
    std::vector<std::vector<float>> features;  // the cues of each speech step, when kept
    std::vector<double> vowel;                 // how likely each step holds a vowel, 0..1
};

// The value below which `share` of `values` lie; `values` is reordered.
double ShareOf(std::vector<float>& values, double share) {
    if (values.empty()) {
        return kSilenceDb;
    }
    const auto at = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at),
                     values.end());
    return values[at];
}

// The complete steps `powers` and, when `partial` is not null, the step begun after them. The
// cues are kept only when `keepCues` says so, for fitting. Few arrays are made: on some machines
// every fresh page of memory costs more than the work done in it.
Analysis Analyse(const std::vector<Powers>& powers, const Powers* partial,
                 const DraftSettings& settings, bool keepCues) {
    const int n = static_cast<int>(powers.size()) + (partial != nullptr ? 1 : 0);
    const auto step = [&](int k) -> const Powers& {
        return k < static_cast<int>(powers.size()) ? powers[static_cast<std::size_t>(k)] : *partial;
    };
    const auto size = static_cast<std::size_t>(n);
    // The speech band's level and, against it or the whole sound, the other bands' balances.
    std::vector<float> levels(size), lowBalance(size), formantBalance(size), tilt(size),
        share(size);
    for (int k = 0; k < n; ++k) {
        const int from = std::max(0, k - kLevelWindowSteps / 2);
        const int to = std::min(n, k + kLevelWindowSteps / 2 + 1);
        struct {
            double speech = 0, low = 0, formant = 0, slope = 0, all = 0;
        } sum;
        for (int i = from; i < to; ++i) {
            sum.speech += step(i).speech;
            sum.low += step(i).low;
            sum.formant += step(i).formant;
            sum.slope += step(i).slope;
            sum.all += step(i).all;
        }
        const double count = to - from;
        const auto level = static_cast<float>(Db(sum.speech / count));
        const auto all = static_cast<float>(Db(sum.all / count));
        levels[k] = level;
        lowBalance[k] = static_cast<float>(Db(sum.low / count)) - level;
        formantBalance[k] = static_cast<float>(Db(sum.formant / count)) - level;
        tilt[k] = static_cast<float>(Db(sum.slope / count)) - all;
        share[k] = level - all;
    }

    std::vector<float> scratch = levels;
    const double floor = ShareOf(scratch, kFloorShare);
    const double loud = ShareOf(scratch, kLoudShare);
    const double gate = std::max({floor + kAboveFloorDb, loud - kBelowLoudDb, kSilenceDb});
    const int reach = kPeakReachMs / kLevelStepMs;
    Analysis analysis{std::vector<bool>(size), std::vector<std::vector<float>>(keepCues ? size : 0),
                      std::vector<double>(size)};
    std::vector<float> belowPeak(size), belowNear(size), aboveDip(size);
    const int near = kNearReachMs / kLevelStepMs;
    for (int k = 0; k < n; ++k) {
        analysis.speech[k] = levels[k] >= gate;
        const int from = std::max(0, k - reach);
        const int to = std::min(n, k + reach + 1);
        // Plain running extremes, which the compiler turns into branchless code.
        float dip = levels[from], peak = levels[from];
        for (int i = from + 1; i < to; ++i) {
            dip = std::min(dip, levels[i]);
            peak = std::max(peak, levels[i]);
        }
        float nearPeak = levels[std::max(0, k - near)];
        for (int i = std::max(0, k - near) + 1; i < std::min(n, k + near + 1); ++i) {
            nearPeak = std::max(nearPeak, levels[i]);
        }
        belowPeak[k] = Clamped(levels[k] - peak + settings.openDb, 30);
        aboveDip[k] = Clamped(levels[k] - std::max<double>(dip, gate), 30);
        belowNear[k] = Clamped(levels[k] - nearPeak, 30);
    }
    // The balances between bands differ from voice to voice (a high voice puts less below the
    // speech band) and from room to room; each is taken from the middle of its own sound's
    // speech.
    for (std::vector<float>* balance : {&lowBalance, &formantBalance, &tilt, &share}) {
        scratch.clear();
        for (int k = 0; k < n; ++k) {
            if (analysis.speech[k]) {
                scratch.push_back((*balance)[k]);
            }
        }
        const double middle = ShareOf(scratch, 0.5);
        for (float& value : *balance) {
            value = Clamped(value - middle, 30);
        }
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
            belowPeak[at(k - 6)],
            belowPeak[at(k + 6)],
            formantBalance[at(k - 4)],
            formantBalance[at(k + 4)],
            share[at(k - 4)],
            share[at(k + 4)],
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
      block_(static_cast<std::size_t>(factor_)) {
    stepEnd_ = StepEnd(0);
    const double filterRate = static_cast<double>(sampleRate) / factor_;
    const std::array<double, 5> sections[kLanes] = {
        Section(Pass::HighPass, kBandLowHz, kButterworthQ[0], filterRate),
        Section(Pass::HighPass, kBandLowHz, kButterworthQ[1], filterRate),
        Section(Pass::LowPass, kBandHighHz, kButterworthQ[0], filterRate),
        Section(Pass::LowPass, kBandHighHz, kButterworthQ[1], filterRate),
        Section(Pass::LowPass, kLowBandHz, std::numbers::sqrt2 / 2, filterRate),
        Section(Pass::BandPass, kFormantHz, kFormantQ, filterRate),
        Section(Pass::BandPass, kSecondHz, kSecondQ, filterRate),
        Section(Pass::BandPass, kCloseHz, kCloseQ, filterRate),
    };
    for (int lane = 0; lane < kLanes; ++lane) {
        const auto& c = sections[lane];
        sections_.b0[lane] = c[0];
        sections_.b1[lane] = c[1];
        sections_.b2[lane] = c[2];
        sections_.a1[lane] = c[3];
        sections_.a2[lane] = c[4];
    }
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
    const std::size_t done = averaged_.size();
    averaged_.resize(done + whole);
    const auto average = [&](auto factor) {
        const float* in = samples.data() + i;
        double* out = averaged_.data() + done;
        for (std::size_t b = 0; b < whole; ++b, in += factor) {
            out[b] = static_cast<double>(BlockSum(in, factor)) / factor;
        }
    };
    // The rates of most sounds average 8, 4 or 2 samples into one (48, 44.1, 22.05, 16 kHz).
    switch (factor_) {
        case 8:
            average(std::integral_constant<int, 8>{});
            break;
        case 4:
            average(std::integral_constant<int, 4>{});
            break;
        case 2:
            average(std::integral_constant<int, 2>{});
            break;
        default:
            average(factor_);
            break;
    }
    i += whole * static_cast<std::size_t>(factor_);
    blockFill_ = static_cast<int>(usable - i);
    std::copy(samples.begin() + static_cast<std::ptrdiff_t>(i),
              samples.begin() + static_cast<std::ptrdiff_t>(usable), block_.begin());

    // Then the band filters over the averages, their powers summed step by step: two sections
    // at a time, held in local variables the compiler keeps in registers.
    Sections& c = sections_;
    constexpr int kPairs = kLanes / 2;
    Pair k[kPairs][5], z1[kPairs], z2[kPairs];
    for (int p = 0; p < kPairs; ++p) {
        const double* numbers[5] = {c.b0, c.b1, c.b2, c.a1, c.a2};
        for (int i = 0; i < 5; ++i) {
            k[p][i] = Load(numbers[i] + 2 * p);
        }
        z1[p] = Load(c.z1 + 2 * p);
        z2[p] = Load(c.z2 + 2 * p);
    }
    Pair carried0 = Load(c.carried), carried1 = Load(c.carried + 2);
    double previous = previous_;
    const std::size_t count = averaged_.size();
    for (std::size_t a = 0; a < count;) {
        const std::size_t from = a;
        const std::size_t end = std::min(count, a + static_cast<std::size_t>(stepEnd_ - blocks_));
        double speech = 0, slope = 0, all = 0;
        Pair bands0 = Load(stepSum_.lanes + 4), bands1 = Load(stepSum_.lanes + 6);
        for (; a < end; ++a) {
            const double x = averaged_[a];
            // Lane 0 takes the input, lanes 1-3 the outputs of lanes 0-2 one sample earlier.
            const Pair in0 = {x, carried0[0]};
            const Pair in1 = {carried0[1], carried1[0]};
            const Pair in = {x, x};
            carried0 = Filter(in0, k[0], z1[0], z2[0]);
            carried1 = Filter(in1, k[1], z1[1], z2[1]);
            const Pair y2 = Filter(in, k[2], z1[2], z2[2]);
            const Pair y3 = Filter(in, k[3], z1[3], z2[3]);
            speech += carried1[1] * carried1[1];
            bands0 += y2 * y2;
            bands1 += y3 * y3;
            slope += (x - previous) * (x - previous);
            all += x * x;
            previous = x;
        }
        stepSum_.speech += speech;
        stepSum_.slope += slope;
        stepSum_.all += all;
        Store(stepSum_.lanes + 4, bands0);
        Store(stepSum_.lanes + 6, bands1);
        stepCount_ += static_cast<std::int64_t>(end - from);
        blocks_ += static_cast<std::int64_t>(end - from);
        if (blocks_ == stepEnd_) {
            stepPowers_.push_back(Mean());
            stepSum_ = {};
            stepCount_ = 0;
            stepEnd_ = StepEnd(static_cast<std::int64_t>(stepPowers_.size()));
            // In silence the filters' memory decays towards numbers so small that the processor
            // slows down many times over on them; below any audible level it is set to 0.
            for (int p = 0; p < kPairs; ++p) {
                Store(c.z1 + 2 * p, z1[p]);
                Store(c.z2 + 2 * p, z2[p]);
            }
            Store(c.carried, carried0);
            Store(c.carried + 2, carried1);
            FlushTiny(c.z1, c.z2, c.carried);
            for (int p = 0; p < kPairs; ++p) {
                z1[p] = Load(c.z1 + 2 * p);
                z2[p] = Load(c.z2 + 2 * p);
            }
            carried0 = Load(c.carried);
            carried1 = Load(c.carried + 2);
        }
    }
    for (int p = 0; p < kPairs; ++p) {
        Store(c.z1 + 2 * p, z1[p]);
        Store(c.z2 + 2 * p, z2[p]);
    }
    Store(c.carried, carried0);
    Store(c.carried + 2, carried1);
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

Powers MouthDrafter::Mean() const {
    const auto steps = static_cast<double>(stepCount_);
    const auto mean = [steps](double sum) { return static_cast<float>(sum / steps); };
    return Powers{mean(stepSum_.speech),  mean(stepSum_.lanes[4]), mean(stepSum_.lanes[5]),
                  mean(stepSum_.slope),   mean(stepSum_.all),      mean(stepSum_.lanes[6]),
                  mean(stepSum_.lanes[7])};
}

std::optional<Powers> MouthDrafter::Begun() const {
    if (stepCount_ == 0) {
        return std::nullopt;
    }
    return Mean();
}

std::vector<std::vector<float>> MouthDrafter::stepFeatures() const {
    const std::optional<Powers> begun = Begun();
    return Analyse(stepPowers_, begun ? &*begun : nullptr, settings_, true).features;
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
    const std::optional<Powers> begun = Begun();
    const Analysis analysis = Analyse(stepPowers_, begun ? &*begun : nullptr, settings_, false);
    const int steps = static_cast<int>(analysis.vowel.size());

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
