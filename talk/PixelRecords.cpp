#include "talk/PixelRecords.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define MUMBLO_PIXEL_SHUFFLES 1
#include <immintrin.h>
#endif

namespace mumblo::talkfile {
namespace {

void PackPortable(const std::int32_t* pixels, std::size_t count, std::uint8_t* records) {
    for (std::size_t i = 0; i < count; ++i, records += 5) {
        const auto colour = static_cast<std::uint32_t>(pixels[i]);
        records[0] = static_cast<std::uint8_t>(colour);
        records[1] = static_cast<std::uint8_t>(colour >> 8);
        records[2] = static_cast<std::uint8_t>(colour >> 16);
        records[3] = static_cast<std::uint8_t>(colour >> 24);
        records[4] = 0;
    }
}

void UnpackPortable(const std::uint8_t* records, std::size_t count, std::int32_t* pixels) {
    for (std::size_t i = 0; i < count; ++i, records += 5) {
        pixels[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(records[0]) |
                                              static_cast<std::uint32_t>(records[1]) << 8 |
                                              static_cast<std::uint32_t>(records[2]) << 16 |
                                              static_cast<std::uint32_t>(records[3]) << 24);
    }
}

#ifdef MUMBLO_PIXEL_SHUFFLES
bool HasByteShuffle() {
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}

// Three pixels per step: 16 bytes (four pixels) are loaded and 16 bytes (three records and the
// first byte of the next, rewritten by the next step) are stored, so a step needs four pixels
// and four records of room; the last few go the portable way.
__attribute__((target("ssse3"))) void PackShuffled(const std::int32_t* pixels, std::size_t count,
                                                   std::uint8_t* records) {
    const __m128i spread = _mm_setr_epi8(0, 1, 2, 3, -1, 4, 5, 6, 7, -1, 8, 9, 10, 11, -1, -1);
    std::size_t i = 0;
    for (; i + 4 <= count; i += 3, records += 15) {
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(records), _mm_shuffle_epi8(four, spread));
    }
    PackPortable(pixels + i, count - i, records);
}

// The mirror: 16 bytes hold three records and a byte of the fourth; the fourth pixel stored is
// rewritten by the next step.
__attribute__((target("ssse3"))) void UnpackShuffled(const std::uint8_t* records, std::size_t count,
                                                     std::int32_t* pixels) {
    const __m128i gather = _mm_setr_epi8(0, 1, 2, 3, 5, 6, 7, 8, 10, 11, 12, 13, -1, -1, -1, -1);
    std::size_t i = 0;
    for (; i + 4 <= count; i += 3, records += 15) {
        const __m128i three = _mm_loadu_si128(reinterpret_cast<const __m128i*>(records));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + i), _mm_shuffle_epi8(three, gather));
    }
    UnpackPortable(records, count - i, pixels + i);
}
#endif

}  // namespace

void PackPixels(const std::int32_t* pixels, std::size_t count, std::uint8_t* records) {
#ifdef MUMBLO_PIXEL_SHUFFLES
    if (HasByteShuffle()) {
        PackShuffled(pixels, count, records);
        return;
    }
#endif
    PackPortable(pixels, count, records);
}

void UnpackPixels(const std::uint8_t* records, std::size_t count, std::int32_t* pixels) {
#ifdef MUMBLO_PIXEL_SHUFFLES
    if (HasByteShuffle()) {
        UnpackShuffled(records, count, pixels);
        return;
    }
#endif
    UnpackPortable(records, count, pixels);
}

}  // namespace mumblo::talkfile
