#include "talkfile/TalkFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <memory>
#include <system_error>

#include "platform/FileReplacement.h"
#include "talkfile/PixelRecords.h"

namespace mumblo {
namespace talkfile {
namespace {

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

SmallValue CellOf(const std::uint8_t* record) {
    if (TagOf(record) == kTagEmpty) {
        return SmallValue::empty();
    }
    return SmallValue(static_cast<std::int16_t>(record[2] | record[3] << 8));
}

}  // namespace

void EncodeTalk(const AppState& state, std::span<std::uint8_t> out) {
    assert(out.size() >= kFileSize);
    std::uint8_t* record = out.data();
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
    for (std::size_t n = 1; n <= kSetCountRecord; ++n, record += kRecordSize) {
        const std::uint16_t tag = TagOf(record);
        if (tag != kTagEmpty && tag != kTagInteger) {
            return false;
        }
    }
    const SmallValue length = CellOf(bytes.data());
    return !length.isEmpty() && length.toInt() >= 0 && length.toInt() <= kMaxTicks;
}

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

std::string Reason(int error) {
    return std::generic_category().message(error);
}

// Reads from `offset` until `size` bytes or the end of the file; returns the count read, or -1
// with errno set.
ssize_t ReadAt(int fd, std::uint8_t* data, std::size_t size, off_t offset) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got =
            ::pread(fd, data + done, size - done, offset + static_cast<off_t>(done));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

// The bytes of the file to be written: room for the talk, followed by the bytes that an existing
// longer file at `path` holds beyond the format's end. Also gives the permissions to keep.
struct Target {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t size = talkfile::kFileSize;
    std::optional<mode_t> mode;  // an existing file's permissions, kept by the new one
    int error = 0;
};

Target PrepareTarget(const std::string& path) {
    Target target;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) {
            target.error = errno;
        } else {
            target.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(target.size);
        }
        return target;
    }
    struct stat old {};
    if (::fstat(fd, &old) == 0 && S_ISREG(old.st_mode)) {
        target.mode = old.st_mode & 07777;
        if (static_cast<std::size_t>(old.st_size) > talkfile::kFileSize) {
            target.size = static_cast<std::size_t>(old.st_size);
        }
    }
    target.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(target.size);
    const std::size_t tail = target.size - talkfile::kFileSize;
    if (tail > 0) {
        const ssize_t got = ReadAt(fd, target.bytes.get() + talkfile::kFileSize, tail,
                                   static_cast<off_t>(talkfile::kFileSize));
        if (got < 0) {
            target.error = errno;
        } else if (static_cast<std::size_t>(got) < tail) {
            target.size = talkfile::kFileSize + static_cast<std::size_t>(got);  // shrank meanwhile
        }
    }
    ::close(fd);
    return target;
}

}  // namespace

std::optional<std::string> WriteTalkFile(const AppState& state, const std::string& path) {
    Target target = PrepareTarget(path);
    int error = target.error;
    if (error == 0) {
        talkfile::EncodeTalk(state, {target.bytes.get(), talkfile::kFileSize});
        FileReplacement file(path);
        error = file.create(target.mode);
        if (error == 0) {
            error = file.write(target.bytes.get(), target.size);
        }
        if (error == 0) {
            error = file.commit();
        }
    }
    if (error != 0) {
        return "The talk could not be saved as \"" + path + "\": " + Reason(error) + ".";
    }
    return std::nullopt;
}

std::optional<std::string> ReadTalkFile(AppState& state, const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return "The file \"" + path + "\" could not be opened: " + Reason(errno) + ".";
    }
    auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(talkfile::kFileSize);
    const ssize_t got = ReadAt(fd, bytes.get(), talkfile::kFileSize, 0);
    const int error = errno;
    ::close(fd);
    if (got < 0) {
        return "The file \"" + path + "\" could not be read: " + Reason(error) + ".";
    }
    const std::span<const std::uint8_t> content(bytes.get(), static_cast<std::size_t>(got));
    if (!talkfile::IsPlayableTalk(content)) {
        return "The file \"" + path + "\" is not a Mumblo talk file or it is damaged.";
    }
    talkfile::DecodeTalk(content, state);
    return std::nullopt;
}

}  // namespace mumblo
