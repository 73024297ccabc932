/*
 * Tests the talk file format of fixed 5-byte records. They check where a written talk puts its
 * length, track cells, set count and pixels, that block-wise pixel packing stays inside its count,
 * and that reading then writing a noisy file reproduces every byte that carries meaning. They also
 * check that writing over an existing path keeps the bytes past the format, the file's mode and
 * its sparse holes. Files live in a TempFolder and are read back whole; pipes, links to pipes,
 * folders and sockets must be refused by both reading and writing.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include <memory>
#include <random>
#include <vector>

#include "core/AppState.h"
#include "talk/PixelRecords.h"
#include "talk/TalkFile.h"
#include "tests/support/Succeeded.h"
#include "tests/support/TempFolder.h"

namespace mumblo {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::TempFolder;

// Record n (from 1) of a talk file's bytes.
Bytes RecordOf(const Bytes& file, std::size_t n) {
    // Records are numbered from 1, so record n starts (n - 1) x kRecordSize bytes in; with 5-byte
    // records, record 2'403 starts at byte 12'010.
    const auto start = file.begin() + static_cast<std::ptrdiff_t>((n - 1) * talkfile::kRecordSize);
    return {start, start + talkfile::kRecordSize};
}

std::string Hex(const Bytes& bytes) {
    std::string text;
    for (std::uint8_t b : bytes) {
        text += "0123456789ABCDEF"[b >> 4];
        text += "0123456789ABCDEF"[b & 15];
        text += ' ';
    }
    return text;
}

TEST(TalkFileTest, RecordsLieInTheirPlaces) {
    // A talk of 10 ticks, frame 1 of set 1 throughout, one set captured; a few cells and pixels
    // besides mark the places that matter.
    auto state = std::make_unique<AppState>();
    state->TalkTrack.length() = 10;
    for (int t = 1; t <= 10; ++t) {
        state->TalkTrack(TrackRow::Frame, t) = 1;
        state->TalkTrack(TrackRow::Set, t) = 1;
    }
    state->TalkTrack(TrackRow::Frame, 1200) = 0;  // 0 is not empty
    state->TalkTrack(TrackRow::Set, 1200) = -2;   // signed, little-endian
    state->SetCount = 1;
    state->PictureStore(1, 1, 1, 1) = 0x00332211;  // 0x00BBGGRR goes out as R, G, B, 0
    state->PictureStore(2, 1, 1, 1) = 0x00654321;
    state->PictureStore(3, 2, 7, 300) = 0x00ABCDEF;
    state->PictureStore(4, 2, 400, 400) = -1;

    TempFolder folder;
    ASSERT_TRUE(test::Succeeded(WriteTalkFile(*state, folder.file("ten.mbl"))));
    const Bytes file = TempFolder::read(folder.file("ten.mbl"));
    // 1'282'403 records of 5 bytes: the pixels of all four sets are written even though SetCount
    // is 1.
    ASSERT_EQ(file.size(), 6'412'015u);

    struct Case {
        std::size_t record;
        Bytes bytes;
    };
    // Tick t's cell of kind k (1 frame, 2 set) is record 2t + k, so record 1 holds the length and
    // tick 1200's set is record 2'402. A filled cell is tag 2, a zero byte, its 16-bit value
    // little-endian, then a zero; an empty cell is all zeros. Pixels sit at record 2'403 + (set -
    // 1) x 320'000 + (frame - 1) x 160'000 + (row - 1) x 400 + column, so set 3, frame 2, row 7,
    // column 300 gives 805'103.
    std::vector<Case> cases = {
        {1, {2, 0, 10, 0, 0}},                     // length
        {2, {0, 0, 0, 0, 0}},                      // kind 2 at tick 0, never written
        {23, {0, 0, 0, 0, 0}},                     // tick 11, empty
        {2'400, {0, 0, 0, 0, 0}},                  // kind 2 at tick 1199, empty
        {2'401, {2, 0, 0, 0, 0}},                  // kind 1 at tick 1200, holding 0
        {2'402, {2, 0, 0xFE, 0xFF, 0}},            // kind 2 at tick 1200, holding -2
        {2'403, {2, 0, 1, 0, 0}},                  // set count
        {2'404, {0x11, 0x22, 0x33, 0, 0}},         // set 1, frame 1, row 1, column 1
        {2'405, {0, 0, 0, 0, 0}},                  // a black pixel
        {322'404, {0x21, 0x43, 0x65, 0, 0}},       // first pixel of set 2
        {805'103, {0xEF, 0xCD, 0xAB, 0, 0}},       // set 3, frame 2, row 7, column 300
        {1'282'403, {0xFF, 0xFF, 0xFF, 0xFF, 0}},  // last record
    };
    // Ticks 1 to 10 take records 2t + 1 and 2t + 2, that is records 3 to 22, each holding 1.
    for (std::size_t n = 3; n <= 22; ++n) {
        cases.push_back({n, {2, 0, 1, 0, 0}});  // ticks 1 to 10: frame 1 and set 1 alternately
    }
    for (const Case& c : cases) {
        EXPECT_EQ(Hex(RecordOf(file, c.record)), Hex(c.bytes)) << "record " << c.record;
    }
}

TEST(TalkFileTest, PixelRecordsTouchNothingBeyondTheirCount) {
    // The loops work in blocks of several pixels: every count must come out whole, with the bytes
    // around it untouched.
    std::mt19937 random(3);
    // Short counts and counts just past 1000 end the packing on different remainders, with and
    // without long runs before them.
    for (std::size_t count : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 1000u, 1001u, 1002u}) {
        SCOPED_TRACE(count);
        std::vector<std::int32_t> pixels(count);
        for (auto& p : pixels) {
            p = static_cast<std::int32_t>(random());
        }
        // The packed records start 16 bytes in, with 16 guard bytes of 0xEE on each side that must
        // stay unchanged.
        Bytes records(count * 5 + 32, 0xEE);
        talkfile::PackPixels(pixels.data(), count, records.data() + 16);
        for (std::size_t i = 0; i < count; ++i) {
            const auto c = static_cast<std::uint32_t>(pixels[i]);
            const Bytes expected = {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
                                    static_cast<std::uint8_t>(c >> 16),
                                    static_cast<std::uint8_t>(c >> 24), 0};
            ASSERT_EQ(Bytes(records.begin() + 16 + 5 * i, records.begin() + 21 + 5 * i), expected)
                << "pixel " << i;
        }
        EXPECT_EQ(Bytes(records.begin(), records.begin() + 16), Bytes(16, 0xEE));
        EXPECT_EQ(Bytes(records.end() - 16, records.end()), Bytes(16, 0xEE));

        // Unpacking writes into the middle of count + 8 ints, so four 0x5A5A5A5A guards on each
        // side catch a write past either end.
        std::vector<std::int32_t> back(count + 8, 0x5A5A5A5A);
        talkfile::UnpackPixels(records.data() + 16, count, back.data() + 4);
        EXPECT_EQ(std::vector<std::int32_t>(back.begin() + 4, back.end() - 4), pixels);
        EXPECT_EQ(std::vector<std::int32_t>(back.begin(), back.begin() + 4),
                  std::vector<std::int32_t>(4, 0x5A5A5A5A));
        EXPECT_EQ(std::vector<std::int32_t>(back.end() - 4, back.end()),
                  std::vector<std::int32_t>(4, 0x5A5A5A5A));
    }
}

// A talk file whose meaningful bytes are random and whose bytes of no meaning are noise.
Bytes NoisyTalkFile(std::mt19937& random, std::size_t tail) {
    // Every byte starts random, including the tail past kFileSize and each record's unused bytes,
    // so the round trip shows which bytes the reader and writer ignore.
    Bytes file(talkfile::kFileSize + tail);
    for (auto& b : file) {
        b = static_cast<std::uint8_t>(random());
    }
    // Every record up to the set count gets tag 2 or 0 and a zero second byte, so each cell is
    // valid while filled and empty cells mix; the value bytes of empty cells stay random.
    for (std::size_t n = 1; n <= talkfile::kSetCountRecord; ++n) {
        file[(n - 1) * 5] = (random() & 1) ? 2 : 0;
        file[(n - 1) * 5 + 1] = 0;
    }
    // Record 1 becomes a valid length, 600 = 0x0258 stored as 58 02, and record 2, tick 0's set,
    // is emptied for the check after reading.
    file[0] = 2;  // a length of 600
    file[2] = 600 & 0xFF;
    file[3] = 600 >> 8;
    file[5] = 0;  // record 2 empty
    return file;
}

TEST(TalkFileTest, ReadingThenWritingReproducesEveryMeaningfulByte) {
    std::mt19937 random(7);
    TempFolder folder;
    const Bytes original = NoisyTalkFile(random, 9);  // bytes past the format's end are ignored
    TempFolder::write(folder.file("in.mbl"), original);

    auto state = std::make_unique<AppState>();
    // Every cell from tick 0 to kMaxTicks holds 7 beforehand, so a cell the read failed to replace
    // would show up as 7, both below and in the file written back.
    for (int t = 0; t <= kMaxTicks; ++t) {
        state->TalkTrack(TrackRow::Frame, t) = 7;
        state->TalkTrack(TrackRow::Set, t) = 7;
    }
    ASSERT_TRUE(test::Succeeded(ReadTalkFile(*state, folder.file("in.mbl"))));
    EXPECT_TRUE(
        state->TalkTrack(TrackRow::Set, 0).isEmpty());  // nothing of the earlier track survives
    EXPECT_EQ(state->TalkTrack.length(), SmallValue(600));

    ASSERT_TRUE(test::Succeeded(WriteTalkFile(*state, folder.file("out.mbl"))));
    const Bytes written = TempFolder::read(folder.file("out.mbl"));
    ASSERT_EQ(written.size(), talkfile::kFileSize);
    // Pixel records and filled cells keep their first four bytes with the fifth cleared; empty
    // cells come back as all zeros, whatever noise they held. The loop stops at the first
    // mismatch, so a wrong layout reports one record rather than a million.
    for (std::size_t n = 1; n <= talkfile::kRecordCount; ++n) {
        Bytes expected = RecordOf(original, n);
        if (n > talkfile::kSetCountRecord) {
            expected[4] = 0;
        } else if (expected[0] == 2) {
            expected[4] = 0;
        } else {
            expected[2] = expected[3] = expected[4] = 0;
        }
        if (RecordOf(written, n) != expected) {
            ADD_FAILURE() << "record " << n << ": " << Hex(RecordOf(written, n)) << "instead of "
                          << Hex(expected);
            break;
        }
    }
}

TEST(TalkFileTest, WritingOverAnExistingFileKeepsOnlyWhatLiesBeyondTheFormat) {
    auto state = std::make_unique<AppState>();
    state->TalkTrack.length() = 3;
    state->SetCount = 2;
    state->PictureStore(4, 2, 400, 400) = 0x00010203;
    Bytes talk(talkfile::kFileSize);
    // EncodeTalk into a buffer of exactly kFileSize gives the bytes that each write must leave at
    // the start of the file.
    talkfile::EncodeTalk(*state, talk);

    // With umask 022 a newly created file gets 0644, and the earlier mask is restored after the
    // loop; files made beforehand get their modes from chmod, which the mask does not touch, and
    // must keep them.
    const mode_t mask = ::umask(022);
    struct Case {
        long existing;  // bytes of the file already there; -1 for none
        mode_t mode;    // what the file ends up with
    };
    const Case cases[] = {
        {-1, 0644},
        {10, 0604},
        {static_cast<long>(talkfile::kFileSize), 0640},
        {static_cast<long>(talkfile::kFileSize) + 100, 0600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.existing);
        TempFolder folder;
        const std::string path = folder.file("talk.mbl");
        Bytes old;
        if (c.existing >= 0) {
            old.resize(static_cast<std::size_t>(c.existing));
            for (std::size_t i = 0; i < old.size(); ++i) {
                old[i] = static_cast<std::uint8_t>(i * 31);
            }
            TempFolder::write(path, old);
            ::chmod(path.c_str(), c.mode);
        }
        ASSERT_TRUE(test::Succeeded(WriteTalkFile(*state, path)));

        const Bytes now = TempFolder::read(path);
        // The file never shrinks: a 10-byte file grows to kFileSize, and a longer one keeps its
        // length and its tail.
        ASSERT_EQ(now.size(), std::max(talkfile::kFileSize, old.size()));
        EXPECT_TRUE(std::equal(talk.begin(), talk.end(), now.begin()));
        if (old.size() > talk.size()) {
            const auto end = static_cast<std::ptrdiff_t>(talk.size());
            EXPECT_TRUE(std::equal(now.begin() + end, now.end(), old.begin() + end));
        }
        struct stat info {};
        ::stat(path.c_str(), &info);
        EXPECT_EQ(info.st_mode & 0777, c.mode);
        EXPECT_EQ(folder.names(), std::vector<std::string>{"talk.mbl"});  // no temporary left
    }
    ::umask(mask);
}

TEST(TalkFileTest, AHugeSparseFileKeepsItsTailAndItsHolesInLittleMemory) {
    // 100 GB that take almost no disk: the tail beyond the format's end cannot be held in memory,
    // and must not be filled in on disk either.
    constexpr off_t kSize = off_t{100} << 30;
    const Bytes marker = {'e', 'n', 'd', '!'};
    auto state = std::make_unique<AppState>();
    state->TalkTrack.length() = 5;
    TempFolder folder;
    const std::string path = folder.file("huge.mbl");
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, kSize), 0);
        ASSERT_EQ(::pwrite(fd, "middle", 6, kSize / 2), 6);
        ASSERT_EQ(::pwrite(fd, marker.data(), marker.size(), kSize - 4), 4);
        ::close(fd);
    }
    ASSERT_TRUE(test::Succeeded(WriteTalkFile(*state, path)));

    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, kSize);
    // st_blocks counts 512-byte units, so staying under 64 MiB means only the talk's 6.4 MB or so
    // was written and the holes were never filled in.
    EXPECT_LT(static_cast<long long>(info.st_blocks) * 512, 64ll << 20);  // the talk and a little
    const int fd = ::open(path.c_str(), O_RDONLY);
    char middle[6] = {};
    Bytes end(4);
    EXPECT_EQ(::pread(fd, middle, 6, kSize / 2), 6);
    EXPECT_EQ(::pread(fd, end.data(), 4, kSize - 4), 4);
    ::close(fd);
    EXPECT_EQ(std::string(middle, 6), "middle");
    EXPECT_EQ(end, marker);
    auto reread = std::make_unique<AppState>();
    ASSERT_TRUE(test::Succeeded(ReadTalkFile(*reread, path)));
    EXPECT_EQ(reread->TalkTrack.length(), SmallValue(5));
    EXPECT_EQ(folder.names(), std::vector<std::string>{"huge.mbl"});
}

TEST(TalkFileTest, PipesSocketsAndFoldersAreRefusedWithoutWaiting) {
    // Opening a pipe waits for a partner: neither reading nor writing may open one at all.
    TempFolder folder;
    ::mkfifo(folder.file("pipe.mbl").c_str(), 0600);
    std::filesystem::create_symlink(folder.file("pipe.mbl"), folder.file("link.mbl"));
    std::filesystem::create_directory(folder.file("folder.mbl"));
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = folder.file("socket.mbl");
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    auto state = std::make_unique<AppState>();
    state->TalkTrack.length() = 9;
    for (const char* name : {"pipe.mbl", "link.mbl", "folder.mbl", "socket.mbl"}) {
        SCOPED_TRACE(name);
        const std::string path = folder.file(name);
        const Result<> read = ReadTalkFile(*state, path);
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.path(), path);
        EXPECT_EQ(read.kind(), ErrorKind::NotRegularFile);
        EXPECT_NE(read.error().find("not a regular file"), std::string::npos) << read.error();
        // A refused read leaves the earlier talk in place, so the length set to 9 above is
        // unchanged.
        EXPECT_EQ(state->TalkTrack.length(), SmallValue(9));

        const Result<> written = WriteTalkFile(*state, path);
        ASSERT_FALSE(written.ok());
        EXPECT_NE(written.error().find("not a regular file"), std::string::npos) << written.error();
    }
    ::close(sock);
    // The refused writes left the pipe and the folder as they were rather than replacing them with
    // a file.
    EXPECT_TRUE(std::filesystem::is_fifo(folder.file("pipe.mbl")));
    EXPECT_TRUE(std::filesystem::is_directory(folder.file("folder.mbl")));
}

}  // namespace
}  // namespace mumblo
