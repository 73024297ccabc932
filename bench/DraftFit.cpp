/*
 * Generates labelled synthetic speech and fits the weights of a small open-vowel decision to it.
 * MadeSounds builds eight-second sounds from syllables of harmonic voices, murmurs and noise
 * bursts, and marks which level steps fall inside a vowel. FitOpenDecision runs each sound through
 * draft::MouthDrafter and collects the per-step feature rows. It trains a one-hidden-layer network
 * on those rows with Adam, then prints its accuracy and its weights as C++ array definitions.
 * Every random choice comes from a seeded generator, and two small helpers set the minimum run
 * length and print it as a command-line flag.
 */
#include "bench/DraftFit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <random>

namespace mumblo::bench {

namespace {

// The derivative of draft::HiddenActivation.
double Slope(double a) {
    // Returns 0 outside (-3, 3). Inside, it returns the quotient-rule derivative of a(27 + a²)/(27
    // + 9a²), which is 1 at a = 0 and falls to 0 at ±3, where that curve reaches ±1 (3·36/108), so
    // the slope stays continuous at the cut.
    if (a <= -3 || a >= 3) {
        return 0;
    }
    const double x2 = a * a;
    const double denominator = 27 + 9 * x2;
    return ((27 + 3 * x2) * denominator - a * (27 + x2) * 18 * a) / (denominator * denominator);
}

// A voice at `pitchHz` (harmonics falling by 6 dB an octave) shaped by resonances at `formants`
// (Hz, 100 Hz wide) over a floor of `floor`, at `seconds`.
double Voice(double seconds, double pitchHz, const std::vector<double>& formants, double floor) {
    double value = 0;
    // Only harmonics below 4000 Hz are summed, so a 100 Hz pitch gives h = 1 to 39. Each
    // harmonic's gain is the floor plus one bell per formant, worth 1 at the formant and 0.5 at
    // 100 Hz away.
    for (int h = 1; h * pitchHz < 4000; ++h) {
        const double hz = h * pitchHz;
        double gain = floor;
        for (const double f : formants) {
            gain += 1 / (1 + ((hz - f) / 100) * ((hz - f) / 100));
        }
        // Amplitude falls as 1/h, and each harmonic's phase is offset by h radians so they do not
        // all start at zero phase together.
        value += gain / h * std::sin(2 * std::numbers::pi * hz * seconds + h);
    }
    return value / 2;
}

}  // namespace

std::vector<FitSound> MadeSounds(int rate, int count, unsigned seed) {
    enum class Made { Vowel, Murmur, Burst };
    // First and second formants of open, middle and close vowels.
    const std::vector<std::vector<double>> vowels = {{700, 1200, 2500}, {500, 1900, 2500},
                                                     {300, 2300, 3000}, {500, 900, 2400},
                                                     {320, 800, 2300},  {600, 1700, 2500}};
    // One generator drives every random choice in the order the choices are made. Bursts draw from
    // it once per sample, so every choice after a burst also depends on `rate`.
    std::mt19937 random(seed);
    const auto uniform = [&random](double from, double to) {
        return std::uniform_real_distribution<double>(from, to)(random);
    };
    std::vector<FitSound> sounds;
    for (int s = 0; s < count; ++s) {
        constexpr int kSoundMs = 8000;
        FitSound sound;
        sound.rate = rate;
        // Holds 8000 ms of samples and one label per level step plus one, so the rounded step
        // indices below stay in range.
        sound.samples.assign(static_cast<std::size_t>(kSoundMs) * rate / 1000, 0);
        sound.stepLabels.assign(kSoundMs / draft::kLevelStepMs + 1, false);
        const double pitch = uniform(90, 230);
        // Every third sound (s = 0, 3, 6, ...) is left clean, and the others get Gaussian noise
        // with a deviation of 0.002 to 0.03.
        const double noise = s % 3 == 0 ? 0 : uniform(0.002, 0.03);
        // Noise has its own generator seeded per sound, so adding it does not shift the syllable
        // draws of later sounds.
        std::mt19937 noiseRandom(seed + static_cast<unsigned>(s));
        // normal_distribution needs a positive deviation, and the 1 used for clean sounds is never
        // drawn from.
        std::normal_distribution<double> white(0, noise > 0 ? noise : 1);
        int ms = static_cast<int>(uniform(200, 600));
        // A syllable starts only while at least 600 ms remain, so its labelled vowel ends before
        // 7920 ms. A trailing murmur can run past 8000 ms, and fill clips it.
        while (ms < kSoundMs - 600) {
            // A syllable: perhaps a murmur or a burst, a vowel, perhaps a murmur, then a gap or a
            // pause.
            const double loudness = uniform(0.1, 0.6);
            const auto fill = [&](int fromMs, int toMs, Made kind, double amplitude,
                                  const std::vector<double>& formants) {
                // Millisecond bounds become sample indices through a 64-bit product, so ms × rate
                // cannot overflow int. Only the end is clipped to the buffer.
                const auto from = static_cast<std::size_t>(std::int64_t{fromMs} * rate / 1000);
                const auto to =
                    std::min(sound.samples.size(),
                             static_cast<std::size_t>(std::int64_t{toMs} * rate / 1000));
                for (std::size_t i = from; i < to; ++i) {
                    const double t = static_cast<double>(i) / rate;
                    const double sinceMs = (static_cast<double>(i - from)) * 1000 / rate;
                    double v = 0;
                    if (kind == Made::Vowel) {
                        v = Voice(t, pitch, formants, 0.1);
                    } else if (kind == Made::Murmur) {
                        v = Voice(t, pitch, {250}, 0.01);
                    } else {
                        // A burst is uniform noise that decays by a factor of e every 5 ms, so
                        // about 2% is left at its 20 ms end.
                        v = uniform(-1, 1) * std::exp(-sinceMs / 5);
                    }
                    // Adds rather than assigns, so overlapping parts and the later noise sum
                    // together.
                    sound.samples[i] += static_cast<float>(amplitude * v);
                }
            };
            // Truncating uniform(0, 3) picks no onset, a murmur or a burst with equal odds.
            const int onset = static_cast<int>(uniform(0, 3));
            if (onset == 1) {
                const int length = static_cast<int>(uniform(40, 120));
                fill(ms, ms + length, Made::Murmur, loudness * uniform(0.2, 0.5), {});
                ms += length;
            } else if (onset == 2) {
                fill(ms, ms + 20, Made::Burst, loudness * uniform(0.3, 1), {});
                // The burst lasts 20 ms, but the vowel starts 20 to 50 ms after it, leaving a gap
                // of up to 30 ms.
                ms += static_cast<int>(uniform(20, 50));
            }
            const int length = static_cast<int>(uniform(60, 400));
            // uniform(0, 5.999) truncates to an index from 0 to 5 over the six vowels.
            fill(ms, ms + length, Made::Vowel, loudness,
                 vowels[static_cast<std::size_t>(uniform(0, 5.999))]);
            // Labels the steps whose rounded start falls inside the vowel. With 10 ms steps, a
            // vowel from 1234 to 1534 ms marks steps 123 to 152. Murmurs and bursts stay
            // unlabelled.
            for (int step = (ms + draft::kLevelStepMs / 2) / draft::kLevelStepMs;
                 step < (ms + length + draft::kLevelStepMs / 2) / draft::kLevelStepMs; ++step) {
                sound.stepLabels[static_cast<std::size_t>(step)] = true;
            }
            ms += length;
            if (uniform(0, 1) < 0.5) {
                const int murmur = static_cast<int>(uniform(40, 120));
                fill(ms, ms + murmur, Made::Murmur, loudness * uniform(0.2, 0.5), {});
                ms += murmur;
            }
            // Next comes a 300 to 800 ms pause with 30% odds, or otherwise a 0 to 80 ms gap.
            ms += static_cast<int>(uniform(0, 1) < 0.3 ? uniform(300, 800) : uniform(0, 80));
        }
        if (noise > 0) {
            for (float& v : sound.samples) {
                v += static_cast<float>(white(noiseRandom));
            }
        }
        sounds.push_back(std::move(sound));
    }
    return sounds;
}

void FitOpenDecision(const std::vector<FitSound>& sounds) {
    std::vector<std::vector<float>> rows;
    std::vector<char> labels;
    std::vector<char> nearChange;
    long outside = 0, outsideVowels = 0;
    for (const FitSound& sound : sounds) {
        // Each sound gets a fresh drafter at its own rate and is fed all its samples at once. An
        // empty feature row marks a step outside speech, which is counted apart along with whether
        // it was a vowel step.
        draft::MouthDrafter drafter(sound.rate);
        drafter.push(sound.samples);
        std::vector<std::vector<float>> features = drafter.stepFeatures();
        for (std::size_t k = 0; k < features.size() && k < sound.stepLabels.size(); ++k) {
            if (features[k].empty()) {
                ++outside;
                outsideVowels += sound.stepLabels[k];
                continue;
            }
            rows.push_back(std::move(features[k]));
            labels.push_back(sound.stepLabels[k] ? 1 : 0);
            // Whether the label changes within 20 ms: where the labels themselves are least sure.
            bool change = false;
            // Checks the adjacent label pairs from k - 2 to k + 2, clipped at both ends of the
            // sound. A flip anywhere in that window marks the row.
            for (std::size_t i = k >= 2 ? k - 2 : 0;
                 i + 1 < std::min(k + 3, sound.stepLabels.size()); ++i) {
                change = change || sound.stepLabels[i] != sound.stepLabels[i + 1];
            }
            nearChange.push_back(change);
        }
    }
    if (rows.empty()) {
        std::printf("no speech to fit on\n");
        return;
    }
    // The cue count comes from the first row, and every row is read at that width.
    const std::size_t n = rows.front().size();
    // Each cue scaled to mean 0 and deviation 1 for the fitting; the scaling is folded into the
    // printed weights.
    std::vector<double> mean(n, 0), deviation(n, 1);
    // Cue 0 keeps mean 0 and deviation 1 because it is treated as the constant cue, and folding
    // the scaling away below relies on that. The 1e-9 floor keeps a cue that never varies from
    // causing a division by zero.
    for (std::size_t i = 1; i < n; ++i) {
        double sum = 0, squares = 0;
        for (const auto& row : rows) {
            sum += row[i];
            squares += static_cast<double>(row[i]) * row[i];
        }
        mean[i] = sum / static_cast<double>(rows.size());
        deviation[i] = std::sqrt(
            std::max(1e-9, squares / static_cast<double>(rows.size()) - mean[i] * mean[i]));
    }
    std::vector<float> x(rows.size() * n);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t i = 0; i < n; ++i) {
            x[r * n + i] = static_cast<float>((rows[r][i] - mean[i]) / deviation[i]);
        }
    }

    // One hidden layer of units squashed as the draft squashes them and a logistic output, fitted
    // by Adam on mini-batches in a fixed order from fixed starting weights: the same sounds always
    // give the same weights.
    constexpr std::size_t kHidden = draft::kHiddenUnits;
    std::mt19937 random(20261214);
    std::normal_distribution<double> start(0.0, 0.3);
    // Layout is hidden weights row by row (unit j starts at j·n), then one output weight per
    // hidden unit, then the output bias last, which starts at 0.
    std::vector<double> params(kHidden * n + kHidden + 1);
    for (std::size_t i = 0; i < kHidden * n; ++i) {
        // Scaling by 1/sqrt(n) gives a unit's starting sum about the same spread whatever the cue
        // count.
        params[i] = start(random) / std::sqrt(static_cast<double>(n));
    }
    for (std::size_t j = 0; j < kHidden; ++j) {
        params[kHidden * n + j] = start(random);
    }
    const std::size_t outBias = params.size() - 1;
    std::vector<double> m1(params.size(), 0), m2(params.size(), 0), grad(params.size());
    std::vector<std::size_t> order(rows.size());
    for (std::size_t r = 0; r < order.size(); ++r) {
        order[r] = r;
    }
    constexpr int kEpochs = 40;
    constexpr std::size_t kBatch = 512;
    constexpr double kRate = 0.003, kBeta1 = 0.9, kBeta2 = 0.999, kDecay = 1e-4;
    long updates = 0;
    std::vector<double> hidden(kHidden), activations(kHidden);
    // forward leaves each unit's sum and squashed value in activations and hidden, which the
    // gradient step reads. It must therefore run on a row just before that row's gradient is
    // taken.
    const auto forward = [&](std::size_t r) {
        double z = params[outBias];
        for (std::size_t j = 0; j < kHidden; ++j) {
            double a = 0;
            for (std::size_t i = 0; i < n; ++i) {
                a += params[j * n + i] * x[r * n + i];
            }
            activations[j] = a;
            hidden[j] = draft::HiddenActivation(a);
            z += params[kHidden * n + j] * hidden[j];
        }
        return 1 / (1 + std::exp(-z));
    };
    for (int epoch = 0; epoch < kEpochs; ++epoch) {
        std::shuffle(order.begin(), order.end(), random);
        double loss = 0;
        for (std::size_t from = 0; from < order.size(); from += kBatch) {
            std::fill(grad.begin(), grad.end(), 0);
            const std::size_t to = std::min(order.size(), from + kBatch);
            for (std::size_t b = from; b < to; ++b) {
                const std::size_t r = order[b];
                const double p = forward(r);
                // Cross-entropy, with p clamped at 1e-12 so a confident wrong answer gives a large
                // but finite loss.
                loss -= std::log(labels[r] ? std::max(p, 1e-12) : std::max(1 - p, 1e-12));
                // p − label is the loss's derivative with respect to the output sum z. It flows
                // back through each output weight and the squashing slope to the hidden weights.
                const double dz = p - labels[r];
                grad[outBias] += dz;
                for (std::size_t j = 0; j < kHidden; ++j) {
                    grad[kHidden * n + j] += dz * hidden[j];
                    const double da = dz * params[kHidden * n + j] * Slope(activations[j]);
                    for (std::size_t i = 0; i < n; ++i) {
                        grad[j * n + i] += da * x[r * n + i];
                    }
                }
            }
            ++updates;
            // The last batch can be short, so gradients are averaged over its true size.
            const double count = static_cast<double>(to - from);
            for (std::size_t i = 0; i < params.size(); ++i) {
                // Weight decay is added to every parameter's averaged gradient, the output bias
                // included. Adam's moments are then bias-corrected by the update count, so after
                // the first update h1 equals g exactly.
                const double g = grad[i] / count + kDecay * params[i];
                m1[i] = kBeta1 * m1[i] + (1 - kBeta1) * g;
                m2[i] = kBeta2 * m2[i] + (1 - kBeta2) * g * g;
                const double h1 = m1[i] / (1 - std::pow(kBeta1, static_cast<double>(updates)));
                const double h2 = m2[i] / (1 - std::pow(kBeta2, static_cast<double>(updates)));
                params[i] -= kRate * h1 / (std::sqrt(h2) + 1e-8);
            }
        }
        // The loss is summed over the epoch while the weights change. It goes to stderr, so stdout
        // holds only the report and the weights.
        std::fprintf(stderr, "epoch %d: loss %.4f\n", epoch + 1,
                     loss / static_cast<double>(order.size()));
    }

    // Scores on the same rows the network was fitted on, with 0.5 as the open threshold. Steps
    // near a label change are scored apart from the rest.
    long right = 0, vowels = 0, nearRight = 0, nearAll = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const bool open = forward(r) >= 0.5;
        right += open == (labels[r] == 1);
        vowels += labels[r];
        nearAll += nearChange[r];
        nearRight += nearChange[r] && open == (labels[r] == 1);
    }
    std::printf("%zu speech steps (%ld vowel), %ld steps outside speech (%ld vowel)\n", rows.size(),
                vowels, outside, outsideVowels);
    // max(1, ...) keeps both rates defined when no row, or every row, is near a change.
    std::printf(
        "steps decided right: %.3f; within 20 ms of a change of label %.3f, elsewhere "
        "%.3f\n",
        static_cast<double>(right) / static_cast<double>(rows.size()),
        static_cast<double>(nearRight) / static_cast<double>(std::max(1L, nearAll)),
        static_cast<double>(right - nearRight) /
            static_cast<double>(std::max<std::size_t>(1, rows.size() - nearAll)));
    // The scaling folded in: w * (c - mean) / deviation = (w / deviation) * c - w * mean /
    // deviation, the second part going to the constant cue's weight.
    std::printf("constexpr double kHiddenWeights[kHiddenUnits][kCueCount] = {\n");
    // For example, a weight of 2 on a cue with mean 3 and deviation 0.5 prints as 4 and takes 12
    // off the constant cue's weight.
    for (std::size_t j = 0; j < kHidden; ++j) {
        double constant = 0;
        for (std::size_t i = 1; i < n; ++i) {
            constant -= params[j * n + i] * mean[i] / deviation[i];
        }
        std::printf("    {%.5g,", params[j * n] + constant);
        for (std::size_t i = 1; i < n; ++i) {
            std::printf(" %.5g%s", params[j * n + i] / deviation[i], i + 1 < n ? "," : "");
        }
        std::printf("},\n");
    }
    // Output weights print bias first, then one weight per hidden unit, which is the reverse of
    // their order in params.
    std::printf("};\nconstexpr double kOutputWeights[kHiddenUnits + 1] = {%.5g,", params[outBias]);
    for (std::size_t j = 0; j < kHidden; ++j) {
        std::printf(" %.5g%s", params[kHidden * n + j], j + 1 < kHidden ? "," : "");
    }
    std::printf("};\n");
}

// Sets the minimum run length in ticks with no check on its range.
void SetMinRunTicks(draft::DraftSettings& settings, int ticks) {
    settings.minRunTicks = ticks;
}

// Gives the setting as a command-line flag with a leading space, so it can be appended to an
// existing command.
std::string MinRunTicksText(const draft::DraftSettings& settings) {
    return " --min-run-ticks " + std::to_string(settings.minRunTicks);
}

}  // namespace mumblo::bench
