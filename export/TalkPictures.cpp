/*
 * Turns a talk into pictures: a picture number for each tick, with identically drawn pictures
 * merged, runs of equal ticks, and scaled RGB24 images. Picture number p stands for set (p - 1) /
 * 2 + 1, frame (p - 1) % 2 + 1; kBackgroundPicture draws no stored frame.
 */
#include "export/TalkPictures.h"

#include <algorithm>
#include <cstring>

namespace mumblo {

int TalkLength(const Talk& talk) {
    const SmallValue length = talk.TalkTrack.length();
    // A length below 0 or above kMaxTicks counts as 0.
    return length.toInt() >= 0 && length.toInt() <= kMaxTicks ? length.toInt() : 0;
}

std::vector<int> PicturesOnView(const Talk& talk) {
    const int length = TalkLength(talk);
    std::vector<int> pictures;
    pictures.reserve(static_cast<std::size_t>(length));
    // Ticks before the first valid entry show the background; a tick whose frame or set is out of
    // range keeps the picture before it.
    int current = kBackgroundPicture;
    for (int tick = 1; tick <= length; ++tick) {
        const SmallValue frame = talk.TalkTrack(TrackRow::Frame, tick);
        const int set = talk.TalkTrack(TrackRow::Set, tick).toInt();
        if ((frame == 1 || frame == 2) && set >= 1 && set <= kSetCount) {
            current = PictureOf(set, frame.toInt());
        }
        pictures.push_back(current);
    }
    return pictures;
}

std::vector<int> MergeEqualPictures(const Talk& talk, std::vector<int> pictures) {
    // Only the low 24 bits of a stored colour are drawn.
    auto drawnEqual = [&](int a, int b) {
        // Picture 5 is set 3, frame 1; picture 6 is set 3, frame 2.
        const std::int32_t* first = talk.PictureStore.frameData((a - 1) / 2 + 1, (a - 1) % 2 + 1);
        const std::int32_t* second = talk.PictureStore.frameData((b - 1) / 2 + 1, (b - 1) % 2 + 1);
        for (int i = 0; i < PictureStoreArray::kFrameElements; ++i) {
            // XOR and then a mask, so colours that differ only in their top 8 bits count as equal.
            if (((first[i] ^ second[i]) & 0xFFFFFF) != 0) {
                return false;
            }
        }
        return true;
    };
    std::array<int, kPictureSlots> standIn{};
    std::array<bool, kPictureSlots> used{};
    for (int picture : pictures) {
        used[static_cast<std::size_t>(picture)] = true;
    }
    // standIn sends each used picture to the lowest-numbered earlier picture drawn the same way;
    // unused pictures and the background keep their own number.
    for (int picture = 0; picture < kPictureSlots; ++picture) {
        standIn[static_cast<std::size_t>(picture)] = picture;
        if (picture == kBackgroundPicture || !used[static_cast<std::size_t>(picture)]) {
            continue;
        }
        for (int earlier = 1; earlier < picture; ++earlier) {
            if (used[static_cast<std::size_t>(earlier)] &&
                standIn[static_cast<std::size_t>(earlier)] == earlier &&
                drawnEqual(earlier, picture)) {
                standIn[static_cast<std::size_t>(picture)] = earlier;
                break;
            }
        }
    }
    for (int& picture : pictures) {
        picture = standIn[static_cast<std::size_t>(picture)];
    }
    return pictures;
}

// Groups consecutive ticks that show the same picture. For [4, 4, 7] the runs are {1, 2, 4} and
// {3, 3, 7}; no ticks give no runs.
std::vector<PictureRun> RunsOf(const std::vector<int>& pictures) {
    std::vector<PictureRun> runs;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const int tick = static_cast<int>(i) + 1;
        if (!runs.empty() && runs.back().picture == pictures[i]) {
            runs.back().to = tick;
        } else {
            runs.push_back({tick, tick, pictures[i]});
        }
    }
    return runs;
}

RgbPicture MakeRgbPicture(const PictureStoreArray& store, int picture, int scale) {
    RgbPicture out;
    out.side = kPictureSide * scale;
    const auto side = static_cast<std::size_t>(out.side);
    // Rows run from top to bottom, three bytes per pixel, with no padding.
    out.rgb.resize(side * side * 3);
    std::uint8_t* line = out.rgb.data();
    const std::size_t lineBytes = side * 3;
    for (int row = 1; row <= kPictureSide; ++row) {
        std::uint8_t* pixel = line;
        for (int column = 1; column <= kPictureSide; ++column) {
            std::uint32_t rgb = kPlaybackBackground;
            if (picture != kBackgroundPicture) {
                // A stored colour is 0x00BBGGRR.
                const auto colour = static_cast<std::uint32_t>(
                    store((picture - 1) / 2 + 1, (picture - 1) % 2 + 1, row, column));
                // Reorders the bytes to 0x00RRGGBB: 0x00332211 becomes 0x112233, so red is 0x11.
                rgb = (colour & 0xFF) << 16 | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
            }
            // Each pixel is written `scale` times across.
            for (int repeat = 0; repeat < scale; ++repeat) {
                *pixel++ = static_cast<std::uint8_t>(rgb >> 16);
                *pixel++ = static_cast<std::uint8_t>(rgb >> 8);
                *pixel++ = static_cast<std::uint8_t>(rgb);
            }
        }
        // The finished row is copied into the next scale - 1 rows: at scale 3 each source row
        // fills three rows.
        for (int repeat = 1; repeat < scale; ++repeat) {
            std::memcpy(line + lineBytes * static_cast<std::size_t>(repeat), line, lineBytes);
        }
        line += lineBytes * static_cast<std::size_t>(scale);
    }
    return out;
}

}  // namespace mumblo
