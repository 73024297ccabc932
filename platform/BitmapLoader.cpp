#include "platform/BitmapLoader.h"

#include <QFile>
#include <QFileInfo>
#include <QImageIOHandler>
#include <QImageReader>
#include <array>
#include <bit>
#include <cstdint>
#include <optional>

#include "platform/RegularFile.h"

namespace mumblo {

namespace {

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiRle8 = 1;
constexpr std::uint32_t kBiRle4 = 2;
constexpr std::uint32_t kBiBitFields = 3;
constexpr std::uint32_t kBiAlphaBitFields = 6;
constexpr qint64 kInfoStart = 14;    // the info header follows the 14-byte file header
constexpr qint64 kMasksStart = 54;   // masks follow a 40-byte header, or lie inside a longer one
constexpr qint64 kHeadersSize = 66;  // up to the end of the blue mask

std::uint32_t ReadLe(const QByteArray& bytes, qint64 at, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) {
        value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    }
    return value;
}

// One colour channel of a pixel word: the bits under `mask`, scaled to 0..255 with rounding, so
// that a channel of any width has its full value as 255. A channel without bits is 0.
class Channel {
public:
    explicit Channel(std::uint32_t mask)
        : mask_(mask), shift_(mask == 0 ? 0 : std::countr_zero(mask)), top_(mask >> shift_) {}
    int operator()(std::uint32_t word) const {
        if (top_ == 0) {
            return 0;
        }
        const std::uint64_t value = (word & mask_) >> shift_;
        return static_cast<int>((value * 255 + top_ / 2) / top_);
    }

private:
    std::uint32_t mask_;
    int shift_;
    std::uint64_t top_;
};

// Decodes an uncompressed bitmap of 16 or 32 bits per pixel whose colours lie under bit masks
// (given, or 5-5-5 by default for 16 bits). Qt's decoder widens channels of fewer than 8 bits by
// shifting (a 5-bit white becomes 248, not 255) and misreads channels of more than 8 bits, so these
// are decoded here. Nothing when the file is of another kind, or not readable as this one; Qt's
// decoder then decides. A bitmap of this kind that is too large to allocate, or cut short, is
// refused with the kind of the refusal (TooLarge, Damaged) and an empty message.
std::optional<Result<QImage>> DecodeBitFields(QFile& file) {
    const QByteArray head = file.read(kHeadersSize);
    if (head.size() < kMasksStart || !head.startsWith("BM")) {
        return std::nullopt;
    }
    const std::uint32_t dataStart = ReadLe(head, 10, 4);
    const std::uint32_t infoSize = ReadLe(head, kInfoStart, 4);
    const auto width = static_cast<std::int32_t>(ReadLe(head, 18, 4));
    const auto height = static_cast<std::int32_t>(ReadLe(head, 22, 4));
    const std::uint32_t planes = ReadLe(head, 26, 2);
    const std::uint32_t bits = ReadLe(head, 28, 2);
    const std::uint32_t compression = ReadLe(head, 30, 4);
    // Windows info headers only: OS/2 headers give compression 3 another meaning.
    const bool windowsHeader =
        infoSize == 40 || infoSize == 52 || infoSize == 56 || infoSize == 108 || infoSize == 124;
    const bool masked = compression == kBiBitFields || compression == kBiAlphaBitFields;
    if (!windowsHeader || planes != 1 || (bits != 16 && bits != 32) ||
        !(masked || (compression == kBiRgb && bits == 16)) || width <= 0 || height == 0 ||
        height == INT32_MIN || dataStart < kInfoStart + infoSize ||
        (masked && head.size() < kHeadersSize)) {
        return std::nullopt;
    }
    std::array<std::uint32_t, 3> masks = {0x7C00, 0x03E0, 0x001F};
    if (masked) {
        for (int i = 0; i < 3; ++i) {
            masks[i] = ReadLe(head, kMasksStart + 4 * i, 4);
        }
    }
    const int rows = height < 0 ? -height : height;
    QImage image;
    if (!QImageIOHandler::allocateImage(QSize(width, rows), QImage::Format_RGB32, &image)) {
        return Result<QImage>::failure({}, ErrorKind::TooLarge);
    }
    const qint64 stride = (static_cast<qint64>(width) * bits + 31) / 32 * 4;
    if (!file.seek(dataStart)) {
        return Result<QImage>::failure({}, ErrorKind::Damaged);
    }
    const QByteArray data = file.read(stride * rows);
    if (data.size() < stride * rows) {
        return Result<QImage>::failure({}, ErrorKind::Damaged);  // cut short
    }
    const Channel red(masks[0]), green(masks[1]), blue(masks[2]);
    const int bytesPerPixel = static_cast<int>(bits / 8);
    for (int row = 0; row < rows; ++row) {
        // Bottom row first, unless the height is negative.
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(height < 0 ? row : rows - 1 - row));
        const auto* in = reinterpret_cast<const std::uint8_t*>(data.constData()) + row * stride;
        for (int x = 0; x < width; ++x, in += bytesPerPixel) {
            std::uint32_t word = in[0] | (in[1] << 8);
            if (bytesPerPixel == 4) {
                word |= static_cast<std::uint32_t>(in[2]) << 16 | static_cast<std::uint32_t>(in[3])
                                                                      << 24;
            }
            out[x] = qRgb(red(word), green(word), blue(word));
        }
    }
    return Result<QImage>::success(std::move(image));
}

// Whether the file holds all the pixel data its headers promise. An uncompressed bitmap needs its
// every row; a run-length one must reach its end-of-bitmap mark or the end of its last row before
// the file ends (a mark may end it early: the pixels it skips are defined as the first colour).
// Headers this does not know, and other compressions, are left to Qt's decoder.
bool HoldsAllItsPixels(QFile& file) {
    const QByteArray head = file.read(kHeadersSize);
    if (head.size() < 26 || !head.startsWith("BM")) {
        return true;
    }
    const std::uint32_t dataStart = ReadLe(head, 10, 4);
    const std::uint32_t infoSize = ReadLe(head, kInfoStart, 4);
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::uint32_t bits = 0;
    std::uint32_t compression = kBiRgb;
    if (infoSize == 12) {  // the oldest header: 16-bit sizes, no compression
        width = ReadLe(head, 18, 2);
        height = static_cast<std::int16_t>(ReadLe(head, 20, 2));
        bits = ReadLe(head, 24, 2);
    } else if (infoSize >= 40 && head.size() >= 34) {
        width = static_cast<std::int32_t>(ReadLe(head, 18, 4));
        height = static_cast<std::int32_t>(ReadLe(head, 22, 4));
        bits = ReadLe(head, 28, 2);
        compression = ReadLe(head, 30, 4);
    } else {
        return true;
    }
    const std::int64_t rows = height < 0 ? -height : height;
    if (width <= 0 || rows == 0 || dataStart < kInfoStart + infoSize) {
        return true;  // Qt's decoder refuses these itself
    }
    const bool windowsHeader =
        infoSize == 40 || infoSize == 52 || infoSize == 56 || infoSize == 108 || infoSize == 124;
    const bool uncompressed =
        compression == kBiRgb ||
        (windowsHeader && (compression == kBiBitFields || compression == kBiAlphaBitFields));
    if (uncompressed) {
        const std::int64_t stride = (width * bits + 31) / 32 * 4;
        return file.size() >= static_cast<std::int64_t>(dataStart) + stride * rows;
    }
    const bool rle8 = windowsHeader && compression == kBiRle8 && bits == 8;
    const bool rle4 = windowsHeader && compression == kBiRle4 && bits == 4;
    if (!rle8 && !rle4) {
        return true;
    }
    if (!file.seek(dataStart)) {
        return false;
    }
    const QByteArray data = file.readAll();
    const auto* at = reinterpret_cast<const std::uint8_t*>(data.constData());
    const auto* end = at + data.size();
    std::int64_t row = 0;
    while (end - at >= 2) {
        const std::uint8_t count = at[0];
        const std::uint8_t code = at[1];
        at += 2;
        if (count > 0) {
            continue;  // a run of `count` pixels
        }
        if (code == 0) {  // end of a row
            if (++row >= rows) {
                return true;
            }
        } else if (code == 1) {  // end of the bitmap
            return true;
        } else if (code == 2) {  // a skip right and down
            if (end - at < 2) {
                return false;
            }
            row += at[1];
            at += 2;
            if (row >= rows) {
                return true;
            }
        } else {  // `code` pixels given one by one, padded to a whole word
            const std::int64_t bytes = rle8 ? code : (code + 1) / 2;
            const std::int64_t padded = (bytes + 1) / 2 * 2;
            if (end - at < padded) {
                return false;
            }
            at += padded;
        }
    }
    return false;
}

}  // namespace

Result<> OpenForReading(const std::string& path, QFile& file) {
    Result<RegularFile> opened = RegularFile::openForReading(path);
    if (!opened.ok()) {
        return opened.why();
    }
    if (!file.open(opened.value().release(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        return Failure{file.errorString().toStdString(), ErrorKind::Other, path};
    }
    return {};
}

Failure CannotLoad(const std::string& path, ErrorKind kind, const char* what) {
    const std::string shownName = QFileInfo(QString::fromStdString(path)).fileName().toStdString();
    return Failure{"The picture \"" + shownName +
                       "\" cannot be loaded: it is missing, damaged or not a " + what + ".",
                   kind, path};
}

Result<QImage> LoadBitmap(const std::string& path) {
    const auto failure = [&](ErrorKind kind) { return CannotLoad(path, kind, "bitmap"); };

    QFile file;
    if (const Result<> opened = OpenForReading(path, file); !opened.ok()) {
        return failure(opened.kind());
    }
    if (!HoldsAllItsPixels(file) || !file.seek(0)) {
        return failure(ErrorKind::Damaged);
    }
    if (std::optional<Result<QImage>> decoded = DecodeBitFields(file)) {
        return decoded->ok() ? std::move(*decoded) : failure(decoded->kind());
    }
    if (!file.seek(0)) {
        return failure(ErrorKind::Damaged);
    }

    QImageReader reader(&file, "bmp");
    // Qt's decoder writes only the pixels a file defines: the pixels an RLE file skips would keep
    // whatever the memory held before. The decoder fills a picture of the right size and format in
    // place, so it is handed a cleared one: those pixels come out black, or in the palette's first
    // colour for a palette bitmap. The picture is allocated through Qt's own check, so a bitmap
    // that claims an absurd size is still refused above Qt's allocation limit, which stays at its
    // default.
    QImage image;
    const QSize size = reader.size();
    const QImage::Format format = reader.imageFormat();
    if (size.isValid() && format != QImage::Format_Invalid &&
        QImageIOHandler::allocateImage(size, format, &image)) {
        if (image.depth() <= 8) {
            image.fill(0u);  // palette index 0
        } else {
            image.fill(Qt::black);
        }
    }
    if (!reader.read(&image) || image.isNull()) {
        return failure(ErrorKind::Damaged);
    }
    if (image.format() != QImage::Format_RGB32) {
        image = image.convertToFormat(QImage::Format_RGB32);
    }
    return Result<QImage>::success(std::move(image));
}

}  // namespace mumblo
