/*
 * Converts a Talk to and from the fixed-size talk file, and reads and writes such files. The file
 * is made of 5-byte records: two per tick, frame row then set row, for ticks 0 to kMaxTicks, then
 * the set count, then the picture store as pixel records. The first record, tick 0 of the frame
 * row, is read as the talk's length. PrepareTalkFile encodes into a FileReplacement and writes
 * that record last; WriteTalkFile then places the file, and ReadTalkFile reads, checks with
 * IsPlayableTalk and decodes.
 */
#include "talk/TalkFile.h"

#include <algorithm>
#include <cassert>
#include <memory>

#include "platform/FileReplacement.h"
#include "platform/RegularFile.h"
#include "talk/PixelRecords.h"

namespace mumblo {
namespace talkfile {
namespace {

// An empty cell is five zero bytes; any other is kTagInteger in bytes 0-1 and the value as a
// little-endian 16-bit integer in bytes 2-3, e.g. -2 gives 0xFE, 0xFF.
void PutCell(std::uint8_t* record, SmallValue cell) {
    if (cell.isEmpty()) {
        record[0] = record[1] = record[2] = record[3] = record[4] = 0;
        return;
    }
    const auto value = static_cast<std::uint16_t>(cell.toInt());
    record[0] = kTagInteger;
    record[1] = 0;
    record[2] = static_cast<std::uint8_t>(value);
    record[3] = static_cast<std::uint8_t>(value >> 8);
    record[4] = 0;
}

std::uint16_t TagOf(const std::uint8_t* record) {
    return static_cast<std::uint16_t>(record[0] | record[1] << 8);
}

// Any tag but kTagEmpty is read as an integer; IsPlayableTalk refuses other tags before decoding.
SmallValue CellOf(const std::uint8_t* record) {
    if (TagOf(record) == kTagEmpty) {
        return SmallValue::empty();
    }
    // The cast to int16 restores negative values written by PutCell.
    return SmallValue(static_cast<std::int16_t>(record[2] | record[3] << 8));
}

}  // namespace

void EncodeTalk(const Talk& talk, std::span<std::uint8_t> out) {
    assert(out.size() >= kFileSize);
    std::uint8_t* record = out.data();
    for (int tick = 0; tick <= kMaxTicks; ++tick) {
        for (TrackRow row : {TrackRow::Frame, TrackRow::Set}) {
            PutCell(record, talk.TalkTrack(row, tick));
            record += kRecordSize;
        }
    }
    PutCell(record, talk.SetCount);
    record += kRecordSize;
    // The store lies in file order; a colour 0x00BBGGRR goes out as the bytes R, G, B, 0.
    PackPixels(talk.PictureStore.data(), PictureStoreArray::kElements, record);
}

bool IsPlayableTalk(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kFileSize) {
        return false;
    }
    const std::uint8_t* record = bytes.data();
    // Only the first kSetCountRecord records are checked; pixel records may hold any bytes.
    for (std::size_t n = 1; n <= kSetCountRecord; ++n, record += kRecordSize) {
        const std::uint16_t tag = TagOf(record);
        if (tag != kTagEmpty && tag != kTagInteger) {
            return false;
        }
    }
    // The length must be present and within 0 to kMaxTicks; a negative or larger value is refused
    // as well as an empty one.
    const SmallValue length = CellOf(bytes.data());
    return !length.isEmpty() && length.toInt() >= 0 && length.toInt() <= kMaxTicks;
}

void DecodeTalk(std::span<const std::uint8_t> bytes, Talk& talk) {
    assert(bytes.size() >= kFileSize);
    const std::uint8_t* record = bytes.data();
    for (int tick = 0; tick <= kMaxTicks; ++tick) {
        for (TrackRow row : {TrackRow::Frame, TrackRow::Set}) {
            talk.TalkTrack(row, tick) = CellOf(record);
            record += kRecordSize;
        }
    }
    talk.SetCount = CellOf(record);
    record += kRecordSize;
    UnpackPixels(record, PictureStoreArray::kElements, talk.PictureStore.data());
}

}  // namespace talkfile

namespace {

// A failure of writing `path`, its reason kept.
Failure CannotWrite(const Failure& why, const std::string& path) {
    return Failure{why.message, why.kind, path};
}

}  // namespace

Result<std::unique_ptr<FileReplacement>> PrepareTalkFile(const Talk& talk,
                                                         const std::string& path) {
    using Prepared = Result<std::unique_ptr<FileReplacement>>;
    auto file = std::make_unique<FileReplacement>(path);
    if (const Result<> created = file->create(); !created.ok()) {
        return CannotWrite(created.why(), path);
    }
    auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(talkfile::kFileSize);
    talkfile::EncodeTalk(talk, {bytes.get(), talkfile::kFileSize});
    // The length goes in last, after everything else is on disk: a file cut short while written
    // in place then has no length and is refused when opened, rather than played as a mixture of
    // two talks.
    std::uint8_t length[talkfile::kRecordSize];
    // The first record is saved and then zeroed in the buffer, so the full write below puts zero
    // bytes there until the final write.
    std::copy(bytes.get(), bytes.get() + talkfile::kRecordSize, length);
    std::fill(bytes.get(), bytes.get() + talkfile::kRecordSize, std::uint8_t{0});

    Result<> written = file->reserve(talkfile::kFileSize);
    if (written.ok()) {
        written = file->writeAt(bytes.get(), talkfile::kFileSize, 0);
    }
    // Skipped in place and when no regular file is at the path; failing to open the old file fails
    // the whole write.
    if (written.ok() && !file->inPlace() && KindOf(path) == FileKind::Regular) {
        // An existing longer file keeps what it holds beyond the format's end.
        Result<RegularFile> old = RegularFile::openForReading(path);
        written = old.ok() ? file->copyFrom(old.value(), talkfile::kFileSize) : Result<>(old.why());
    }
    // Each step runs only after the one before succeeded, so the first failure is the one
    // reported.
    if (written.ok() && file->inPlace()) {
        written = file->sync();
    }
    if (written.ok()) {
        written = file->writeAt(length, talkfile::kRecordSize, 0);
    }
    if (!written.ok()) {
        return CannotWrite(written.why(), path);
    }
    // Returned unplaced; WriteTalkFile places it at once.
    return Prepared::success(std::move(file));
}

Result<> WriteTalkFile(const Talk& talk, const std::string& path) {
    Result<std::unique_ptr<FileReplacement>> prepared = PrepareTalkFile(talk, path);
    if (!prepared.ok()) {
        return prepared.why();
    }
    if (const Result<> placed = prepared.value()->place(); !placed.ok()) {
        return CannotWrite(placed.why(), path);
    }
    return {};
}

Result<> ReadTalkFile(Talk& talk, const std::string& path) {
    Result<RegularFile> file = RegularFile::openForReading(path);
    if (!file.ok()) {
        return Failure{"could not be opened: " + file.error(), file.kind(), path};
    }
    auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(talkfile::kFileSize);
    // At most kFileSize bytes are read from offset 0; a shorter file gives a shorter span, which
    // IsPlayableTalk refuses, and bytes beyond are never read.
    const Result<std::size_t> got = file.value().readAt(bytes.get(), talkfile::kFileSize, 0);
    if (!got.ok()) {
        return Failure{"could not be read: " + got.error(), got.kind(), path};
    }
    const std::span<const std::uint8_t> content(bytes.get(), got.value());
    if (!talkfile::IsPlayableTalk(content)) {
        return Failure{"is not a Mumblo talk file or it is damaged", ErrorKind::Damaged, path};
    }
    // The talk is changed only after the check passed; a refused file leaves it as it was.
    talkfile::DecodeTalk(content, talk);
    return {};
}

}  // namespace mumblo
