// build/mumblo-sync-fixture FOLDER: writes the talk that bench/sync_check.py plays.
//
// FOLDER/sync.mbl: a talk of 1200 samples whose sample t shows picture (t - 1) mod 8, the eight
// pictures being the two frames of four sets, each a solid colour of its own.
// FOLDER/sync.mbs: its sound, 44.1 kHz 16-bit mono silence with a one-frame click at every
// 50 ms boundary, 0 to 60 s, and half a second of silence after the last.
// FOLDER/voice.wav: the same sound, for recording.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "core/AppState.h"
#include "talk/TalkFile.h"

namespace {

constexpr int kRate = 44100;
constexpr int kTicks = 1200;
constexpr std::int16_t kClick = 20000;

// Colours as 0x00BBGGRR, far apart in every channel.
constexpr std::uint32_t kColours[8] = {0x000000FF, 0x0000FF00, 0x00FF0000, 0x000080FF,
                                       0x00FF00FF, 0x00FFFF00, 0x00FFFFFF, 0x00808080};

void PutLe(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

std::string ClickWave() {
    const int frames = kTicks * kRate / 20 + kRate / 2;
    std::string data(static_cast<std::size_t>(frames) * 2, '\0');
    for (int t = 0; t <= kTicks; ++t) {
        const std::size_t at = static_cast<std::size_t>(t) * kRate / 20 * 2;
        data[at] = static_cast<char>(kClick & 0xFF);
        data[at + 1] = static_cast<char>(kClick >> 8);
    }
    std::string out = "RIFF";
    PutLe(out, static_cast<std::uint32_t>(36 + data.size()), 4);
    out += "WAVEfmt ";
    PutLe(out, 16, 4);
    PutLe(out, 1, 2);
    PutLe(out, 1, 2);
    PutLe(out, kRate, 4);
    PutLe(out, kRate * 2, 4);
    PutLe(out, 2, 2);
    PutLe(out, 16, 2);
    out += "data";
    PutLe(out, static_cast<std::uint32_t>(data.size()), 4);
    return out + data;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    using namespace mumblo;
    auto state = std::make_unique<AppState>();
    state->SetCount = 4;
    for (int set = 1; set <= kSetCount; ++set) {
        for (int frame = 1; frame <= 2; ++frame) {
            const std::uint32_t colour = kColours[(set - 1) * 2 + frame - 1];
            for (int row = 1; row <= kPictureSide; ++row) {
                for (int column = 1; column <= kPictureSide; ++column) {
                    state->PictureStore(set, frame, row, column) = colour;
                }
            }
        }
    }
    state->TalkTrack.length() = kTicks;
    for (int t = 1; t <= kTicks; ++t) {
        const int picture = (t - 1) % 8;
        state->TalkTrack(TrackRow::Frame, t) = static_cast<std::int16_t>(picture % 2 + 1);
        state->TalkTrack(TrackRow::Set, t) = static_cast<std::int16_t>(picture / 2 + 1);
    }
    if (const Result<> written = WriteTalkFile(*state, folder + "/sync.mbl"); !written.ok()) {
        std::fprintf(stderr, "%s\n", written.error().c_str());
        return 1;
    }
    const std::string wave = ClickWave();
    for (const char* name : {"/sync.mbs", "/voice.wav"}) {
        std::ofstream out(folder + name, std::ios::binary);
        out << wave;
        if (!out) {
            std::fprintf(stderr, "cannot write %s%s\n", folder.c_str(), name);
            return 1;
        }
    }
    return 0;
}
