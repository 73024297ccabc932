/*
 * Judges a typed talk name by running ProblemOfTalkName's tests in a fixed order and returning the
 * first problem met, so a name with several faults reports only the earliest. The three helpers
 * scan the name's raw bytes. The UTF-8 check runs before the control and blank checks, so those
 * two only ever see well-formed text, where bytes C2 and E2 can only be lead bytes and their
 * patterns match whole characters.
 */
#include "talk/TalkName.h"

#include <cstddef>

namespace mumblo {

namespace {

// C0 controls and DEL; in UTF-8, the C1 controls U+0080 to U+009F (C2 80 to C2 9F) and the line
// and paragraph separators U+2028 and U+2029 (E2 80 A8, E2 80 A9), which break lines as well.
bool HoldsControl(const std::string& name) {
    // Bytes are read as unsigned so that values from 0x80 upward compare as such even where char
    // is signed. A NUL inside the string is counted by size() and caught here as a C0 control.
    const auto* bytes = reinterpret_cast<const unsigned char*>(name.data());
    const std::size_t size = name.size();
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] < 0x20 || bytes[i] == 0x7F) {
            return true;
        }
        // The bounds test keeps a C2 or E2 at the very end from reading past the string; for
        // example "a\xC2\x85" is caught at i = 1.
        if (bytes[i] == 0xC2 && i + 1 < size && bytes[i + 1] >= 0x80 && bytes[i + 1] <= 0x9F) {
            return true;
        }
        if (bytes[i] == 0xE2 && i + 2 < size && bytes[i + 1] == 0x80 &&
            (bytes[i + 2] == 0xA8 || bytes[i + 2] == 0xA9)) {
            return true;
        }
    }
    return false;
}

// Whether `name` is well-formed UTF-8: no stray continuation bytes, no sequence cut short, no
// overlong form, no surrogate and nothing beyond U+10FFFF.
bool IsUtf8(const std::string& name) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(name.data());
    const std::size_t size = name.size();
    for (std::size_t i = 0; i < size;) {
        const unsigned char lead = bytes[i];
        std::size_t length = 0;
        char32_t point = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            point = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            point = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            point = lead & 0x07;
        } else {
            return false;
        }
        if (i + length > size) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80) {
                return false;
            }
            point = (point << 6) | (bytes[i + k] & 0x3F);
        }
        // Each continuation adds six bits, and the smallest value each length may carry catches
        // overlong forms. E0 80 80 gives 0, below 0x800. ED A0 80 gives 0xD800, a surrogate. F4 90
        // 80 80 gives 0x110000, beyond the top.
        const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

// Whether `name` (UTF-8) holds nothing but spaces: U+0020, U+00A0, U+2000 to U+200B, U+202F,
// U+205F and U+3000.
bool OnlyBlanks(const std::string& name) {
    static const std::string kBlanks[] = {" ",
                                          "\xC2\xA0",
                                          "\xE2\x80\x80",
                                          "\xE2\x80\x81",
                                          "\xE2\x80\x82",
                                          "\xE2\x80\x83",
                                          "\xE2\x80\x84",
                                          "\xE2\x80\x85",
                                          "\xE2\x80\x86",
                                          "\xE2\x80\x87",
                                          "\xE2\x80\x88",
                                          "\xE2\x80\x89",
                                          "\xE2\x80\x8A",
                                          "\xE2\x80\x8B",
                                          "\xE2\x80\xAF",
                                          "\xE2\x81\x9F",
                                          "\xE3\x80\x80"};
    std::size_t i = 0;
    while (i < name.size()) {
        bool blank = false;
        for (const std::string& space : kBlanks) {
            // compare clamps its count at the string's end, so a partial blank at the tail
            // compares unequal and the scan ends with false.
            if (name.compare(i, space.size(), space) == 0) {
                i += space.size();
                blank = true;
                break;
            }
        }
        if (!blank) {
            return false;
        }
    }
    return true;
}

}  // namespace

NameProblem ProblemOfTalkName(const std::string& name) {
    if (name.empty()) {
        return NameProblem::Empty;
    }
    if (name.front() == '.') {
        return NameProblem::LeadingFullStop;
    }
    if (name.find('/') != std::string::npos) {
        return NameProblem::Slash;
    }
    if (!IsUtf8(name)) {
        return NameProblem::NotUtf8;
    }
    if (HoldsControl(name)) {
        return NameProblem::Control;
    }
    if (OnlyBlanks(name)) {
        return NameProblem::Blank;
    }
    return NameProblem::None;
}

}  // namespace mumblo
