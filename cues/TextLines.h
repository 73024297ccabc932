#pragma once

#include <string_view>
#include <vector>

namespace mumblo::cues {

struct Line {
    int number = 1;         // counted from 1
    std::string_view text;  // without its line end (LF or CR LF)
};

// The lines of `text`; a last line without a line end counts, an empty text has none.
std::vector<Line> SplitLines(std::string_view text);

// Whether `text` reads as text: UTF-8 without control characters other than tabs and line ends
// (a byte order mark at the start is allowed). What is not text is never quoted in a message.
bool IsText(std::string_view text);

// The words of a line, split at spaces and tabs.
std::vector<std::string_view> SplitWords(std::string_view line);

}  // namespace mumblo::cues
