#pragma once

#include <string>

#include "export/Ffmpeg.h"

namespace mumblo {

// A wave sound opened for decoding: its container, the decoder of its first audio stream, and that
// stream's index.
struct SoundInput {
    ffmpeg::InputPtr format;
    ffmpeg::CodecContextPtr decoder;
    int stream = -1;
};

// Opens `path` as a wave sound with a decoder ready. Returns false with `reason` (lower case, no
// full stop) when the file is missing, is no wave sound or holds nothing that can be decoded.
bool OpenSound(const std::string& path, SoundInput& sound, std::string& reason);

}  // namespace mumblo
