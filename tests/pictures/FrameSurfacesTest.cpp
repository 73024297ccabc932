/*
 * Checks FrameSurfaces, which turns the picture store's cells, indexed from 1 by set, frame, row
 * and column, into one image per set and frame, and copies a chosen image into the window.
 * RenderPictureSets must run after the store is filled and before surface or PresentFrame is read.
 * PresentFrame reports each copy through the callback given at construction. Colours are compared
 * through ToColourRef, which gives them back in the store's form.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "core/AppState.h"
#include "pictures/FrameSurfaces.h"
#include "platform/Colour.h"

namespace mumblo {
namespace {

class FrameSurfacesTest : public ::testing::Test {
protected:
    std::unique_ptr<AppState> state = std::make_unique<AppState>();
    QImage window{400, 400, QImage::Format_RGB32};
    int changes = 0;
    // Declared after state, window and changes, so all three exist when it is built; the callback
    // counts presentations.
    FrameSurfaces frames{state->PictureStore, window, [this] { ++changes; }};
};

TEST_F(FrameSurfacesTest, StoreCellRowYColumnXLandsAtPixelXMinusOneYMinusOne) {
    struct Case {
        int set, frame, row, column, x, y;
        std::int32_t colour;  // 0x00BBGGRR
    };
    // Row r and column c land at pixel (c−1, r−1): set 3, frame 2, row 7, column 300 is pixel
    // (299, 6).
    const Case cases[] = {
        {1, 1, 1, 1, 0, 0, 0x000000FF},         {1, 1, 1, 400, 399, 0, 0x0000FF00},
        {1, 1, 400, 400, 399, 399, 0x00FF0000}, {3, 2, 7, 300, 299, 6, 0x00123456},
        {4, 2, 400, 1, 0, 399, 0x00ABCDEF},
    };
    for (const Case& c : cases) {
        state->PictureStore(c.set, c.frame, c.row, c.column) = c.colour;
    }
    frames.RenderPictureSets();
    for (const Case& c : cases) {
        const QRgb pixel = frames.surface(c.set, c.frame).pixel(c.x, c.y);
        EXPECT_EQ(ToColourRef(pixel), c.colour)
            << c.set << "," << c.frame << " " << c.x << "," << c.y;
    }
    // Red 0x0000FF is stored as 0x000000FF: it must come out red.
    EXPECT_EQ(qRed(frames.surface(1, 1).pixel(0, 0)), 255);
    // A set never captured is painted from the zeroed store: black.
    EXPECT_EQ(frames.surface(2, 1).pixel(200, 200), qRgb(0, 0, 0));
}

TEST_F(FrameSurfacesTest, OnlyTheLow24BitsOfAColourAreDrawn) {
    // The top byte is set here, and -1 sets every bit; only the colour bits count, giving red and
    // white.
    state->PictureStore(1, 1, 1, 1) = static_cast<std::int32_t>(0xFF0000FF);
    state->PictureStore(1, 1, 1, 2) = -1;
    frames.RenderPictureSets();
    EXPECT_EQ(frames.surface(1, 1).pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(frames.surface(1, 1).pixel(1, 0), qRgb(255, 255, 255));
}

TEST_F(FrameSurfacesTest, RepaintingAnUnchangedStoreLeavesEverySurfaceAsItWas) {
    // Every 997th cell gets a value kept to 24 bits; the rest stay zero.
    for (int i = 0; i < PictureStoreArray::kElements; i += 997) {
        state->PictureStore.data()[i] = i * 2654435761u & 0xFFFFFF;
    }
    frames.RenderPictureSets();
    std::vector<QImage> first;
    for (int s = 1; s <= 4; ++s) {
        for (int f = 1; f <= 2; ++f) {
            first.push_back(frames.surface(s, f).copy());
        }
    }
    frames.RenderPictureSets();
    int i = 0;
    for (int s = 1; s <= 4; ++s) {
        for (int f = 1; f <= 2; ++f) {
            EXPECT_EQ(frames.surface(s, f), first[i++]);
        }
    }
}

TEST_F(FrameSurfacesTest, PresentFrameCopiesTheChosenSurfaceAndIgnoresOthers) {
    for (int s = 1; s <= 4; ++s) {
        for (int f = 1; f <= 2; ++f) {
            // Set 3 frame 2 gets red 3×16+2 = 50; the largest value, 4×16+2, still fits in a byte.
            state->PictureStore(s, f, 10, 10) = s * 16 + f;  // a distinct red value per surface
        }
    }
    frames.RenderPictureSets();
    window.fill(Qt::yellow);
    frames.PresentFrame(3, 2);
    EXPECT_EQ(qRed(window.pixel(9, 9)), 3 * 16 + 2);
    frames.PresentFrame(3, 1);
    EXPECT_EQ(qRed(window.pixel(9, 9)), 3 * 16 + 1);
    // Two presentations gave two callbacks, so rendering did not add to the count.
    EXPECT_EQ(changes, 2);
    // Sets outside 1–4 or frames outside 1–2 must draw nothing and not call back.
    for (auto [s, f] : {std::pair{0, 1}, {5, 1}, {1, 0}, {1, 3}, {-1, -1}, {32767, 2}}) {
        frames.PresentFrame(s, f);
    }
    EXPECT_EQ(qRed(window.pixel(9, 9)), 3 * 16 + 1);
    EXPECT_EQ(changes, 2);
}

}  // namespace
}  // namespace mumblo
