#pragma once

#include <cstddef>
#include <cstdint>

namespace mumblo::talkfile {

// The talk file's pixel records: 5 bytes each, the colour as a little-endian 32-bit integer
// followed by one byte of no meaning, written as 0. These loops carry almost all of a talk file's
// bytes, so they use byte shuffles where the processor has them.

// Writes `count` records for pixels[0, count) into records[0, count * 5).
void PackPixels(const std::int32_t* pixels, std::size_t count, std::uint8_t* records);

// Reads `count` records from records[0, count * 5) into pixels[0, count).
void UnpackPixels(const std::uint8_t* records, std::size_t count, std::int32_t* pixels);

}  // namespace mumblo::talkfile
