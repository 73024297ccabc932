#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/Result.h"
#include "talk/Track.h"

namespace mumblo::cues {

// Which of the two pictures a named mouth shape of a cue file stands for. Names are matched
// without regard to case.
class ShapeMap {
public:
    // The names other tools write: closed are A, X, G, rest, MBP, etc and FV; open are C to F, H,
    // the vowels (AI, E, O, U), L and WQ. B (slightly open, clenched teeth) shows `b`.
    static ShapeMap Standard(Picture b = Picture::Second);

    void set(std::string_view name, Picture picture);
    std::optional<Picture> find(std::string_view name) const;

    // Adds or overrides names from a map file: one `NAME open` or `NAME closed` a line; blank
    // lines and lines starting with # are skipped. A line that is neither refuses the file as
    // Damaged with "line N: why"; the map is then unchanged.
    Result<> addFromText(std::string_view text);

private:
    std::map<std::string, Picture> pictures_;  // keyed by the lower-case name
};

}  // namespace mumblo::cues
