/*
 * Tests SetCapture's click handler, which takes two file selections, loads both bitmaps into
 * frames 1 and 2 of the next picture set in AppState's PictureStore, and then asks through message
 * boxes whether to make another set. Each case builds real bitmap files in a temporary folder, in
 * several encodings, and checks every stored cell against one rule: cell (row y, column x) holds
 * the bitmap's pixel (x, y) when it lies inside the bitmap, and white otherwise. Scripted boxes
 * record what was shown and give the answers, and the listed screens record each screen change, so
 * the tests can see when a capture leaves for the sound screen and when it changes nothing.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/SetCapture.h"
#include "core/AppState.h"
#include "core/ScreenChanger.h"
#include "pictures/CaptureFrame.h"
#include "platform/Colour.h"
#include "tests/support/FileBytes.h"
#include "tests/support/ListedFakes.h"
#include "tests/support/ScriptedMessageBoxes.h"

namespace mumblo {
namespace {

using test::ScriptedMessageBoxes;

// The value that frameHolds expects in every cell the bitmap does not reach.
constexpr std::int32_t kWhite = 0x00FFFFFF;

// Colours that differ from pixel to pixel, so a capture shifted by one row or column shows.
QRgb pattern(int x, int y) {
    // Masking with 255 keeps each channel in range. For example, pattern(3, 1) gives qRgb(22, 6,
    // 2).
    return qRgb((x * 7 + y) & 255, (y * 5 + x / 2) & 255, (x ^ y) & 255);
}

// 32 bits per pixel, blue-green-red and an unused fourth byte.
std::string bmp32(int width, int height, const std::function<QRgb(int, int)>& colour) {
    // Rows are written from the bottom up, because a bitmap file stores its last row first.
    std::string pixels;
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            const QRgb c = colour(x, y);
            pixels += {static_cast<char>(qBlue(c)), static_cast<char>(qGreen(c)),
                       static_cast<char>(qRed(c)), '\0'};
        }
    }
    return test::BitmapFile(width, height, 32, 0, {}, pixels);
}

// Run-length encoded, 8 bits: palette index 1 left of column 150 and 2 from there on in rows
// 0..199, index 3 in every row below.
const std::vector<std::uint32_t> kRlePalette = {qRgb(0, 0, 0), qRgb(200, 10, 20), qRgb(30, 220, 40),
                                                qRgb(50, 60, 240)};
// The y here counts from the top of the image, so rows 0..199 are the top 200 rows even though
// rle8File writes them last. For example, rleIndex(149, 199) is 1, rleIndex(150, 199) is 2, and
// rleIndex(0, 200) is 3.
int rleIndex(int x, int y) {
    return y < 200 ? (x < 150 ? 1 : 2) : 3;
}
// Writes each row as encoded (count, index) pairs, then the two-byte end-of-line escape, and the
// file ends with the end-of-bitmap escape. For side 401, a top row is 150 of index 1 followed by
// 251 of index 2.
std::string rle8File(int side) {
    std::string pixels;
    // A count must fit in one byte, so longer runs are split. A run of 401 becomes 255 followed by
    // 146.
    auto run = [&pixels](int count, int index) {
        while (count > 0) {
            const int n = std::min(count, 255);
            pixels += {static_cast<char>(n), static_cast<char>(index)};
            count -= n;
        }
    };
    for (int y = side - 1; y >= 0; --y) {
        if (y < 200) {
            run(150, 1);
            run(side - 150, 2);
        } else {
            run(side, 3);
        }
        pixels += {'\0', '\0'};  // end of line
    }
    pixels += {'\0', '\1'};  // end of bitmap
    return test::BitmapFile(side, side, 8, 1, kRlePalette, pixels);
}

class SetCaptureTest : public ::testing::Test {
public:
    // Starts the count at zero rather than empty, so the first capture fills set 1.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        state->SetCount = 0;
    }

    std::string folder() const { return dir.path().toStdString(); }
    // An index of 0 marks a selected entry. The tests use -1 for an empty selection.
    FileSelection selected(const std::string& name) const { return {0, folder(), name}; }

    void writeFile(const std::string& name, const std::string& bytes) {
        QFile file(dir.filePath(QString::fromStdString(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes.data(), static_cast<qint64>(bytes.size())),
                  static_cast<qint64>(bytes.size()));
    }
    // The file is always written in BMP format, whatever the name's extension.
    void writeImage(const std::string& name, const QImage& image) {
        ASSERT_TRUE(image.save(dir.filePath(QString::fromStdString(name)), "BMP"));
    }
    // A 24-bit file of the pattern.
    void writePattern(const std::string& name, int width, int height) {
        QImage image(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                image.setPixel(x, y, pattern(x, y));
            }
        }
        writeImage(name, image);
    }

    // Every cell of (set, frame) against the capture rule for a bitmap of that size whose pixel
    // (x, y) is `colour(x, y)`; returns the first cell that differs.
    ::testing::AssertionResult frameHolds(int set, int frame, int width, int height,
                                          const std::function<QRgb(int, int)>& colour) const {
        // Rows and columns run from 1 to 400, and PictureStore is indexed row first, then column.
        // Row 0 and column 0 of the bitmap are therefore never compared, and column 400 of a
        // 400-wide bitmap must be white.
        for (int y = 1; y <= 400; ++y) {
            for (int x = 1; x <= 400; ++x) {
                const std::int32_t expected =
                    x < width && y < height ? ToColourRef(colour(x, y)) : kWhite;
                const std::int32_t actual = state->PictureStore(set, frame, y, x);
                // The check stops at the first wrong cell, so a failure names exactly one row and
                // column.
                if (actual != expected) {
                    return ::testing::AssertionFailure()
                           << "row " << y << " column " << x << ": " << std::hex << actual
                           << " instead of " << expected;
                }
            }
        }
        return ::testing::AssertionSuccess();
    }

    // The members are built in declaration order. The state, boxes and screens must exist before
    // the capture, which is given references to them.
    QTemporaryDir dir;
    std::unique_ptr<AppState> state = std::make_unique<AppState>();
    ScriptedMessageBoxes boxes;
    test::ListedScreens screens{*state};
    SetCapture capture{*state, boxes, screens};
};

// Each case writes picture.bmp in one encoding and a full 401x401 pattern as the second file. It
// then checks both frames of set 1 and that set 2 is left untouched.
TEST_F(SetCaptureTest, EveryCellHoldsBitmapPixelXYOrTheBackground) {
    struct Case {
        const char* label;
        int width, height;
        std::function<void(SetCaptureTest&, const std::string&)> write;
        std::function<QRgb(int, int)> colour;
    };
    const std::vector<QRgb> twoColours = {qRgb(16, 32, 48), qRgb(160, 176, 192)};
    // Alternates the two colours in blocks 7 columns wide and 3 rows high, the same indices the
    // 1-bit image is given.
    auto mono = [twoColours](int x, int y) { return twoColours[((x / 7) + (y / 3)) % 2]; };
    // The colour table holds grey(i, 0) at index i, and each pixel is given index (x + 2y) % 256.
    // So pixel (10, 3) gets index 16 and the colour qRgb(16, 239, 112), which is what grey(10, 3)
    // returns.
    auto grey = [](int x, int y) {
        const int i = (x + 2 * y) % 256;
        return qRgb(i, 255 - i, (i * 7) & 255);
    };
    const Case cases[] = {
        {"24-bit 400x400: column and row 400 are background", 400, 400,
         [](SetCaptureTest& t, const std::string& n) { t.writePattern(n, 400, 400); }, pattern},
        {"24-bit 401x401: every cell from the bitmap", 401, 401,
         [](SetCaptureTest& t, const std::string& n) { t.writePattern(n, 401, 401); }, pattern},
        {"24-bit 300x200: cut off at column 300 and row 200", 300, 200,
         [](SetCaptureTest& t, const std::string& n) { t.writePattern(n, 300, 200); }, pattern},
        {"24-bit 520x450: larger than the surface", 520, 450,
         [](SetCaptureTest& t, const std::string& n) { t.writePattern(n, 520, 450); }, pattern},
        {"1-bit indexed", 401, 401,
         [&](SetCaptureTest& t, const std::string& n) {
             QImage image(401, 401, QImage::Format_Mono);
             image.setColorTable({twoColours[0], twoColours[1]});
             for (int y = 0; y < 401; ++y) {
                 for (int x = 0; x < 401; ++x) {
                     image.setPixel(x, y, ((x / 7) + (y / 3)) % 2);
                 }
             }
             t.writeImage(n, image);
         },
         mono},
        {"8-bit indexed", 350, 401,
         [&](SetCaptureTest& t, const std::string& n) {
             QImage image(350, 401, QImage::Format_Indexed8);
             QList<QRgb> table;
             for (int i = 0; i < 256; ++i) {
                 table.push_back(grey(i, 0));
             }
             image.setColorTable(table);
             for (int y = 0; y < 401; ++y) {
                 for (int x = 0; x < 350; ++x) {
                     image.setPixel(x, y, static_cast<uint>((x + 2 * y) % 256));
                 }
             }
             t.writeImage(n, image);
         },
         grey},
        {"32-bit", 401, 380,
         [](SetCaptureTest& t, const std::string& n) { t.writeFile(n, bmp32(401, 380, pattern)); },
         pattern},
        {"8-bit run-length encoded", 401, 401,
         [](SetCaptureTest& t, const std::string& n) { t.writeFile(n, rle8File(401)); },
         [](int x, int y) { return kRlePalette[static_cast<std::size_t>(rleIndex(x, y))]; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        state->SetCount = 0;  // a capture writes every cell of set 1 again
        c.write(*this, "picture.bmp");
        // The second file is written again in every case, so frame 2 is always the full pattern.
        writePattern("other.bmp", 401, 401);

        capture.click(selected("picture.bmp"), selected("other.bmp"));

        EXPECT_TRUE(state->SetCount == 1);
        EXPECT_TRUE(frameHolds(1, 1, c.width, c.height, c.colour));
        EXPECT_TRUE(frameHolds(1, 2, 401, 401, pattern));
        // A fresh AppState holds zero in every cell, so any value here would show a write past set
        // 1.
        EXPECT_EQ(state->PictureStore(2, 1, 1, 1), 0) << "only set 1 is written";
    }
}

// A pure red pixel must be stored as 0x000000FF, with red in the lowest byte, and blue in the
// third. The same file serves as both frames, so the checks can be split between frame 1 and frame
// 2.
TEST_F(SetCaptureTest, ColoursAreStoredAsBlueGreenRed) {
    QImage image(401, 401, QImage::Format_RGB32);
    image.fill(qRgb(0, 0, 0));
    image.setPixel(1, 1, qRgb(255, 0, 0));
    image.setPixel(400, 1, qRgb(0, 255, 0));
    image.setPixel(400, 400, qRgb(0, 0, 255));
    image.setPixel(0, 0, qRgb(255, 255, 255));  // row 0 and column 0 are never read
    writeImage("rgb.bmp", image);

    capture.click(selected("rgb.bmp"), selected("rgb.bmp"));

    EXPECT_EQ(state->PictureStore(1, 1, 1, 1), 0x000000FF);
    EXPECT_EQ(state->PictureStore(1, 1, 1, 400), 0x0000FF00);
    EXPECT_EQ(state->PictureStore(1, 2, 400, 400), 0x00FF0000);
    EXPECT_EQ(state->PictureStore(1, 2, 2, 2), 0);
}

// Covers a damaged bitmap, a text file and a file that does not exist, with each one as the first
// file or as the second.
TEST_F(SetCaptureTest, AFileThatCannotBeLoadedIsNamedAndChangesNothing) {
    writePattern("good.bmp", 401, 401);
    writeFile("damaged.bmp", std::string("BM\x36\x00\x00\x00 not really a bitmap", 26));
    writeFile("text.bmp", "just some words\n");
    struct Case {
        const char* first;
        const char* second;
        const char* named;
    };
    const Case cases[] = {
        {"damaged.bmp", "good.bmp", "damaged.bmp"},
        {"good.bmp", "text.bmp", "text.bmp"},
        {"good.bmp", "gone.bmp", "gone.bmp"},
        {"gone.bmp", "gone.bmp", "gone.bmp"},
    };
    // With one set already made, set 2 is the one a capture would write. The markers placed in it
    // show whether any part of a failed capture reached the store.
    state->SetCount = 1;
    state->PictureStore(2, 1, 1, 1) = 0x00123456;
    state->PictureStore(2, 2, 400, 400) = 0x00654321;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first + std::string(" + ") + c.second);
        boxes.shown.clear();

        capture.click(selected(c.first), selected(c.second));

        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_NE(boxes.shown[0].text.find(c.named), std::string::npos) << boxes.shown[0].text;
        EXPECT_EQ(boxes.shown[0].style, MB_OK);
        EXPECT_TRUE(state->SetCount == 1);
        EXPECT_EQ(state->PictureStore(2, 1, 1, 1), 0x00123456);
        EXPECT_EQ(state->PictureStore(2, 2, 400, 400), 0x00654321);
        // This cell stays zero even when only the second file is bad, so frame 1 is not stored
        // before both files have loaded.
        EXPECT_EQ(state->PictureStore(2, 1, 200, 200), 0);
        EXPECT_TRUE(screens.changes.empty());
    }
}

// Neither selection gets the notice, nothing is stored and the screen stays where it is.
TEST_F(SetCaptureTest, WithoutTwoSelectionsOnlyTheNoticeIsShown) {
    writePattern("a.bmp", 401, 401);
    const FileSelection none{-1, folder(), ""};
    const std::pair<FileSelection, FileSelection> cases[] = {
        {none, selected("a.bmp")}, {selected("a.bmp"), none}, {none, none}};
    for (const auto& [first, second] : cases) {
        boxes.shown.clear();
        capture.click(first, second);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, "Please Select Two Pictures");
        EXPECT_EQ(boxes.shown[0].style, MB_OK);
        EXPECT_EQ(boxes.shown[0].title, "");
    }
    EXPECT_TRUE(state->SetCount == 0);
    EXPECT_EQ(state->PictureStore(1, 1, 1, 1), 0);
    EXPECT_TRUE(screens.changes.empty());
}

// No answers are scripted. The test expects no screen change before the fourth set, so the
// unscripted answers let the captures go on.
TEST_F(SetCaptureTest, AsksAfterEachSetAndLeavesForTheSoundScreenAfterTheFourth) {
    writePattern("first.bmp", 401, 401);
    // A 300x200 second file leaves white in frame 2 from column 300 and from row 200.
    writePattern("second.bmp", 300, 200);
    for (int set = 1; set <= 4; ++set) {
        capture.click(selected("first.bmp"), selected("second.bmp"));
        EXPECT_TRUE(state->SetCount == set);
        EXPECT_TRUE(frameHolds(set, 1, 401, 401, pattern)) << "set " << set;
        EXPECT_TRUE(frameHolds(set, 2, 300, 200, pattern)) << "set " << set;
        EXPECT_EQ(screens.changes.size(), set == 4 ? 1u : 0u) << "set " << set;
    }
    ASSERT_EQ(boxes.shown.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(boxes.shown[i].text,
                  "You have created " + std::to_string(i + 1) + " Picture Set(s)! Create another?");
        EXPECT_EQ(boxes.shown[i].style, MB_YESNO);
        EXPECT_EQ(boxes.shown[i].title, "");
    }
    EXPECT_EQ(boxes.shown[3].text, "Maximum of 4 Picture Sets have been created");
    EXPECT_EQ(boxes.shown[3].style, MB_OK);
    EXPECT_EQ(boxes.shown[3].title, "");
    EXPECT_EQ(screens.changes, std::vector<Screen>{Screen::ChooseSound});
}

// The first answer, Yes, keeps the screen. The second, No, leaves for the sound screen after two
// sets, and the set 3 cell placed beforehand is still there.
TEST_F(SetCaptureTest, AnswerNoLeavesForTheSoundScreenAndKeepsTheHigherSets) {
    writePattern("a.bmp", 401, 401);
    state->PictureStore(3, 2, 5, 5) = 0x00ABCDEF;  // from an earlier talk
    boxes.answer(IDYES);
    boxes.answer(IDNO);
    capture.click(selected("a.bmp"), selected("a.bmp"));
    EXPECT_TRUE(screens.changes.empty());
    capture.click(selected("a.bmp"), selected("a.bmp"));
    EXPECT_EQ(screens.changes, std::vector<Screen>{Screen::ChooseSound});
    EXPECT_TRUE(state->SetCount == 2);
    EXPECT_EQ(state->PictureStore(3, 2, 5, 5), 0x00ABCDEF);
}

}  // namespace
}  // namespace mumblo
