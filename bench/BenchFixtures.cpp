/*
 * Supplies the benchmarks' fixtures: a process-wide allocation counter fed by replaced C
 * allocation functions, and writers for a test bitmap, a 16-bit mono wave, a float stereo wave and
 * a private scratch folder.
 */
#include "bench/BenchFixtures.h"

#include <QImage>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <vector>

namespace {
// Relaxed ordering is enough, as only the count itself is read, never memory ordered by it.
std::atomic<std::uint64_t> allocations{0};
}

// Counting allocations: the tick benchmarks report how many a tick makes (none is the goal). The C
// allocator's entry points are replaced, so that allocations made by Qt, SDL and the C library
// count as well as those of operator new (which calls malloc).
extern "C" {
// glibc's own allocator entry points, to which the replacements forward.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void __libc_free(void* p);

void* malloc(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
// Each realloc call counts once, whatever it does to the block.
void* realloc(void* p, std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}
// Freeing is forwarded uncounted: the figure is allocations made, not blocks alive.
void free(void* p) {
    __libc_free(p);
}
}

namespace mumblo::bench {

std::uint64_t AllocationCount() {
    return allocations.load(std::memory_order_relaxed);
}

// A 400 x 400 pattern whose red and green shift with the seed; blue, x XOR y, is the same for
// every seed.
void WriteBitmap(const std::string& path, int seed) {
    QImage image(400, 400, QImage::Format_RGB888);
    for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 400; ++x) {
            image.setPixel(x, y, qRgb((x + seed) & 0xFF, (y * 3 + seed) & 0xFF, (x ^ y) & 0xFF));
        }
    }
    image.save(QString::fromStdString(path), "BMP");
}

void WriteWave(const std::string& path, double seconds) {
    const std::uint32_t rate = 8000;
    // The sample count is truncated: 0.5 s gives 4000 samples.
    const auto samples = static_cast<std::uint32_t>(rate * seconds);
    std::vector<std::int16_t> pcm(samples);
    for (std::uint32_t i = 0; i < samples; ++i) {
        // A square wave of 20 samples at +6000 then 20 at -6000, a 200 Hz tone at 8000 samples a
        // second.
        pcm[i] = static_cast<std::int16_t>((i / 20) % 2 ? 6000 : -6000);
    }
    const std::uint32_t dataBytes = samples * 2;
    std::ofstream out(path, std::ios::binary);
    auto put32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto put16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    // The RIFF size counts everything after its first 8 bytes: 36 header bytes plus the data, so 1
    // s gives 36 + 16000.
    put32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    put32(16);
    // Format 1 is integer PCM, then one channel; byte rate rate x 2 and block size 2 fit 16-bit
    // mono.
    put16(1);
    put16(1);
    put32(rate);
    put32(rate * 2);
    put16(2);
    put16(16);
    out.write("data", 4);
    put32(dataBytes);
    out.write(reinterpret_cast<const char*>(pcm.data()), dataBytes);
}

void WriteFloatStereoWave(const std::string& path, double seconds, int rate) {
    const auto frames = static_cast<std::uint32_t>(rate * seconds);
    const std::uint32_t dataBytes = frames * 8;
    std::ofstream out(path, std::ios::binary);
    auto put32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto put16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    put32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    put32(16);
    put16(3);  // floating point
    put16(2);
    put32(static_cast<std::uint32_t>(rate));
    put32(static_cast<std::uint32_t>(rate) * 8);
    put16(8);
    put16(32);
    out.write("data", 4);
    put32(dataBytes);
    // One second of frames with both channels equal, built once and written repeatedly; the sign
    // flips every 60 frames.
    std::vector<float> second(static_cast<std::size_t>(rate) * 2);
    for (std::size_t i = 0; i < second.size(); ++i) {
        second[i] = (i / 2 / 60) % 2 ? 0.25f : -0.25f;
    }
    // The last pass writes only the frames left: 2.5 s at 48000 writes 48000, 48000, then 24000.
    for (std::uint32_t done = 0; done < frames; done += static_cast<std::uint32_t>(rate)) {
        const std::uint32_t n =
            std::min<std::uint32_t>(static_cast<std::uint32_t>(rate), frames - done);
        out.write(reinterpret_cast<const char*>(second.data()),
                  static_cast<std::streamsize>(n) * 8);
    }
}

std::string MakeScratchFolder() {
    // mkdtemp replaces the trailing XXXXXX in place and creates the folder with owner-only access.
    std::string pattern = (std::filesystem::temp_directory_path() / "mumblo-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        // Without a scratch folder the process exits at once with status 1, after printing the
        // reason.
        std::exit(1);
    }
    return pattern;
}

}  // namespace mumblo::bench
