/*
 * Tests LoadBitmap on bitmap files built in memory with BitmapFile from width, height, bits per
 * pixel, compression, palette, pixel bytes and optional channel masks, then written into a
 * temporary folder. A successful load must give an RGB32 image of the picture's size, top row
 * first, with colours compared in the program's form through ToColourRef. A refused load must
 * carry a message quoting the file's name, an ErrorKind saying why, and the path exactly as given.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/BitmapLoader.h"
#include "platform/Colour.h"
#include "tests/support/FileBytes.h"
#include "tests/support/Succeeded.h"

namespace mumblo {
namespace {

// The compression codes of the bitmap format's header: plain, 8-bit and 4-bit run lengths, and
// channel masks.
constexpr int kRgb = 0;
constexpr int kRle8 = 1;
constexpr int kRle4 = 2;
constexpr int kBitFields = 3;

using test::BitmapFile;

// Each value is cut to one byte, so 0xFF becomes the byte 0xFF in the file.
std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) {
        out.push_back(static_cast<char>(v));
    }
    return out;
}

// Colours as the program holds them, 0x00BBGGRR.
constexpr std::int32_t kRed = 0x000000FF;
constexpr std::int32_t kGreen = 0x0000FF00;
constexpr std::int32_t kBlue = 0x00FF0000;
constexpr std::int32_t kWhite = 0x00FFFFFF;
constexpr std::int32_t kBlack = 0;
constexpr std::int32_t kSlate = 0x00996633;  // red 0x33, green 0x66, blue 0x99

class BitmapLoaderTest : public ::testing::Test {
protected:
    // Writes the contents into the temporary folder under that name, replacing any earlier file of
    // the name, and gives back the full path.
    std::string file(const std::string& name, const std::string& contents) {
        const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }
    // Removed with its contents when the fixture ends.
    QTemporaryDir dir;
};

TEST_F(BitmapLoaderTest, EveryKindOfBitmapGivesItsPixelsTopLeftFirst) {
    // Palette colours are written as 0xRRGGBB, and rows in the file run bottom first except in the
    // top-down case, whose negative height reverses that. Masked fields scale to 0..255 by their
    // maximum: a 2-bit red field at 1 of 3 gives 255/3 = 85, the 0x000055 expected.
    const struct {
        const char* name;
        std::string contents;
        int width, height;
        std::vector<std::vector<std::int32_t>> rows;  // expected top rows, left to right
    } cases[] = {
        {"1-bit, palette of two colours",
         BitmapFile(3, 2, 1, kRgb, {0xFF0000, 0x0000FF}, Bytes({0xA0, 0, 0, 0, 0x60, 0, 0, 0})),
         3,
         2,
         {{kRed, kBlue, kBlue}, {kBlue, kRed, kBlue}}},
        {"4-bit RLE",
         BitmapFile(4, 2, 4, kRle4, {0x000000, 0x00FF00, 0xFF0000},
                    Bytes({4, 0x12, 0, 0, 0, 4, 0x21, 0x10, 0, 1})),
         4,
         2,
         {{kRed, kGreen, kGreen, kBlack}, {kGreen, kRed, kGreen, kRed}}},
        {"8-bit RLE with a skip: skipped pixels take palette colour 0",
         BitmapFile(4, 2, 8, kRle8, {0x336699, 0xFFFFFF}, Bytes({2, 1, 0, 2, 1, 1, 1, 1, 0, 1})),
         4,
         2,
         {{kSlate, kSlate, kSlate, kWhite}, {kWhite, kWhite, kSlate, kSlate}}},
        {"16-bit 5-6-5 bit fields",
         BitmapFile(3, 1, 16, kBitFields, {}, Bytes({0xFF, 0xFF, 0x00, 0xF8, 0x1F, 0x00, 0, 0}),
                    {0xF800, 0x07E0, 0x001F}),
         3,
         1,
         {{kWhite, kRed, kBlue}}},
        {"16-bit 2-3-1 bit fields scale to the full range",
         BitmapFile(3, 1, 16, kBitFields, {}, Bytes({0x3F, 0, 0x10, 0, 0x04, 0, 0, 0}),
                    {0x30, 0x0E, 0x01}),
         3,
         1,
         {{kWhite, 0x000055, 0x004900}}},
        {"32-bit 11-11-10 bit fields",
         BitmapFile(3, 1, 32, kBitFields, {},
                    Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0xE0, 0xFF, 0xFF, 0x03, 0, 0}),
                    {0xFFE00000, 0x001FFC00, 0x000003FF}),
         3,
         1,
         {{kWhite, kRed, kBlue}}},
        {"16-bit 5-5-5 without fields: white stays 255",
         BitmapFile(1, 1, 16, kRgb, {}, Bytes({0xFF, 0x7F, 0, 0})),
         1,
         1,
         {{kWhite}}},
        {"24-bit top-down",
         BitmapFile(2, -2, 24, kRgb, {},
                    Bytes({0, 0, 0xFF, 0, 0xFF, 0, 0, 0,  //
                           0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0})),
         2,
         2,
         {{kRed, kGreen}, {kBlue, kWhite}}},
    };
    for (const auto& c : cases) {
        // Leave memory of the picture's size full of a colour, which a decoder that writes only
        // the pixels a file defines would hand back.
        for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_Indexed8}) {
            QImage litter(c.width, c.height, format);
            litter.fill(1u);
        }
        // The same file name is reused, each case overwriting the last.
        const Result<QImage> loaded = LoadBitmap(file("picture.bmp", c.contents));
        // ASSERT stops at the first case that fails to load, since its image could not be checked.
        ASSERT_TRUE(loaded.ok()) << c.name << ": " << loaded.error();
        const QImage& image = loaded.value();
        // Every kind, paletted or not, must come out as RGB32.
        EXPECT_EQ(image.format(), QImage::Format_RGB32) << c.name;
        ASSERT_EQ(image.size(), QSize(c.width, c.height)) << c.name;
        for (int y = 0; y < static_cast<int>(c.rows.size()); ++y) {
            for (int x = 0; x < static_cast<int>(c.rows[y].size()); ++x) {
                EXPECT_EQ(ToColourRef(image.pixel(x, y)), c.rows[y][x])
                    << c.name << " at " << x << "," << y;
            }
        }
    }
}

TEST_F(BitmapLoaderTest, FilesThatAreNoUsableBitmapGiveAMessageNamingThem) {
    // 400 × 400 at 24 bits takes 1200 bytes a row, already a multiple of four, so the file holds
    // 480000 pixel bytes after its header.
    const std::string whole24 = BitmapFile(400, 400, 24, kRgb, {}, std::string(400 * 1200, '\x40'));
    const std::string rle8 =
        BitmapFile(4, 2, 8, kRle8, {0x336699, 0xFFFFFF}, Bytes({4, 1, 0, 0, 4, 1, 0, 1}));
    // A named pipe: opening one to read waits for a writer, which LoadBitmap must not do.
    const std::string fifo = dir.filePath(QStringLiteral("pipe.bmp")).toStdString();
    ::mkfifo(fifo.c_str(), 0600);
    const std::string link = dir.filePath(QStringLiteral("link.bmp")).toStdString();
    // A link to the pipe checks that the kind is judged by what the link points to.
    std::filesystem::create_symlink(fifo, link);
    constexpr ErrorKind kDamaged = ErrorKind::Damaged;
    const struct {
        const char* name;
        std::string path;
        ErrorKind kind;
    } cases[] = {
        {"missing", dir.filePath(QStringLiteral("gone.bmp")).toStdString(), ErrorKind::NotFound},
        {"empty", file("empty.bmp", ""), kDamaged},
        {"not a bitmap", file("text.bmp", std::string(300, 't')), kDamaged},
        {"header cut short", file("header.bmp", BitmapFile(2, 2, 24, kRgb, {}, "").substr(0, 30)),
         kDamaged},
        // 12000 x 12000 would take 576 MB; Qt's allocation limit refuses it before allocating.
        {"absurd size",
         file("huge.bmp", BitmapFile(12000, 12000, 24, kRgb, {}, std::string(64, 0))), kDamaged},
        // Cut short: refused like a damaged file, not captured with black where pixels are missing.
        {"24-bit cut after 5000 bytes", file("cut24.bmp", whole24.substr(0, 5000)), kDamaged},
        {"24-bit one byte short", file("short24.bmp", whole24.substr(0, whole24.size() - 1)),
         kDamaged},
        {"1 KB claiming 5600 x 5600",
         file("claims.bmp", BitmapFile(5600, 5600, 24, kRgb, {}, std::string(1024 - 54, 0))),
         kDamaged},
        {"8-bit cut short",
         file("cut8.bmp", BitmapFile(16, 16, 8, kRgb, {0x336699}, std::string(128, 0))), kDamaged},
        {"8-bit RLE cut before its end mark", file("cutrle.bmp", rle8.substr(0, rle8.size() - 4)),
         kDamaged},
        {"16-bit bit fields cut short",
         file("cut16.bmp",
              BitmapFile(4, 4, 16, kBitFields, {}, std::string(16, 0), {0xF800, 0x07E0, 0x1F})),
         kDamaged},
        // Never waited on: opening these must not block.
        {"a pipe", fifo, ErrorKind::NotRegularFile},
        {"a link to a pipe", link, ErrorKind::NotRegularFile},
        {"a folder", dir.path().toStdString(), ErrorKind::NotRegularFile},
    };
    for (const auto& c : cases) {
        const Result<QImage> loaded = LoadBitmap(c.path);
        // A loaded result has no error to check, so the case is failed and the loop moves on.
        if (loaded.ok()) {
            ADD_FAILURE() << c.name << " was loaded";
            continue;
        }
        // Messages name only the file's last part, in double quotes; for the folder case that is
        // the folder's own name.
        const std::string shownName =
            QFileInfo(QString::fromStdString(c.path)).fileName().toStdString();
        EXPECT_NE(loaded.error().find("\"" + shownName + "\""), std::string::npos)
            << c.name << ": " << loaded.error();
        // The kind tells a missing file, a damaged one and something that is no regular file
        // apart.
        EXPECT_EQ(loaded.kind(), c.kind) << c.name;
        // The path comes back exactly as passed in, not shortened as in the message.
        EXPECT_EQ(loaded.path(), c.path) << c.name;
    }
}

}  // namespace
}  // namespace mumblo
