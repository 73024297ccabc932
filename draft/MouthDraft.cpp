#include "draft/MouthDraft.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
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
// alone can outweigh every other; an open run shorter than the shortest wanted costs as much as
// kShortOpenCost more of their negative log, a closed one kShortClosedCost.
constexpr double kLeastLikely = 0.01;
constexpr double kShortOpenCost = 1.5;
constexpr double kShortClosedCost = 1.75;
// Each opening that lasts the shortest wanted run and begins where the steps show a vowel
// beginning earns this much (a negative cost): where the sound leaves it about even whether a short
// closure between two vowels is bridged or widened to the shortest closed run, the two syllables
// stay apart, as each opening is a syllable the eye counts. Without it, people's words lose
// syllables: a vowel the decision is unsure of for a tick or two is merged into its neighbour or
// dropped. An opening where the steps show no vowel beginning earns nothing, so that a vowel whose
// level only wavers (a diphthong, as in "rear") is not split in two. The bonus makes closures
// between openings cheaper, so a short closed run costs a little more than a short open one.
constexpr double kShownOpeningCost = -1.25;
// The steps show a vowel beginning where an open step follows at least kOnsetQuietSteps that are
// not open; an opening that begins in that step's tick or the next earns the bonus.
constexpr int kOnsetQuietSteps = 4;
constexpr int kCueCount = 43;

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
// of several voices, speaking rates and noise levels, and to made sounds that hold vowels long
// (see bench/DraftFit.cpp); each hidden unit weighs the cues (the first weight multiplies the
// constant 1), the output weighs its bias and the hidden units.
constexpr double kHiddenWeights[kHiddenUnits][kCueCount] = {
    {0.83824,     -0.00095633, -0.02937,   -0.033619,  -0.35745,  0.24089,     -0.17025,
     -0.024033,   -0.12825,    0.073182,   0.027334,   -0.30355,  -0.00027625, 0.0022094,
     0.036094,    -0.003746,   -0.0017274, -0.0079148, 0.24028,   0.00036769,  -0.0070931,
     -0.00035249, 0.012862,    -0.23861,   0.054958,   -0.18095,  -0.0020174,  0.02649,
     -0.18553,    0.20504,     0.14401,    -0.042571,  0.30235,   0.027575,    0.40924,
     -0.13035,    -0.028555,   -0.25319,   -0.0026657, -0.021007, -0.0021349,  0.031829,
     -0.069924},
    {2.2229,    -0.068603,  -0.051422, -0.1129,   -0.12585,  0.18233,     -0.028449, -0.16605,
     0.009036,  -0.048879,  -0.073778, -0.031396, 0.13594,   -2.4164e-05, -0.077045, -0.12369,
     0.081822,  -0.12927,   0.24966,   -0.37572,  -0.053962, -0.0029826,  -0.16915,  -0.4724,
     1.2237,    0.032579,   0.0032112, -0.010243, -0.19275,  0.0929,      -0.022882, -0.032991,
     0.048076,  0.42149,    0.10123,   -0.14244,  0.076057,  -0.0045043,  -0.12499,  -0.028729,
     -0.097168, -0.0060247, 0.15378},
    {1.5121,    -0.073497, 0.058596,  0.09301,    0.061716,  0.18156,   -0.22866,  -0.21267,
     0.065312,  -0.046393, -0.038729, 0.019564,   -0.046139, -0.034956, 0.017279,  0.058315,
     -0.039723, 0.039101,  -0.50231,  -0.13295,   -0.015676, 0.012881,  0.34861,   0.031396,
     0.14191,   0.11123,   0.0012114, 0.013942,   -0.11965,  -0.27198,  0.0015513, -0.10175,
     -0.15036,  -0.2975,   0.067363,  -0.0073712, 0.056041,  0.15361,   0.041076,  0.064415,
     0.08917,   -0.085136, 0.094963},
    {0.35554,   0.021272, 0.035893, -0.030947, 0.21296,  0.021865, 0.023537, 0.17866,  -0.074378,
     -0.071013, 0.033444, -0.1673,  0.035919,  0.072694, 0.071159, 0.11079,  -0.10358, 0.062519,
     0.11306,   -0.11258, -0.14639, -0.011357, 0.092347, -0.2487,  0.44632,  -0.4586,  -0.064738,
     0.035954,  -0.16133, -0.27077, 0.062177,  -0.23339, -0.17869, 0.15162,  0.18995,  0.15642,
     0.20577,   0.10977,  0.18113,  0.059098,  0.14862,  0.12016,  -0.12249},
    {-1.3792,    -0.054071, -0.18353,  0.19491,   0.39962,  -0.082085,  0.051943,   -0.050795,
     0.029437,   0.0045437, -0.018855, -0.016844, -0.10558, 5.8476e-05, 0.018042,   -0.022077,
     0.11297,    0.21747,   0.049644,  -0.40016,  0.098023, -0.0048159, -0.60775,   0.099961,
     1.4557,     0.012029,  -0.014235, -0.024934, 0.11705,  -0.072259,  -0.053981,  0.052536,
     -0.1027,    -0.14754,  -0.10199,  0.01605,   -0.21431, -0.0077054, 0.00087041, 0.032897,
     -0.0023817, -0.040127, -0.0068825},
    {-1.6764,   -0.049947, -0.15186,  -0.054647,  -0.061146, 0.084955,   0.045272,  0.085865,
     -0.17027,  -0.060901, -0.46742,  0.010004,   0.11319,   -0.0085523, -0.16302,  -0.0054192,
     0.16035,   0.12157,   -0.037354, 0.020906,   0.29158,   0.0011704,  -0.04432,  -0.58919,
     0.14941,   -0.02493,  0.0052375, -0.0042557, -0.22072,  0.037983,   -0.23061,  0.44293,
     0.30502,   0.021875,  0.089861,  0.27755,    0.24378,   0.065146,   -0.089968, -0.070715,
     -0.072697, -0.17552,  0.11135},
    {0.46964,   0.01927,   -0.19265, 0.058307, 0.039756,  0.43894,   -0.1345,  0.0096509,
     0.011063,  -0.057831, -0.11972, 0.18893,  -0.023969, -0.038917, 0.035057, -0.012898,
     -0.030543, -0.057454, -0.25304, 0.76058,  0.027946,  0.0042252, 0.2423,   -0.082889,
     1.8477,    -1.1105,   0.011619, -0.02054, 0.34578,   -0.093174, 0.039338, 0.050658,
     -0.19314,  0.03196,   -0.22875, 0.061275, 0.033787,  0.0034281, 0.20078,  0.10047,
     0.082028,  0.0096983, -0.072818},
    {-0.51268,    -0.039112, -0.11943,  -0.013578, -0.011353, -0.16818, 0.16338,   0.0057601,
     -0.082795,   0.024902,  -0.076368, -0.13326,  0.047867,  0.019072, -0.10216,  0.0051728,
     -0.021335,   0.014968,  0.24186,   -0.17814,  -0.11818,  -0.01174, 0.080648,  -0.21149,
     -0.13699,    0.37637,   -0.020372, -0.013071, -0.036264, 0.30663,  -0.034605, 0.1117,
     -0.22391,    -0.022682, 0.13751,   0.072732,  -0.015052, -0.2562,  -0.058288, 0.038543,
     -0.00069886, 0.079776,  -0.13542},
    {2.5356,    0.0037385, 0.067366,  -0.074686, -0.065594,  0.33919,   -0.067411, -0.045721,
     0.025259,  0.072008,  0.060414,  0.016955,  0.045746,   -0.062629, 0.062308,  0.036583,
     -0.017086, -0.099207, -0.33373,  0.42118,   -0.0055762, 0.024472,  -0.1224,   0.046975,
     -0.54568,  -0.24946,  0.0016649, -0.006127, 0.011092,   -0.013379, 0.03368,   0.031822,
     0.056097,  0.20205,   -0.02234,  -0.014079, -0.081946,  0.011241,  0.0097047, -0.036918,
     -0.050379, 0.12758,   0.043416},
    {0.16946,    -0.014631, 0.016054,  -0.046571, -0.10011,  -0.40379,   -0.03901,  -0.14431,
     -0.10725,   -0.029948, -0.062453, 0.024815,  0.072969,  0.026408,   0.048115,  -0.0044906,
     -0.019743,  -0.052426, -0.22475,  -0.14529,  0.057634,  0.011898,   0.016823,  0.071132,
     -0.0058918, 0.20189,   0.075404,  0.0030978, -0.049558, 0.22176,    -0.087009, 0.1072,
     -0.014216,  -0.099529, -0.024509, -0.025497, 0.091625,  -0.0037112, -0.15261,  -0.0041454,
     -0.13647,   -0.043709, -0.004809},
    {-0.25638, -0.013149, 0.045878,  -0.012862,  -0.16997,  -0.28597,   -0.21632,  -0.043577,
     0.19639,  -0.036195, -0.028866, 0.16555,    -0.12343,  0.016566,   -0.063914, 0.097968,
     0.049506, -0.012532, -0.069536, 0.040269,   -0.058808, -0.0080906, -0.46924,  -0.035516,
     0.030639, -0.19789,  -0.030878, -0.0016018, 0.33249,   0.054131,   0.36183,   -0.038818,
     0.034031, 0.082164,  0.022358,  -0.054573,  -0.28325,  -0.03382,   0.016287,  -0.08881,
     0.045623, 0.27124,   -0.029551},
    {1.5246,    -0.0038224, 0.0060655,  -0.12585,   -0.14312,  0.22658,   -0.089823, 0.028335,
     0.056309,  0.13266,    0.012031,   0.25177,    0.03827,   -0.14795,  -0.08577,  0.079339,
     -0.049676, -0.083396,  0.20632,    0.39781,    0.0055019, 0.032371,  0.13696,   0.18895,
     -0.21715,  -0.35748,   -0.033181,  0.035126,   -0.33546,  -0.057397, -0.28744,  0.14851,
     -0.049917, 0.088137,   -0.0079766, 0.00074877, 0.026444,  0.0059293, 0.065159,  -0.025332,
     0.0046799, -0.017268,  0.012641},
    {-2.4523,  -0.029983, -0.12704,  0.09011,   0.070511,  -0.13619,  -0.084601, -0.11591,
     0.020357, 0.0047514, -0.17728,  -0.025583, -0.085271, 0.0058935, 0.023731,  -0.062168,
     0.078584, 0.1369,    0.34699,   -0.11794,  -0.092544, -0.006567, 0.26657,   0.37815,
     1.8925,   -1.1711,   -0.035981, 0.015679,  0.12728,   0.40453,   0.019614,  -0.0017033,
     -0.19188, -0.23325,  0.091049,  -0.44694,  -0.15934,  -0.027388, -0.1244,   -0.021627,
     -0.15792, -0.032985, -0.0913},
    {2.7784,    -0.089732,  0.15132,    0.13919,    0.29171, 0.54593,   -0.092282, -0.0096585,
     0.008602,  -0.0017374, 0.00084216, 0.091329,   0.13606, -0.012627, 0.0017446, -0.033261,
     0.012199,  -0.067824,  0.18187,    -0.23487,   0.1051,  0.001437,  0.41981,   0.37449,
     -0.51157,  0.31069,    0.01973,    -0.0083902, 0.29082, -0.26819,  0.17854,   -0.08884,
     -0.037597, 0.20614,    0.038651,   0.089682,   0.13602, 0.12615,   0.23891,   -0.0099589,
     -0.051205, 0.10373,    -0.080599},
    {0.23646,   0.0032844,   0.010844, -0.043904, 0.048098,  -0.078567, 0.052607,  0.0033233,
     -0.097395, -0.0044677,  0.039836, -0.097894, 0.0019696, 0.053069,  -0.022411, 0.03314,
     -0.011133, 0.055318,    -0.2587,  0.075536,  -0.026343, -0.011805, 0.65315,   -0.028476,
     0.51089,   -0.69158,    0.032633, -0.020395, -0.4002,   -0.065489, -0.073019, -0.061811,
     -0.094646, -0.092109,   0.01287,  0.032743,  0.26323,   -0.027619, 0.084716,  0.027433,
     0.041726,  -0.00025968, -0.072875},
    {2.038,      0.090115,  0.10342,   -0.09109,  0.12791,   0.06388,   0.09451,  0.052043,
     0.00058214, -0.020078, 0.040759,  -0.074368, 0.04513,   0.036563,  0.05314,  0.014126,
     -0.03788,   0.0082051, -0.037011, -0.26877,  -0.088191, -0.018652, 0.16339,  -0.61458,
     -0.90473,   -0.47603,  0.031662,  -0.020246, 0.14996,   0.01228,   0.031959, -0.013646,
     0.074577,   0.2097,    -0.032848, 0.019076,  -0.045955, 0.027312,  0.12746,  0.026843,
     0.21172,    -0.23314,  0.11919},
};
constexpr double kOutputWeights[kHiddenUnits + 1] = {
    -0.59462, -1.6428, -1.6334, 1.7487, 1.2319, 2.2366, 1.4449, -1.4113, 1.5629,
    2.0002,   1.4099,  1.5507,  1.2925, 1.4443, 1.4818, 1.4388, 1.4065};

using Cues = std::array<float, kCueCount>;

// Four hidden units' numbers side by side, in single precision.
using Quad = float __attribute__((vector_size(4 * sizeof(float))));
constexpr int kQuads = kHiddenUnits / 4;
static_assert(kHiddenUnits % 4 == 0);

// The hidden weights cue by cue: each cue meets four units' weights in one instruction.
struct WeightsByCue {
    Quad rows[kCueCount][kQuads];
};
const WeightsByCue kWeightsByCue = [] {
    WeightsByCue byCue{};
    for (int i = 0; i < kCueCount; ++i) {
        for (int j = 0; j < kHiddenUnits; ++j) {
            byCue.rows[i][j / 4][j % 4] = static_cast<float>(kHiddenWeights[j][i]);
        }
    }
    return byCue;
}();

double VowelLikelihood(const Cues& cues) {
    Quad sums[kQuads] = {};
    for (int i = 0; i < kCueCount; ++i) {
        const float cue = cues[static_cast<std::size_t>(i)];
        const Quad spread = {cue, cue, cue, cue};
        for (int q = 0; q < kQuads; ++q) {
            sums[q] += kWeightsByCue.rows[i][q] * spread;
        }
    }
    double z = kOutputWeights[0];
    for (int j = 0; j < kHiddenUnits; ++j) {
        z += kOutputWeights[j + 1] * HiddenActivation(sums[j / 4][j % 4]);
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
        share(size), secondBalance(size), closeBalance(size), own(size);
    for (int k = 0; k < n; ++k) {
        const int from = std::max(0, k - kLevelWindowSteps / 2);
        const int to = std::min(n, k + kLevelWindowSteps / 2 + 1);
        struct {
            double speech = 0, low = 0, formant = 0, slope = 0, all = 0, second = 0, close = 0;
        } sum;
        for (int i = from; i < to; ++i) {
            sum.speech += step(i).speech;
            sum.low += step(i).low;
            sum.formant += step(i).formant;
            sum.slope += step(i).slope;
            sum.all += step(i).all;
            sum.second += step(i).second;
            sum.close += step(i).close;
        }
        const double count = to - from;
        const auto level = static_cast<float>(Db(sum.speech / count));
        const auto all = static_cast<float>(Db(sum.all / count));
        levels[k] = level;
        lowBalance[k] = static_cast<float>(Db(sum.low / count)) - level;
        formantBalance[k] = static_cast<float>(Db(sum.formant / count)) - level;
        tilt[k] = static_cast<float>(Db(sum.slope / count)) - all;
        share[k] = level - all;
        secondBalance[k] = static_cast<float>(Db(sum.second / count)) - level;
        closeBalance[k] = static_cast<float>(Db(sum.close / count)) - level;
        // The step's own level against the window's: sharper in time, where a vowel stops short.
        own[k] = Clamped(Db(step(k).speech) - level, 30);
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
    for (std::vector<float>* balance :
         {&lowBalance, &formantBalance, &tilt, &share, &secondBalance, &closeBalance}) {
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
        // theirs in the first formants' band, front vowels theirs also where second formants
        // lie; bursts and hiss put theirs high; vowels rise fast from a consonant and are the
        // loudest part of a syllable.
        float lowAround = 0, peakAround = 0, formantAround = 0;
        for (int i = k - 2; i <= k + 2; ++i) {
            lowAround += lowBalance[at(i)] / 5;
            peakAround += belowPeak[at(i)] / 5;
            formantAround += formantBalance[at(i)] / 5;
        }
        // How deep the step lies in a valley between louder sound either side (two reaches):
        // the consonant between two vowels, however vowel-like its spectrum.
        const auto valley = [&](int reachSteps) {
            float before = levels[k], after = levels[k];
            for (int i = 1; i <= reachSteps; ++i) {
                before = std::max(before, levels[at(k - i)]);
                after = std::max(after, levels[at(k + i)]);
            }
            return Clamped(std::min(before, after) - levels[k], 20);
        };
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
            secondBalance[k],
            closeBalance[k],
            secondBalance[at(k - 4)],
            secondBalance[at(k + 4)],
            closeBalance[at(k - 4)],
            closeBalance[at(k + 4)],
            own[k],
            own[at(k - 1)],
            own[at(k + 1)],
            valley(3),
            valley(6),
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
    Pair coefficients[kPairs][5], z1[kPairs], z2[kPairs];
    for (int p = 0; p < kPairs; ++p) {
        const double* numbers[5] = {c.b0, c.b1, c.b2, c.a1, c.a2};
        for (int j = 0; j < 5; ++j) {
            coefficients[p][j] = Load(numbers[j] + 2 * p);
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
            carried0 = Filter(in0, coefficients[0], z1[0], z2[0]);
            carried1 = Filter(in1, coefficients[1], z1[1], z2[1]);
            const Pair y2 = Filter(in, coefficients[2], z1[2], z2[2]);
            const Pair y3 = Filter(in, coefficients[3], z1[3], z2[3]);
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
// run shorter than `minTicks` (but for one that reaches the sound's start or end) costs more: a
// short run is kept only where the sound plainly shows it. `shown` are the open steps, for where
// a vowel begins.
std::vector<bool> SteadyRuns(const std::vector<double>& likelihood, int minTicks,
                             const std::vector<bool>& shown) {
    const int ticks = static_cast<int>(likelihood.size());
    std::vector<double> opening(likelihood.size(), 0);
    // Where every run may last one tick, each decision stands as the sound gives it.
    if (minTicks > 1) {
        // Before the sound's start it is as if nothing had been open for long.
        int quietFrom = -kOnsetQuietSteps;
        for (const Run& run : Runs(shown)) {
            if (run.from - quietFrom >= kOnsetQuietSteps) {
                const int tick = run.from / kStepsPerTick;
                for (int t = tick; t <= std::min(tick + 1, ticks - 1); ++t) {
                    opening[static_cast<std::size_t>(t)] = kShownOpeningCost;
                }
            }
            quietFrom = run.to;
        }
    }
    const RunCosts runs{kShortOpenCost, kShortClosedCost,
                        [&](int t) { return opening[static_cast<std::size_t>(t)]; }};
    return LeastCostRuns(ticks, minTicks, runs, [&](int t, bool opened) {
        const double p =
            std::clamp(likelihood[static_cast<std::size_t>(t)], kLeastLikely, 1 - kLeastLikely);
        return -std::log(opened ? p : 1 - p);
    });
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
    draft.open = SteadyRuns(likelihood, settings_.minRunTicks, shown);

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

std::vector<bool> LeastCostRuns(int ticks, int minTicks, const RunCosts& runs,
                                const std::function<double(int, bool)>& cost) {
    const int n = std::max(0, ticks);
    std::vector<bool> open(static_cast<std::size_t>(n));
    if (n == 0) {
        return open;
    }
    const int m = std::clamp(minTicks, 1, kMaxTicks);
    const auto opening = [&](int from) { return runs.opening ? runs.opening(from) : 0.0; };
    const int states = 2 * m;  // open * m + (length - 1)
    constexpr double kNever = 1e300;
    std::vector<double> best(static_cast<std::size_t>(states), kNever), next(best.size());
    std::vector<int> from(static_cast<std::size_t>(n) * states, -1);
    best[m - 1] = cost(0, false);  // the sound starts closed as if it had been for long
    best[m] = cost(0, true) + (m == 1 ? opening(0) : 0);
    for (int t = 1; t < n; ++t) {
        std::fill(next.begin(), next.end(), kNever);
        for (int s = 0; s < states; ++s) {
            if (best[s] >= kNever) {
                continue;
            }
            const int opened = s / m, length = s % m + 1;
            // The run goes on; an opening that now reaches m ticks began at t - m + 1.
            const int on = opened * m + std::min(length + 1, m) - 1;
            const double goesOn =
                best[s] + (opened == 1 && length + 1 == m ? opening(t - m + 1) : 0);
            if (goesOn < next[on]) {
                next[on] = goesOn;
                from[static_cast<std::size_t>(t) * states + on] = s;
            }
            // Or the other begins.
            const int other = (1 - opened) * m;
            const double shortCost = opened == 1 ? runs.shortOpen : runs.shortClosed;
            const double switched =
                best[s] + (length < m ? shortCost : 0) + (opened == 0 && m == 1 ? opening(t) : 0);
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
