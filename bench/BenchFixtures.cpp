#include "bench/BenchFixtures.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <vector>

#include "tests/support/FileBytes.h"

namespace {
std::atomic<std::uint64_t> allocations{0};
}

// Counting allocations: the tick benchmarks report how many a tick makes (none is the goal).
void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace mumblo::bench {

std::uint64_t AllocationCount() {
    return allocations.load(std::memory_order_relaxed);
}

void WriteBitmap(const std::string& path, int seed) {
    const std::string bytes =
        test::Bitmap24(kPictureSide, kPictureSide, [seed](int x, int y) -> std::uint32_t {
            const auto red = static_cast<std::uint32_t>((x + seed) & 0xFF);
            const auto green = static_cast<std::uint32_t>((y * 3 + seed) & 0xFF);
            const auto blue = static_cast<std::uint32_t>((x ^ y) & 0xFF);
            return red << 16 | green << 8 | blue;
        });
    std::ofstream(path, std::ios::binary) << bytes;
}

void WriteWave(const std::string& path, double seconds) {
    const auto samples = static_cast<std::uint32_t>(8000 * seconds);
    std::string pcm;
    for (std::uint32_t i = 0; i < samples; ++i) {
        test::PutLe(pcm, static_cast<std::uint16_t>((i / 20) % 2 ? 6000 : -6000), 2);
    }
    std::ofstream(path, std::ios::binary) << test::WaveFile(8000, 1, 16, pcm);
}

std::string MakeScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "mumblo-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    return pattern;
}

}  // namespace mumblo::bench
