/*
 * Builds WAVE files byte by byte, opens them with WaveStream::open for a target AudioFormat and
 * reads the converted frames back. The checks cover decoding of each sample type to the same value
 * and A-law and µ-law expansion. Resampling must keep both the length and the position of a click.
 * Open must refuse what cannot be played, with the right ErrorKind and message, without blocking
 * on a FIFO. Open results are Result values whose ok, value, kind and error give the stream or the
 * refusal.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/WaveStream.h"
#include "tests/support/FileBytes.h"
#include "tests/support/Succeeded.h"

namespace mumblo {
namespace {

using test::PutLe;

constexpr std::uint16_t kPcm = 1;
constexpr std::uint16_t kFloat = 3;
constexpr std::uint16_t kExtensible = 0xFFFE;

// A wave file with the given format chunk fields; `before` goes between the format and data
// chunks. An extensible format carries `subFormat` as its sub-format's first field.
std::string Wave(std::uint16_t tag, int channels, std::uint32_t rate, int bits,
                 const std::string& data, const std::string& before = {},
                 std::uint16_t subFormat = 0) {
    std::string fmt;
    PutLe(fmt, tag, 2);
    PutLe(fmt, static_cast<std::uint32_t>(channels), 2);
    PutLe(fmt, rate, 4);
    // Byte rate is rate times block size: 8000 Hz mono 16-bit gives 16000; with no channels it is
    // 0.
    PutLe(fmt, rate * static_cast<std::uint32_t>(channels * bits / 8), 4);
    PutLe(fmt, static_cast<std::uint32_t>(channels * bits / 8), 2);
    PutLe(fmt, static_cast<std::uint32_t>(bits), 2);
    if (tag == kExtensible) {
        // The 22-byte extension of an extensible format: its size, valid bits, a channel mask of
        // 0, then a 16-byte sub-format whose first two bytes are the tag and the rest filler.
        PutLe(fmt, 22, 2);
        PutLe(fmt, static_cast<std::uint32_t>(bits), 2);
        PutLe(fmt, 0, 4);
        PutLe(fmt, subFormat, 2);
        fmt += std::string(14, '\x01');
    }
    std::string body = "WAVEfmt ";
    // The format chunk is 16 bytes, or 40 when extensible; `before` is inserted raw, so it must
    // carry its own chunk header.
    PutLe(body, static_cast<std::uint32_t>(fmt.size()), 4);
    body += fmt + before + "data";
    PutLe(body, static_cast<std::uint32_t>(data.size()), 4);
    body += data;
    std::string out = "RIFF";
    // The RIFF size counts everything after its own field, starting with "WAVE".
    PutLe(out, static_cast<std::uint32_t>(body.size()), 4);
    return out + body;
}

// `count` copies of one sample's bytes.
std::string Repeat(const std::string& sample, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += sample;
    }
    return out;
}

// Copies the value's bytes in host order, which matches the file's little-endian layout only on a
// little-endian host.
template <class T>
std::string Bytes(T value) {
    std::string out(sizeof value, '\0');
    std::memcpy(out.data(), &value, sizeof value);
    return out;
}

class WaveStreamTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    std::string file(const std::string& name, const std::string& contents) {
        const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }
    // Every frame of the sound, read in pieces of `piece` bytes.
    static std::vector<float> readAll(WaveStream& stream, std::size_t piece) {
        // The buffer holds piece / 4 floats, so this assumes a Float32 output format.
        std::vector<float> out;
        std::vector<float> buffer(piece / sizeof(float));
        for (;;) {
            const Result<std::size_t> got = stream.read(buffer.data(), piece);
            EXPECT_TRUE(got.ok());
            if (!got.ok() || got.value() == 0) {
                return out;
            }
            // Every read must return whole output frames, never a split one.
            EXPECT_EQ(got.value() % static_cast<std::size_t>(FrameBytes(stream.output())), 0u);
            out.insert(out.end(), buffer.begin(), buffer.begin() + got.value() / sizeof(float));
        }
    }

    QTemporaryDir dir;
    // The target most tests convert to: 8 kHz mono Float32, the same rate as most sources, so
    // those values pass through unresampled.
    const AudioFormat monoFloat8k{8000, 1, SampleType::Float32};
};

TEST_F(WaveStreamTest, EverySampleTypeReadsAsTheSameValue) {
    const std::string list = "LIST" + Bytes<std::uint32_t>(3) + "abc" + std::string(1, '\0');
    const struct {
        const char* label;
        std::string wave;
    } cases[] = {
        {"8-bit", Wave(kPcm, 1, 8000, 8, Repeat("\xC0", 80))},
        {"16-bit", Wave(kPcm, 1, 8000, 16, Repeat(Bytes<std::int16_t>(16384), 80))},
        {"24-bit", Wave(kPcm, 1, 8000, 24, Repeat(std::string("\x00\x00\x40", 3), 80))},
        {"32-bit", Wave(kPcm, 1, 8000, 32, Repeat(Bytes<std::int32_t>(0x40000000), 80))},
        {"32-bit float", Wave(kFloat, 1, 8000, 32, Repeat(Bytes(0.5f), 80))},
        {"64-bit float", Wave(kFloat, 1, 8000, 64, Repeat(Bytes(0.5), 80))},
        {"extensible 16-bit",
         Wave(kExtensible, 1, 8000, 16, Repeat(Bytes<std::int16_t>(16384), 80), {}, kPcm)},
        {"an odd-sized chunk before the data", Wave(kPcm, 1, 8000, 8, Repeat("\xC0", 80), list)},
        {"a stray byte after the last frame",
         Wave(kPcm, 1, 8000, 16, Repeat(Bytes<std::int16_t>(16384), 80) + "\x01")},
    };
    // Each case encodes half of full scale: unsigned 8-bit 0xC0 is 64 above 128, 16384 of 32768,
    // 24-bit 0x400000, 0x40000000 of 2^31, and 0.5 as float.
    for (const auto& c : cases) {
        // The LIST chunk holds 3 bytes plus a pad byte, so a reader must skip to the next even
        // offset to find the data chunk.
        SCOPED_TRACE(c.label);
        auto opened = WaveStream::open(file("w.wav", c.wave), monoFloat8k);
        ASSERT_TRUE(opened.ok()) << opened.error();
        WaveStream& stream = *opened.value();
        EXPECT_EQ(stream.source().rate, 8000);
        // The stray-byte case has 161 data bytes: 80 whole 16-bit frames and one byte that forms
        // no frame.
        EXPECT_EQ(stream.sourceFrames(), 80);
        EXPECT_DOUBLE_EQ(stream.seconds(), 0.01);
        // 64-byte pieces are 16 floats, so the 80 frames take five reads before the empty one.
        const std::vector<float> samples = readAll(stream, 64);
        ASSERT_EQ(samples.size(), 80u);
        for (float s : samples) {
            ASSERT_FLOAT_EQ(s, 0.5f);
        }
    }
}

// Telephone sound: each law's codes expand to their standard 16-bit values, the extremes and the
// smallest steps around silence included.
TEST_F(WaveStreamTest, ALawAndMuLawExpandToTheirValues) {
    // Format tags 6 and 7 are the WAVE tags for A-law and µ-law.
    constexpr std::uint16_t kALaw = 6;
    constexpr std::uint16_t kMuLaw = 7;
    const struct {
        const char* label;
        std::uint16_t tag;
        std::string codes;
        std::vector<int> values;
    } cases[] = {
        {"A-law", kALaw, "\xD5\x55\xAA\x2A\xD4", {8, -8, 32256, -32256, 24}},
        {"\u00b5-law", kMuLaw, std::string("\xFF\x7F\x80\x00\xFE", 5), {0, 0, 32124, -32124, 8}},
    };
    const AudioFormat mono16{8000, 1, SampleType::Int16};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto opened = WaveStream::open(file("law.wav", Wave(c.tag, 1, 8000, 8, c.codes)), mono16);
        ASSERT_TRUE(opened.ok()) << opened.error();
        // One slot more than there are codes: the read must return only as many bytes as the file
        // holds, 2 per code.
        std::vector<std::int16_t> samples(c.values.size() + 1);
        const Result<std::size_t> read = opened.value()->read(samples.data(), samples.size() * 2);
        ASSERT_TRUE(read.ok());
        ASSERT_EQ(read.value(), c.values.size() * 2);
        EXPECT_EQ(std::vector<int>(samples.begin(), samples.end() - 1), c.values);
    }
}

// A second of silence with one click at 100 ms keeps its length and its click's place through
// any change of rate, read in pieces of any size: a converter that drops frames would let the
// pictures drift off the sound.
TEST_F(WaveStreamTest, ConversionKeepsTheLengthAndTheTimingBetweenTheExtremeRates) {
    const struct {
        int from;
        int to;
        std::size_t piece;  // bytes asked for at a time
    } cases[] = {
        {1000, 768000, 4096}, {768000, 1000, 4},   {44100, 48000, 1000},
        {48000, 44100, 4096}, {8000, 44100, 8192}, {96000, 48000, 60000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " Hz to " << c.to << " Hz");
        std::string samples;
        // One second of source frames with a single click of 30000 at frame from / 10, which is
        // 100 ms.
        for (int i = 0; i < c.from; ++i) {
            PutLe(samples, i == c.from / 10 ? 30000u : 0u, 2);
        }
        auto opened = WaveStream::open(
            file("r.wav", Wave(kPcm, 1, static_cast<std::uint32_t>(c.from), 16, samples)),
            {c.to, 1, SampleType::Float32});
        ASSERT_TRUE(opened.ok()) << opened.error();
        const std::vector<float> out = readAll(*opened.value(), c.piece);
        // The output must be exactly one second at the new rate; at 44100 to 48000 that is 48000
        // frames.
        EXPECT_EQ(out.size(), static_cast<std::size_t>(c.to));
        std::size_t loudest = 0;
        for (std::size_t i = 0; i < out.size(); ++i) {
            if (std::fabs(out[i]) > std::fabs(out[loudest])) {
                loudest = i;
            }
        }
        // The click's frame at the new rate must be within 0.05 ms of 100 ms: for 44100 to 48000,
        // source frame 4410 near output frame 4800.
        EXPECT_NEAR(static_cast<double>(loudest) * 1000.0 / c.to, 100.0, 0.05);
    }
}

TEST_F(WaveStreamTest, RefusesWhatItCannotPlayWithoutReadingTheSound) {
    const std::string eighty = Repeat("\x80", 80);
    const std::string good = Wave(kPcm, 1, 8000, 8, eighty);
    // The FIFO is made once and has no writer, so a plain blocking open for reading would wait for
    // ever.
    ASSERT_EQ(::mkfifo(dir.filePath(QStringLiteral("fifo.wav")).toStdString().c_str(), 0600), 0);
    constexpr ErrorKind kUnplayed = ErrorKind::Other;
    constexpr ErrorKind kDamaged = ErrorKind::Damaged;
    const struct {
        const char* label;
        std::string path;
        ErrorKind kind;
    } cases[] = {
        {"1 Hz", file("1hz.wav", Wave(kPcm, 1, 1, 8, eighty)), kUnplayed},
        {"999 Hz", file("999.wav", Wave(kPcm, 1, 999, 8, eighty)), kUnplayed},
        {"768,001 Hz", file("768001.wav", Wave(kPcm, 1, 768001, 8, eighty)), kUnplayed},
        {"16 MHz", file("16mhz.wav", Wave(kPcm, 2, 16'000'000, 16, eighty)), kUnplayed},
        {"no channels", file("mute.wav", Wave(kPcm, 0, 8000, 8, eighty)), kUnplayed},
        {"nine channels", file("nine.wav", Wave(kPcm, 9, 8000, 8, Repeat(eighty, 9))), kUnplayed},
        {"compressed", file("adpcm.wav", Wave(2, 1, 8000, 4, eighty)), kUnplayed},
        {"12 bits", file("12.wav", Wave(kPcm, 1, 8000, 12, eighty)), kUnplayed},
        {"16-bit float", file("f16.wav", Wave(kFloat, 1, 8000, 16, eighty)), kUnplayed},
        {"extensible, compressed", file("ext.wav", Wave(kExtensible, 1, 8000, 16, eighty, {}, 2)),
         kUnplayed},
        {"no frames", file("none.wav", Wave(kPcm, 2, 8000, 16, "")), kUnplayed},
        {"less than a frame", file("half.wav", Wave(kPcm, 2, 8000, 16, "\x01\x02")), kUnplayed},
        {"no data chunk", file("nodata.wav", good.substr(0, 36)), kDamaged},
        {"not a wave", file("text.wav", std::string(200, 'x')), kDamaged},
        {"empty", file("empty.wav", ""), kDamaged},
        {"missing", dir.filePath(QStringLiteral("gone.wav")).toStdString(), ErrorKind::NotFound},
        {"folder", dir.path().toStdString(), ErrorKind::NotRegularFile},
        {"device", "/dev/zero", ErrorKind::NotRegularFile},
        {"FIFO", dir.filePath(QStringLiteral("fifo.wav")).toStdString(), ErrorKind::NotRegularFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A reader that waited for a writer would never come back: the test lets it go after a
        // while by becoming a writer itself.
        std::atomic<bool> done{false};
        std::optional<ErrorKind> refusal;
        std::thread opener([&] {
            const auto opened = WaveStream::open(c.path, monoFloat8k);
            if (!opened.ok()) {
                refusal = opened.kind();
            }
            done = true;
        });
        // Waits up to 200 × 10 ms, 2 s, for the open to finish on its own.
        for (int i = 0; i < 200 && !done; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        int writer = -1;
        if (!done) {
            // Opening read-write without blocking makes this process the FIFO's writer, so a
            // blocked reader is released and the thread can be joined; a writer left at -1 shows
            // open never had to be released.
            writer = ::open(c.path.c_str(), O_RDWR | O_NONBLOCK);
        }
        opener.join();
        if (writer >= 0) {
            ::close(writer);
        }
        EXPECT_EQ(refusal, c.kind);
        EXPECT_EQ(writer, -1) << "opening waited for a writer";
    }
    EXPECT_TRUE(WaveStream::open(file("good.wav", good), monoFloat8k).ok());
    // A header that claims more sound than the file holds: what it holds plays.
    const auto cut =
        WaveStream::open(file("short.wav", good.substr(0, good.size() - 30)), monoFloat8k);
    ASSERT_TRUE(cut.ok());
    // The header claims 80 frames but 30 bytes were cut off, leaving 50 one-byte frames.
    EXPECT_EQ(cut.value()->sourceFrames(), 50);

    // A refusal says what the sound is, so that the user knows what to convert it to.
    const struct {
        const char* name;
        const char* says;
    } told[] = {
        {"adpcm.wav",
         "compressed sound (MS ADPCM): only PCM, floating-point, A-law and \u00b5-law sound is "
         "read"},
        {"ext.wav",
         "compressed sound (MS ADPCM): only PCM, floating-point, A-law and \u00b5-law sound is "
         "read"},
        {"12.wav", "unsupported sample format (12-bit samples)"},
    };
    // These paths are the files written for the refusal cases above, still in the temporary
    // directory.
    for (const auto& t : told) {
        EXPECT_EQ(
            WaveStream::open(dir.filePath(QString::fromUtf8(t.name)).toStdString(), monoFloat8k)
                .error(),
            t.says);
    }
}

}  // namespace
}  // namespace mumblo
