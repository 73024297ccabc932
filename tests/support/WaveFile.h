#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace mumblo::test {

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

}  // namespace mumblo::test
