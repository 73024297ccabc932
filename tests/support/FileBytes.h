#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mumblo::test {

// The bytes of small files built for tests and benchmarks, in memory.

inline void PutLe(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

// A PCM wave file: RIFF header, fmt chunk, data chunk holding `data`.
inline std::string WaveFile(int rate, int channels, int bits, const std::string& data) {
    std::string out = "RIFF";
    PutLe(out, static_cast<std::uint32_t>(36 + data.size()), 4);
    out += "WAVEfmt ";
    PutLe(out, 16, 4);
    PutLe(out, 1, 2);  // PCM
    PutLe(out, static_cast<std::uint32_t>(channels), 2);
    PutLe(out, static_cast<std::uint32_t>(rate), 4);
    PutLe(out, static_cast<std::uint32_t>(rate * channels * bits / 8), 4);
    PutLe(out, static_cast<std::uint32_t>(channels * bits / 8), 2);
    PutLe(out, static_cast<std::uint32_t>(bits), 2);
    out += "data";
    PutLe(out, static_cast<std::uint32_t>(data.size()), 4);
    return out + data;
}

// `seconds` of silence, 8 kHz mono 8-bit: small files whose length is easy to tell.
inline std::string SilentWave(double seconds) {
    return WaveFile(8000, 1, 8, std::string(static_cast<std::size_t>(8000 * seconds), '\x80'));
}

// A bitmap file with a 40-byte info header. `palette` and `masks` are 0x00RRGGBB values and
// colour masks, written in that order before `pixels` (bottom row first unless height < 0).
inline std::string BitmapFile(int width, int height, int bits, int compression,
                              const std::vector<std::uint32_t>& palette, const std::string& pixels,
                              const std::vector<std::uint32_t>& masks = {}) {
    const auto offset = static_cast<std::uint32_t>(14 + 40 + 4 * (masks.size() + palette.size()));
    std::string out = "BM";
    PutLe(out, offset + static_cast<std::uint32_t>(pixels.size()), 4);
    PutLe(out, 0, 4);
    PutLe(out, offset, 4);
    PutLe(out, 40, 4);
    PutLe(out, static_cast<std::uint32_t>(width), 4);
    PutLe(out, static_cast<std::uint32_t>(height), 4);
    PutLe(out, 1, 2);
    PutLe(out, static_cast<std::uint32_t>(bits), 2);
    PutLe(out, static_cast<std::uint32_t>(compression), 4);
    PutLe(out, static_cast<std::uint32_t>(pixels.size()), 4);
    PutLe(out, 2835, 4);
    PutLe(out, 2835, 4);
    PutLe(out, static_cast<std::uint32_t>(palette.size()), 4);
    PutLe(out, 0, 4);
    for (std::uint32_t mask : masks) {
        PutLe(out, mask, 4);
    }
    for (std::uint32_t colour : palette) {
        PutLe(out, colour & 0x00FFFFFFu, 4);  // blue, green, red, 0
    }
    return out + pixels;
}

// An uncompressed 24-bit bitmap whose pixel (x, y), counted from the top-left, has the colour
// `colour(x, y)` as 0x00RRGGBB (the alpha byte of a QRgb is ignored).
inline std::string Bitmap24(int width, int height,
                            const std::function<std::uint32_t(int, int)>& colour) {
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
    std::string pixels;
    pixels.reserve(stride * static_cast<std::size_t>(height));
    for (int y = height - 1; y >= 0; --y) {
        const std::size_t start = pixels.size();
        for (int x = 0; x < width; ++x) {
            const std::uint32_t c = colour(x, y);
            PutLe(pixels, c & 0x00FFFFFFu, 3);  // blue, green, red
        }
        pixels.resize(start + stride, '\0');
    }
    return BitmapFile(width, height, 24, 0, {}, pixels);
}

}  // namespace mumblo::test
