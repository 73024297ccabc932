/*
 * Splits text into numbered lines and lines into words, and tells whether bytes read as UTF-8 text
 * without stray control characters. The lines and words are views into the caller's text, which
 * must outlive them.
 */
#include "cues/TextLines.h"

namespace mumblo::cues {

std::vector<Line> SplitLines(std::string_view text) {
    std::vector<Line> lines;
    int number = 1;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        lines.push_back({number++, line});
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return lines;
}

bool IsText(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            // Tab, LF and CR are the only ASCII controls allowed; DEL (0x7F) counts as a control
            // too.
            if ((byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') || byte == 0x7F) {
                return false;
            }
            ++at;
            continue;
        }
        // The length of the sequence from its lead byte; overlong forms and surrogates aside,
        // which no editor writes.
        const std::size_t length = byte >= 0xF0 && byte <= 0xF4   ? 4
                                   : byte >= 0xE0 && byte <= 0xEF ? 3
                                   : byte >= 0xC2 && byte <= 0xDF ? 2
                                                                  : 0;
        // Bytes 0x80 to 0xC1 and from 0xF5 up cannot start a sequence, and a sequence cut off by
        // the end of the text fails as well.
        if (length == 0 || at + length > text.size()) {
            return false;
        }
        for (std::size_t i = 1; i < length; ++i) {
            if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) {
                return false;
            }
        }
        // The second range of control characters, U+0080 to U+009F, which terminals obey too.
        if (byte == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0) {
            return false;
        }
        at += length;
    }
    return true;
}

std::vector<std::string_view> SplitWords(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (true) {
        // Runs of spaces and tabs act as one separator, and leading or trailing ones give no empty
        // words: "  X\topen " gives "X" and "open".
        at = line.find_first_not_of(" \t", at);
        if (at == std::string_view::npos) {
            return words;
        }
        const std::size_t end = line.find_first_of(" \t", at);
        words.push_back(line.substr(at, end == std::string_view::npos ? end : end - at));
        at = end;
    }
}

}  // namespace mumblo::cues
