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
// (see bench/DraftFit.cpp); each hidden unit
// weighs the cues (the first weight multiplies the constant 1), the output weighs its bias
// and the hidden units.
constexpr double kHiddenWeights[kHiddenUnits][kCueCount] = {
    {1.1285,    -0.10451,  -0.024958,  0.06586,   -0.20203, -0.18991,  -0.054699, -0.14588,
     0.0019452, -0.073826, -0.059348,  0.023734,  0.044799, -0.024341, -0.1094,   -0.081347,
     -0.027423, -0.05706,  -0.053182,  0.16456,   0.11757,  0.010663,  -0.098431, -0.17477,
     0.0014724, 0.62662,   -0.0080995, -0.036177, -0.10709, 0.34494,   0.0019189, 0.014013,
     -0.032555, -0.092802, 0.062774,   -0.077858, 0.019851, -0.29259,  -0.046628, -0.022124,
     -0.074123, 0.019487,  0.12135},
    {0.91986,   -0.023298, -0.23584,  -0.078274, 0.042439,  0.35374,    -0.19415, 0.055424,
     -0.05258,  0.020048,  -0.025157, -0.042576, 0.047524,  -0.0063441, 0.011339, -0.022408,
     -0.040974, -0.074739, 0.0051061, 0.22359,   -0.024931, -0.0024506, 0.54675,  -0.36389,
     -0.13963,  -1.1704,   0.015105,  0.011413,  0.10145,   0.064531,   0.087812, -0.040077,
     -0.045822, 0.3568,    0.012981,  -0.086917, 0.047659,  -0.12627,   0.041737, 0.072859,
     0.039999,  -0.107,    -0.026893},
    {-0.25668,  -0.033527, 0.0029732, 0.024503,  0.07037,   0.053605,  -0.060855, -0.048478,
     0.039016,  -0.047709, -0.2188,   0.0097941, -0.011974, -0.038949, 0.010856,  -0.047906,
     -0.078644, 0.16076,   0.21656,   -0.34078,  -0.015645, 0.0092161, 0.25656,   0.088276,
     0.95589,   -0.5532,   -0.02442,  0.0030294, 0.062191,  0.1438,    0.02035,   -0.25965,
     -0.20444,  -0.088048, 0.020365,  -0.32115,  -0.091502, -0.15101,  -0.050457, -0.0069275,
     -0.091533, 0.19569,   -0.18856},
    {3.3306,     -0.034232, 0.12749,  -0.1396,   -0.017205,  0.043551,  0.003014,  0.12652,
     -0.0076156, 0.041633,  0.093937, -0.062352, 0.13155,    0.038753,  -0.026676, 0.011247,
     0.01664,    -0.12683,  0.028081, 0.36571,   0.00089106, -0.014069, 0.12504,   -0.13481,
     -0.39921,   -0.031208, 0.022979, -0.016097, -0.12406,   0.038307,  0.032928,  0.0098644,
     0.029379,   0.16896,   0.11964,  -0.01924,  0.11681,    -0.036369, 0.066758,  0.022302,
     0.12061,    -0.056973, 0.12031},
    {-1.878,   -0.011719, -0.20411,   0.036047,  0.41862,   -0.20431,  -0.021007, 0.025168,
     0.057369, -0.014634, -0.067732,  0.13344,   -0.10965,  0.015525,  0.048832,  -0.043915,
     0.12498,  0.088569,  -0.42994,   0.026567,  0.21407,   -0.002148, -0.41253,  -0.45197,
     -0.55389, 0.43411,   -0.0026947, -0.029417, -0.082529, -0.014417, -0.19065,  0.035548,
     0.047374, -0.27248,  -0.1631,    0.11581,   -0.21451,  -0.028339, 0.080959,  0.024734,
     0.074079, -0.17982,  -0.0066143},
    {0.29035,    -0.035336, 0.011089,  -0.030104, -0.038729, -0.031179,   0.12192,   0.060561,
     -0.11385,   0.062034,  0.020079,  -0.039868, -0.044747, 0.01554,     -0.054131, 0.061802,
     -0.0022648, 0.011788,  -0.14077,  -0.10095,  -0.011964, 0.0016796,   -0.34448,  -0.48464,
     -0.21936,   0.14694,   -0.050554, 0.0345,    -0.18941,  -0.0631,     -0.15098,  0.0226,
     0.049151,   0.43873,   0.040426,  0.10504,   0.096867,  -0.00065219, -0.097061, 0.030344,
     -0.10136,   -0.028779, -0.049763},
    {1.6201,    -0.014606, 0.075132,  0.0054725,  0.026748,  0.018487,  -0.091612, -0.014893,
     0.064408,  -0.1197,   0.015983,  0.17345,    0.11278,   0.010089,  0.096624,  -0.085209,
     0.033107,  0.13404,   -0.090689, 0.16118,    -0.011076, 0.0010097, 0.027731,  -0.59356,
     1.5266,    -0.62303,  0.0064634, -0.0080559, -0.15518,  0.017495,  0.14216,   -0.13444,
     -0.011387, 0.3333,    -0.16175,  0.0096653,  0.2034,    -0.072899, 0.1142,    0.080681,
     0.01602,   0.07337,   -0.056605},
    {0.077761,  -0.041422, -0.16888,  -0.13821,  0.11775,    -0.15975,  0.0056803, -0.12578,
     0.021508,  -0.084296, -0.025993, -0.017351, 0.064555,   0.07151,   -0.14896,  -0.027749,
     -0.13676,  0.064686,  -0.022257, -0.3712,   -0.0013923, -0.022965, -0.25345,  0.053366,
     -0.24692,  0.062625,  -0.03059,  -0.028402, -0.12557,   0.15445,   0.017623,  -0.001842,
     -0.25089,  0.13139,   0.06611,   0.023127,  0.087521,   -0.25863,  -0.010391, 0.046276,
     0.0054206, 0.08836,   0.15322},
    {2.3166,    -0.030574,  0.08331,   0.021289,  -0.14191,  0.1966,    -0.092861, -0.034316,
     0.029117,  -0.022785,  -0.076661, 0.14888,   -0.021784, -0.038644, -0.028237, 0.047626,
     0.040429,  -0.14244,   -0.075108, 0.29028,   0.093684,  0.01852,   -0.015943, -0.042355,
     -0.33936,  -0.0012697, 0.029893,  -0.029508, 0.12405,   -0.10881,  -0.052712, 0.10468,
     0.1274,    0.096916,   -0.14322,  0.11098,   -0.070852, 0.19495,   -0.037975, -0.063044,
     -0.017286, 0.070319,   -0.019947},
    {0.058433,  -0.02594,  -0.049649, 0.02391,  0.025988,  -0.49668,   -0.15977,  -0.12979,
     0.052997,  -0.080036, -0.066902, 0.066188, 0.055309,  0.024341,   -0.096621, 0.012235,
     0.046613,  0.077631,  -0.52333,  -0.34784, -0.063919, -0.0035343, -0.21695,  -0.24538,
     0.89481,   -0.075,    -0.014123, 0.022468, 0.032775,  0.10051,    0.18998,   -0.019811,
     -0.21021,  0.07269,   0.031362,  -0.03528, -0.10172,  -0.036283,  -0.053231, 0.010556,
     -0.018664, -0.011828, -0.041797},
    {1.7455,      -0.058369,   0.052002, 0.010063,   0.10649,   0.29473,   -0.2393,   -0.14902,
     0.12143,     -6.0504e-05, -0.10145, 0.071203,   0.062167,  -0.028084, 0.032041,  0.030664,
     -0.09055,    -0.02554,    -0.12489, 0.11518,    0.016393,  0.012232,  0.40133,   0.039219,
     -0.77955,    -0.090765,   0.058895, 0.0042647,  -0.028565, -0.21343,  0.076881,  -0.065056,
     -0.096214,   -0.24368,    0.027941, -0.0020018, 0.081454,  0.062555,  -0.021168, 0.10048,
     -0.00022936, 0.019918,    0.10544},
    {1.8778,    -0.019654, 0.016688,  0.049341, 0.10669,   0.3079,     -0.052692, 0.091374,
     0.024163,  0.15788,   -0.10754,  0.15386,  -0.036263, -0.081393,  -0.028081, 0.081547,
     -0.088785, 0.059338,  0.059994,  0.044283, 0.014206,  0.013278,   0.019768,  0.40556,
     -0.98937,  -0.17342,  -0.042201, 0.023228, -0.29796,  -0.0061395, -0.06005,  0.32126,
     -0.19227,  -0.13072,  -0.056984, 0.16534,  0.093838,  0.18329,    0.2844,    0.0093372,
     -0.028424, -0.15615,  -0.031643},
    {-0.23541,  -0.035502,  -0.068144, 0.08811,    -0.22715,  0.0023346, 0.037027,  -0.099478,
     -0.098217, -0.0074159, -0.073836, -0.024852,  0.14448,   -0.016528, 0.020833,  -0.0088235,
     0.053127,  -0.051163,  -0.037516, 0.020168,   0.069499,  0.01327,   0.31939,   -0.13235,
     0.19708,   0.031978,   0.023142,  -0.0063604, -0.096164, 0.14419,   -0.093638, 0.1554,
     0.052207,  0.061668,   0.092406,  0.038809,   0.16968,   -0.075243, -0.056952, 0.019174,
     -0.035297, -0.033732,  0.025615},
    {2.375,     -0.032081, 0.14986,   0.08171,   0.24631, 0.13886,     -0.087851, -0.042036,
     0.009936,  -0.024391, -0.041232, 0.13939,   0.14269, -0.023371,   -0.064284, -0.036417,
     -0.032438, 0.096117,  0.31991,   -0.60741,  0.12009, -0.00097744, 0.17902,   -0.0010562,
     0.12409,   0.41304,   0.013304,  -0.037548, 0.50784, -0.059844,   0.22411,   -0.01578,
     -0.044017, 0.19369,   0.047924,  0.024948,  0.10094, 0.052142,    0.19438,   -0.059085,
     0.0026042, 0.18602,   -0.12106},
    {-1.3977,    0.018849,  -0.015936, -0.034849,  0.18173,   -0.22731,  0.016273,  0.033813,
     -0.0084804, 0.069493,  0.078263,  0.051162,   -0.057594, -0.061695, -0.024939, 0.0087609,
     -0.064442,  0.055749,  -0.27279,  0.4888,     -0.058355, 0.013862,  0.3549,    0.5275,
     -0.68316,   -0.67022,  0.0049609, 0.0098063,  0.2289,    0.090298,  -0.011227, -0.0016067,
     -0.08389,   -0.30472,  -0.14357,  -0.0089153, -0.1185,   -0.0612,   0.067259,  0.018344,
     0.031191,   0.0093862, -0.14747},
    {-2.0294,   0.052267,  0.032086,   0.1256,    0.36884,   -0.2665,   0.11226,   0.074873,
     -0.039065, -0.12503,  0.15497,    -0.18124,  -0.15396,  0.076984,  0.081725,  0.1041,
     0.061054,  0.089324,  -0.15678,   0.26093,   -0.097917, -0.023944, -0.089218, 0.054375,
     0.70881,   -0.51537,  -0.0099017, -0.010984, -0.21063,  -0.15502,  0.090145,  -0.20519,
     -0.084054, -0.20734,  -0.0065448, -0.034257, 0.081507,  0.030299,  0.011728,  -0.010358,
     0.066145,  -0.085963, -0.058105},
};
constexpr double kOutputWeights[kHiddenUnits + 1] = {
    -0.61879, -1.5414, -1.558, 1.4912, 2.1287, 1.5366, 1.403,  -1.5155, 1.4948,
    2.0162,   1.7358,  1.6377, 1.0873, 1.9763, 1.4417, 1.9322, 1.6228};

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
