#include "platform/WaveStream.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include "platform/RegularFile.h"

namespace mumblo {

namespace {

// Converted frames made at a time (the source frames read for them follow from the two rates),
// so that memory stays at a few hundred KB even when a 1 kHz sound is raised to 768 kHz.
constexpr std::int64_t kOutputPiece = 8192;
// Chunks looked at before the data chunk; real files have a handful.
constexpr int kMostChunks = 256;

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatMsAdpcm = 2;
constexpr std::uint16_t kFormatALaw = 6;
constexpr std::uint16_t kFormatMuLaw = 7;
constexpr std::uint16_t kFormatImaAdpcm = 0x11;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;

std::uint32_t Le(const unsigned char* p, int bytes) {
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        value = (value << 8) | p[i];
    }
    return value;
}

// How the file's samples reach the converter: as they stand, or widened first.
enum class Widening { None, Int24ToInt32, ALawToInt16, MuLawToInt16 };

// The 16-bit values of the telephone companding laws' 8-bit codes (each law's standard
// expansion, exact: the code's segment and step).
std::int16_t FromALaw(std::uint8_t code) {
    code ^= 0x55;
    int value = (code & 0x0F) << 4;
    const int segment = (code & 0x70) >> 4;
    value += segment == 0 ? 8 : 0x108;
    if (segment > 1) {
        value <<= segment - 1;
    }
    return static_cast<std::int16_t>((code & 0x80) ? value : -value);
}

std::int16_t FromMuLaw(std::uint8_t code) {
    code = static_cast<std::uint8_t>(~code);
    int value = (((code & 0x0F) << 3) + 0x84) << ((code & 0x70) >> 4);
    return static_cast<std::int16_t>((code & 0x80) ? 0x84 - value : value - 0x84);
}

// Reads exactly `size` bytes at `offset`; false on a short read or an error.
bool ReadAt(const RegularFile& file, void* out, std::size_t size, std::int64_t offset) {
    const Result<std::size_t> got = file.readAt(out, size, static_cast<std::uint64_t>(offset));
    return got.ok() && got.value() == size;
}

}  // namespace

int FrameBytes(const AudioFormat& format) {
    return format.channels * (format.type == SampleType::Int16 ? 2 : 4);
}

struct WaveStream::Impl {
    std::string path;
    std::optional<RegularFile> file;  // set once opened
    std::int64_t next = 0;            // file offset of the next source byte
    std::int64_t end = 0;             // file offset just past the last whole frame
    int fileFrameBytes = 0;
    std::int64_t sourcePiece = 0;  // source frames read at a time
    Widening widening = Widening::None;
    SwrContext* converter = nullptr;
    bool flushed = false;
    std::vector<std::uint8_t> raw;
    std::vector<std::uint8_t> widened;
    // Converted frames not yet handed out: bytes [taken, size) of `converted`.
    std::vector<std::uint8_t> converted;
    std::size_t convertedSize = 0;
    std::size_t taken = 0;

    ~Impl() { swr_free(&converter); }
};

WaveStream::WaveStream(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
WaveStream::~WaveStream() = default;

Result<std::unique_ptr<WaveStream>> WaveStream::open(const std::string& path, AudioFormat output) {
    using R = Result<std::unique_ptr<WaveStream>>;
    const auto damaged = [&](const char* why) { return Failure{why, ErrorKind::Damaged, path}; };
    const auto unsupported = [&](const std::string& why) {
        return Failure{why, ErrorKind::Other, path};
    };
    auto impl = std::make_unique<Impl>();
    impl->path = path;
    Result<RegularFile> opened = RegularFile::openForReading(path);
    if (!opened.ok()) {
        const std::string why = opened.kind() == ErrorKind::NotRegularFile
                                    ? std::string("not a regular file")
                                    : "the file cannot be opened: " + opened.error();
        return Failure{why, opened.kind(), path};
    }
    const RegularFile& file = impl->file.emplace(std::move(opened.value()));
    const auto fileSize = static_cast<std::int64_t>(file.size());

    unsigned char riff[12];
    if (!ReadAt(file, riff, sizeof riff, 0) || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0) {
        return damaged("not a wave file");
    }
    std::array<unsigned char, 40> fmt{};
    bool haveFmt = false;
    std::int64_t dataAt = -1;
    std::int64_t dataSize = 0;
    std::int64_t at = 12;
    for (int chunk = 0; chunk < kMostChunks && dataAt < 0; ++chunk) {
        unsigned char head[8];
        if (!ReadAt(file, head, sizeof head, at)) {
            break;
        }
        const std::int64_t size = Le(head + 4, 4);
        const std::int64_t body = at + 8;
        if (std::memcmp(head, "fmt ", 4) == 0) {
            if (size < 16 ||
                !ReadAt(file, fmt.data(), std::min<std::size_t>(size, fmt.size()), body)) {
                return damaged("damaged format chunk");
            }
            haveFmt = true;
        } else if (std::memcmp(head, "data", 4) == 0) {
            dataAt = body;
            dataSize = size;
        }
        at = body + size + (size & 1);  // chunks are padded to an even length
    }
    if (!haveFmt || dataAt < 0) {
        return damaged("no format or no sound data");
    }
    // A header that claims more sound than the file holds (a recording cut short, a stream
    // written with a placeholder length): what the file holds plays.
    dataSize = std::min(dataSize, fileSize - dataAt);

    std::uint16_t tag = static_cast<std::uint16_t>(Le(&fmt[0], 2));
    const int channels = static_cast<int>(Le(&fmt[2], 2));
    const std::uint32_t rate = Le(&fmt[4], 4);
    const int blockAlign = static_cast<int>(Le(&fmt[12], 2));
    const int bits = static_cast<int>(Le(&fmt[14], 2));
    if (tag == kFormatExtensible) {
        tag = static_cast<std::uint16_t>(Le(&fmt[24], 2));  // the sub-format's first field
    }
    if (const char* problem = SoundShapeProblem(rate, channels); *problem != '\0') {
        return unsupported(problem);
    }
    const bool companded = (tag == kFormatALaw || tag == kFormatMuLaw) && bits == 8;
    if (tag != kFormatPcm && tag != kFormatFloat && !companded) {
        // Compressed sound: say which, so that the user knows what to convert.
        const char* name = tag == kFormatMsAdpcm    ? "MS ADPCM"
                           : tag == kFormatImaAdpcm ? "IMA ADPCM"
                           : tag == kFormatALaw     ? "A-law"
                           : tag == kFormatMuLaw    ? "\u00b5-law"
                                                    : nullptr;
        return unsupported(name ? std::string("compressed sound (") + name +
                                      "): only PCM, floating-point, A-law and \u00b5-law sound "
                                      "is read"
                                : "unsupported sample format (format tag " + std::to_string(tag) +
                                      "): only PCM, floating-point, A-law and \u00b5-law sound "
                                      "is read");
    }
    if (bits % 8 != 0) {
        return unsupported("unsupported sample format (" + std::to_string(bits) + "-bit samples)");
    }
    if (blockAlign != channels * bits / 8) {
        return unsupported("unsupported channel layout");
    }
    if (dataSize / blockAlign == 0) {
        return unsupported("the sound holds no frames");
    }
    // Wave files are little-endian, as is every machine this runs on.
    AVSampleFormat given = AV_SAMPLE_FMT_NONE;
    if (tag == kFormatPcm && bits == 8) {
        given = AV_SAMPLE_FMT_U8;
    } else if (tag == kFormatPcm && bits == 16) {
        given = AV_SAMPLE_FMT_S16;
    } else if (tag == kFormatPcm && bits == 24) {
        given = AV_SAMPLE_FMT_S32;
        impl->widening = Widening::Int24ToInt32;
    } else if (tag == kFormatPcm && bits == 32) {
        given = AV_SAMPLE_FMT_S32;
    } else if (tag == kFormatFloat && bits == 32) {
        given = AV_SAMPLE_FMT_FLT;
    } else if (tag == kFormatFloat && bits == 64) {
        given = AV_SAMPLE_FMT_DBL;
    } else if (companded) {
        given = AV_SAMPLE_FMT_S16;
        impl->widening = tag == kFormatALaw ? Widening::ALawToInt16 : Widening::MuLawToInt16;
    } else {
        return unsupported("unsupported sample format");
    }
    if (output.rate < kLowestRate || output.rate > kHighestRate || output.channels < 1 ||
        output.channels > kMostChannels) {
        return unsupported("unsupported output format");
    }
    const AVSampleFormat wanted =
        output.type == SampleType::Int16 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLT;
    AVChannelLayout fromLayout{};
    AVChannelLayout toLayout{};
    av_channel_layout_default(&fromLayout, channels);
    av_channel_layout_default(&toLayout, output.channels);
    const bool made =
        swr_alloc_set_opts2(&impl->converter, &toLayout, wanted, output.rate, &fromLayout, given,
                            static_cast<int>(rate), 0, nullptr) == 0 &&
        swr_init(impl->converter) == 0;
    av_channel_layout_uninit(&fromLayout);
    av_channel_layout_uninit(&toLayout);
    if (!made) {
        return unsupported("the sound cannot be converted");
    }
    impl->sourcePiece =
        std::max<std::int64_t>(1, kOutputPiece * static_cast<std::int64_t>(rate) / output.rate);
    impl->fileFrameBytes = blockAlign;
    impl->next = dataAt;
    impl->end = dataAt + dataSize - dataSize % blockAlign;

    std::unique_ptr<WaveStream> stream(new WaveStream(std::move(impl)));
    stream->source_ = {static_cast<int>(rate), channels,
                       bits <= 16 && tag == kFormatPcm ? SampleType::Int16 : SampleType::Float32};
    stream->output_ = output;
    stream->sourceFrames_ = dataSize / blockAlign;
    return R::success(std::move(stream));
}

// Converts the next piece of the file into `converted`, or what the converter still holds once the
// file is all read. Fails when the file could not be read (or ends sooner than when it was opened)
// or the converter failed.
Result<> WaveStream::refill() {
    Impl& d = *impl_;
    const auto cannotRead = [&](ErrorKind kind) {
        return Failure{"the file cannot be read", kind, d.path};
    };
    const std::size_t outFrame = static_cast<std::size_t>(FrameBytes(output_));
    d.taken = 0;
    d.convertedSize = 0;
    const std::uint8_t* in = nullptr;
    int inFrames = 0;
    if (d.next < d.end) {
        const std::int64_t frames =
            std::min<std::int64_t>(d.sourcePiece, (d.end - d.next) / d.fileFrameBytes);
        const std::size_t size = static_cast<std::size_t>(frames * d.fileFrameBytes);
        d.raw.resize(size);
        const Result<std::size_t> got =
            d.file->readAt(d.raw.data(), size, static_cast<std::uint64_t>(d.next));
        if (!got.ok() || got.value() != size) {
            return cannotRead(got.ok() ? ErrorKind::Damaged : got.kind());
        }
        d.next += static_cast<std::int64_t>(size);
        in = d.raw.data();
        inFrames = static_cast<int>(frames);
        if (d.widening == Widening::Int24ToInt32) {
            d.widened.resize(size / 3 * 4);
            for (std::size_t i = 0, o = 0; i < size; i += 3, o += 4) {
                d.widened[o] = 0;
                std::memcpy(&d.widened[o + 1], &d.raw[i], 3);
            }
            in = d.widened.data();
        } else if (d.widening == Widening::ALawToInt16 || d.widening == Widening::MuLawToInt16) {
            d.widened.resize(size * 2);
            const auto expand = d.widening == Widening::ALawToInt16 ? FromALaw : FromMuLaw;
            for (std::size_t i = 0; i < size; ++i) {
                const std::int16_t value = expand(d.raw[i]);
                std::memcpy(&d.widened[2 * i], &value, 2);
            }
            in = d.widened.data();
        }
    }
    // Without input the converter hands out what it still holds: the end of the sound.
    const int room = swr_get_out_samples(d.converter, inFrames);
    if (room < 0) {
        return cannotRead(ErrorKind::Other);
    }
    d.converted.resize(static_cast<std::size_t>(room) * outFrame);
    std::uint8_t* out = d.converted.data();
    const int got = swr_convert(d.converter, &out, room, in == nullptr ? nullptr : &in, inFrames);
    if (got < 0) {
        return cannotRead(ErrorKind::Other);
    }
    d.convertedSize = static_cast<std::size_t>(got) * outFrame;
    if (in == nullptr && got == 0) {
        d.flushed = true;
    }
    return {};
}

Result<std::size_t> WaveStream::read(void* out, std::size_t capacity) {
    Impl& d = *impl_;
    const std::size_t frame = static_cast<std::size_t>(FrameBytes(output_));
    capacity -= capacity % frame;
    auto* bytes = static_cast<std::uint8_t*>(out);
    std::size_t written = 0;
    while (written < capacity) {
        if (d.taken < d.convertedSize) {
            const std::size_t n = std::min(capacity - written, d.convertedSize - d.taken);
            std::memcpy(bytes + written, d.converted.data() + d.taken, n);
            d.taken += n;
            written += n;
            continue;
        }
        if (d.flushed) {
            break;
        }
        if (const Result<> refilled = refill(); !refilled.ok()) {
            d.flushed = true;
            d.next = d.end;
            d.convertedSize = 0;
            return refilled.why();
        }
    }
    return Result<std::size_t>::success(written);
}

}  // namespace mumblo
