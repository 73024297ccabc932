#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Result.h"
#include "cues/ShapeMap.h"
#include "talk/Track.h"

namespace mumblo::cues {

// The cue files other lip-sync tools read and write.
//  Tsv:  "<start seconds>\t<shape>" a line, one line per run of equal pictures, and a last line
//        at the talk's end with the closed shape.
//  Json: {"metadata":{"soundFile":..,"duration":..},"mouthCues":[{"start":..,"end":..,
//        "value":..,"set":..}, ..]}, one cue per run of equal picture and set.
//  Dat:  switch data: "MohoSwitch1", then "<frame> <shape>" lines, frames counted from 1.
enum class CueFormat { Tsv, Json, Dat };

constexpr int kDefaultFps = 24;

// The format a name stands for ("tsv", "json", "dat"), or none.
std::optional<CueFormat> FormatNamed(std::string_view name);
// The format of a cue file: by the extension of `path` (.tsv, .txt, .json, .dat), otherwise by
// its content (a "{" first: json; "MohoSwitch1" first: dat; else tsv).
CueFormat DetectFormat(std::string_view path, std::string_view text);

struct CueWriting {
    CueFormat format = CueFormat::Tsv;
    std::string closedShape;  // empty: X for tsv and json, rest for dat
    std::string openShape;    // empty: C for tsv and json, AI for dat
    int fps = kDefaultFps;    // dat only, 1 or more
    std::string soundFile;    // json only: the talk's sound
};

// The cues of `track`. Times are exact: whole hundredths of a second, and dat frames in integer
// arithmetic (a run starting at tick t on frame 1 + (t - 1) * fps / 20, rounded down; the closing
// rest on the frame nearest the talk's end, so that its length reads back).
std::string WriteCues(const Track& track, const CueWriting& how);

// A cue as read from a file: `shape` from `startUs` (microseconds) up to `endUs`.
struct Cue {
    std::int64_t startUs = 0;
    std::int64_t endUs = 0;
    std::string shape;
    int where = 0;  // the line (tsv, dat) or the cue's number in mouthCues (json), from 1
};

struct CueList {
    CueFormat format = CueFormat::Tsv;
    std::vector<Cue> cues;
    std::int64_t endUs = 0;  // the talk's end: the last cue's time
};

// Reads a cue file. `fps` is needed for dat. Refused, with "line N: why" (or "cue N: why" for
// json): text that is no cue file of that format, a time that is negative or earlier than the
// one before, a json cue ending before it starts.
Result<CueList> ReadCues(std::string_view text, CueFormat format, std::optional<int> fps);

struct Pictures {
    std::vector<Picture> pictures;  // tick t at t - 1
    bool cut = false;               // the cues went on beyond one minute
};

// The picture of each tick: the shape at the middle of tick t, (t - 0.5) * 50 ms, decides it;
// closed where no cue covers that moment. The last cue's time T gives the length, T / 50 ms
// rounded, cut at kMaxTicks. Refused with "line N: unknown shape" (or "cue N: ...") when a shape
// is not in `shapes`.
Result<Pictures> PicturesOfCues(const CueList& cues, const ShapeMap& shapes);

}  // namespace mumblo::cues
