/*
 * Converts the talk part of AppState to the fixed-size talk file bytes and back, and reads and
 * writes such files. EncodeTalk and DecodeTalk walk the records in the same order: each tick from
 * 0 to kMaxTicks as a frame record then a set record, then the set count, then the picture-store
 * pixels. ReadTalkFile runs IsPlayableTalk before DecodeTalk, so state changes only for checked
 * bytes. PrepareTalkFile encodes the file into a FileReplacement with the first record written
 * last, and WriteTalkFile then places it.
 */
#include "talkfile/TalkFile.h"

#include <algorithm>
#include <cassert>
#include <memory>

#include "platform/FileReplacement.h"
#include "platform/RegularFile.h"
#include "talkfile/PixelRecords.h"

namespace mumblo {
namespace talkfile {
namespace {

void PutCell(std::uint8_t* record, SmallValue cell) {
    if (cell.isEmpty()) {
        record[0] = record[1] = record[2] = record[3] = record[4] = 0;
        return;
    }
    // The cast keeps the two's-complement bits, so -1 is stored as bytes FF FF, and CellOf reads
    // it back through int16 as -1.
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

SmallValue CellOf(const std::uint8_t* record) {
    // Any tag other than kTagEmpty is read as a value here; rejecting other tags is left to
    // IsPlayableTalk.
    if (TagOf(record) == kTagEmpty) {
        return SmallValue::empty();
    }
    return SmallValue(static_cast<std::int16_t>(record[2] | record[3] << 8));
}

}  // namespace

void EncodeTalk(const AppState& state, std::span<std::uint8_t> out) {
    assert(out.size() >= kFileSize);
    std::uint8_t* record = out.data();
    // Tick 0 is included, giving kMaxTicks + 1 ticks of two records each, which is kTrackRecords.
    for (int tick = 0; tick <= kMaxTicks; ++tick) {
        for (TrackRow row : {TrackRow::Frame, TrackRow::Set}) {
            PutCell(record, state.TalkTrack(row, tick));
            record += kRecordSize;
        }
    }
    PutCell(record, state.SetCount);
    record += kRecordSize;
    // The store lies in file order; a colour 0x00BBGGRR goes out as the bytes R, G, B, 0.
    PackPixels(state.PictureStore.data(), PictureStoreArray::kElements, record);
}

bool IsPlayableTalk(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kFileSize) {
        return false;
    }
    const std::uint8_t* record = bytes.data();
    // Checks the tags of the track and set-count records only; pixel records are not checked.
    for (std::size_t n = 1; n <= kSetCountRecord; ++n, record += kRecordSize) {
        const std::uint16_t tag = TagOf(record);
        if (tag != kTagEmpty && tag != kTagInteger) {
            return false;
        }
    }
    // The first record, the frame row of tick 0, is read as the length. An empty cell there, which
    // PrepareTalkFile leaves until its final write, makes the file refused.
    const SmallValue length = CellOf(bytes.data());
    return !length.isEmpty() && length.toInt() >= 0 && length.toInt() <= kMaxTicks;
}

// Does no checking of its own; it relies on IsPlayableTalk having accepted these bytes.
void DecodeTalk(std::span<const std::uint8_t> bytes, AppState& state) {
    assert(bytes.size() >= kFileSize);
    const std::uint8_t* record = bytes.data();
    for (int tick = 0; tick <= kMaxTicks; ++tick) {
        for (TrackRow row : {TrackRow::Frame, TrackRow::Set}) {
            state.TalkTrack(row, tick) = CellOf(record);
            record += kRecordSize;
        }
    }
    state.SetCount = CellOf(record);
    record += kRecordSize;
    UnpackPixels(record, PictureStoreArray::kElements, state.PictureStore.data());
}

}  // namespace talkfile

namespace {

std::string CannotSave(const std::string& path, const std::string& reason) {
    return "The talk could not be saved as \"" + path + "\": " + reason + ".";
}

}  // namespace

Result<std::unique_ptr<FileReplacement>> PrepareTalkFile(const AppState& state,
                                                         const std::string& path) {
    using Prepared = Result<std::unique_ptr<FileReplacement>>;
    auto file = std::make_unique<FileReplacement>(path);
    if (const Result<> created = file->create(); !created.ok()) {
        return Failure{CannotSave(path, created.error()), ErrorKind::Other, {}};
    }
    auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(talkfile::kFileSize);
    talkfile::EncodeTalk(state, {bytes.get(), talkfile::kFileSize});
    // The length goes in last, after everything else is on disk: a file cut short while written
    // in place then has no length and is refused when opened, rather than played as a mixture of
    // two talks.
    std::uint8_t length[talkfile::kRecordSize];
    std::copy(bytes.get(), bytes.get() + talkfile::kRecordSize, length);
    // These are the same five zero bytes PutCell writes for an empty cell. The saved first record
    // is written separately at the end.
    std::fill(bytes.get(), bytes.get() + talkfile::kRecordSize, std::uint8_t{0});

    Result<> written = file->reserve(talkfile::kFileSize);
    if (written.ok()) {
        written = file->writeAt(bytes.get(), talkfile::kFileSize, 0);
    }
    // Only a replacement beside an existing regular file copies that file's bytes from offset
    // kFileSize onward.
    if (written.ok() && !file->inPlace() && KindOf(path) == FileKind::Regular) {
        // An existing longer file keeps what it holds beyond the format's end.
        Result<RegularFile> old = RegularFile::openForReading(path);
        written = old.ok() ? file->copyFrom(old.value(), talkfile::kFileSize)
                           : Result<>(Failure{old.error(), ErrorKind::Other, {}});
    }
    // When writing in place, the sync makes every other byte reach the disk before the length
    // record is written.
    if (written.ok() && file->inPlace()) {
        written = file->sync();
    }
    if (written.ok()) {
        // The length goes to offset 0, the first record, only after every earlier step has
        // succeeded.
        written = file->writeAt(length, talkfile::kRecordSize, 0);
    }
    if (!written.ok()) {
        // A failure in any step returns one message built by CannotSave, and the prepared file is
        // dropped.
        return Failure{CannotSave(path, written.error()), ErrorKind::Other, {}};
    }
    return Prepared::success(std::move(file));
}

Result<> WriteTalkFile(const AppState& state, const std::string& path) {
    Result<std::unique_ptr<FileReplacement>> prepared = PrepareTalkFile(state, path);
    if (!prepared.ok()) {
        return Failure{prepared.error(), ErrorKind::Other, {}};
    }
    if (const Result<> placed = prepared.value()->place(); !placed.ok()) {
        return Failure{CannotSave(path, placed.error()), ErrorKind::Other, {}};
    }
    return {};
}

Result<> ReadTalkFile(AppState& state, const std::string& path) {
    Result<RegularFile> file = RegularFile::openForReading(path);
    if (!file.ok()) {
        return Failure{"The file \"" + path + "\" could not be opened: " + file.error() + ".",
                       ErrorKind::Other,
                       {}};
    }
    auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(talkfile::kFileSize);
    // The read may return fewer bytes than kFileSize. The span below covers only what was read, so
    // a short file fails IsPlayableTalk's size check.
    const Result<std::size_t> got = file.value().readAt(bytes.get(), talkfile::kFileSize, 0);
    if (!got.ok()) {
        return Failure{"The file \"" + path + "\" could not be read: " + got.error() + ".",
                       ErrorKind::Other,
                       {}};
    }
    const std::span<const std::uint8_t> content(bytes.get(), got.value());
    if (!talkfile::IsPlayableTalk(content)) {
        return Failure{"The file \"" + path + "\" is not a Mumblo talk file or it is damaged.",
                       ErrorKind::Other,
                       {}};
    }
    // Reached only for checked content, so a failed read or check leaves `state` untouched.
    talkfile::DecodeTalk(content, state);
    return {};
}

}  // namespace mumblo
