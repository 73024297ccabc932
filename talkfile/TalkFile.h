#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/AppState.h"

namespace mumblo {

// The talk file: 1,282,403 records of 5 bytes, little-endian, no header. Records 1 to 2,402 hold
// the talk track (tick 0 to 1200, kind 1 before kind 2), record 2,403 the set count, the rest every
// picture-store element (set, frame, row, column; column fastest). Cells use tagged records
// (tag 0 = empty, tag 2 = signed 16-bit value), pixels 4-byte colours. Bytes of no meaning are 0.
namespace talkfile {
constexpr std::size_t kRecordSize = 5;
constexpr std::size_t kTrackRecords = 2 * (kMaxTicks + 1);
constexpr std::size_t kRecordCount =
    kTrackRecords + 1 + static_cast<std::size_t>(PictureStoreArray::kElements);
constexpr std::size_t kFileSize = kRecordCount * kRecordSize;  // 6,412,015
}  // namespace talkfile

// What a talk file carries of the state.
struct TalkContent {
    TalkTrackArray TalkTrack;
    SmallValue SetCount;
    PictureStoreArray PictureStore;
};

// Writes the talk track, the set count and the picture store of `state` to `path`, built in one
// buffer and written safely (temporary file beside it, then renamed over it). An existing file
// longer than the format keeps its bytes beyond the format's end. Returns a message on failure,
// in which case any existing file at `path` is unchanged.
std::optional<std::string> WriteTalkFile(const AppState& state, const std::string& path);

// Reads and checks the talk file at `path` into `state`: nothing in `state` changes unless the
// whole file was read and found sound. Returns a message on failure.
std::optional<std::string> ReadTalkFile(AppState& state, const std::string& path);

}  // namespace mumblo
