#pragma once

#include <QColor>
#include <cstdint>

namespace mumblo {

// The program's colours are 32-bit values 0x00BBGGRR; Qt's are 0xAARRGGBB.
constexpr std::int32_t ToColourRef(QRgb rgb) {
    return static_cast<std::int32_t>(((rgb & 0xFFu) << 16) | (rgb & 0xFF00u) |
                                     ((rgb >> 16) & 0xFFu));
}

// Only the low 24 bits of a colour are drawn; any high byte is ignored.
constexpr QRgb ToQRgb(std::int32_t colour) {
    const auto c = static_cast<std::uint32_t>(colour);
    return 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

}  // namespace mumblo
