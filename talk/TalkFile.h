#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "core/Result.h"
#include "core/Talk.h"
#include "platform/FileReplacement.h"

namespace mumblo {

// The talk file: 1,282,403 records of 5 bytes, little-endian, no header. Records 1 to 2,402 hold
// the talk track (tick 0 to 1200, kind 1 before kind 2), record 2,403 the set count, the rest every
// picture-store element (set, frame, row, column; column fastest). Cells use tagged records
// (tag 0 = empty, tag 2 = signed 16-bit value), pixels 4-byte colours. Bytes of no meaning are 0.
// Record numbers count from 1; record n starts at byte offset (n - 1) * 5.
namespace talkfile {
constexpr std::size_t kRecordSize = 5;
constexpr std::size_t kTrackRecords = 2 * (kMaxTicks + 1);
constexpr std::size_t kSetCountRecord = kTrackRecords + 1;  // 2,403
constexpr std::size_t kRecordCount =
    kTrackRecords + 1 + static_cast<std::size_t>(PictureStoreArray::kElements);
constexpr std::size_t kFileSize = kRecordCount * kRecordSize;  // 6,412,015
constexpr std::uint16_t kTagEmpty = 0;
constexpr std::uint16_t kTagInteger = 2;

// Writes the talk track, the set count and the picture store of `talk` into out[0, kFileSize),
// every byte of it (bytes of no meaning as 0). `out` must hold at least kFileSize bytes.
void EncodeTalk(const Talk& talk, std::span<std::uint8_t> out);

// Whether `bytes` hold a talk that can be opened: at least kFileSize bytes, every tagged record
// tagged 0 or 2, and a length (record 1) holding an integer from 0 to 1200. Bytes beyond
// kFileSize are ignored.
bool IsPlayableTalk(std::span<const std::uint8_t> bytes);

// Replaces the talk track, the set count and the picture store of `talk` with what `bytes`
// hold. `bytes` must have passed IsPlayableTalk.
void DecodeTalk(std::span<const std::uint8_t> bytes, Talk& talk);
}  // namespace talkfile

// Every failure below names the file in its path; its message says what went wrong with it, as a
// clause that follows the file's name ("could not be opened: <reason>", "is not a Mumblo talk file
// or it is damaged") for the front ends to put into their own sentences.

// Writes the talk track, the set count and the picture store of `talk` for `path`, completely,
// but not yet under that name (see FileReplacement): place() then puts it there. An existing file
// longer than the format keeps its bytes beyond the format's end (holes stay holes), and its
// permissions and owner. Written in place, the length record goes last, so that a file cut short
// meanwhile is refused when opened. On failure (the message is the reason) any existing file at
// `path` is unchanged.
Result<std::unique_ptr<FileReplacement>> PrepareTalkFile(const Talk& talk, const std::string& path);

// PrepareTalkFile, then place(): the talk file is in place when this succeeds. On failure (the
// message is the reason) any existing file at `path` is unchanged and no temporary file is left
// behind.
Result<> WriteTalkFile(const Talk& talk, const std::string& path);

// Reads the talk file at `path` in one pass (never blocking: a pipe, socket or device is refused as
// no regular file) and checks it (talkfile::IsPlayableTalk) before anything in `talk` changes;
// then replaces the talk track, the set count and the picture store. Fails with kind Damaged for a
// file that is no sound talk file; `talk` is then untouched.
Result<> ReadTalkFile(Talk& talk, const std::string& path);

}  // namespace mumblo
