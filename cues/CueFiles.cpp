/*
 * Turns a recorded Track into tsv, json or switch-data (dat) cue text, and reads such text back
 * into a CueList of shapes timed in whole microseconds, which PicturesOfCues samples into one
 * picture per 50 ms tick. The writers walk the runs from RunsOf (json's runs are split by set too)
 * and write the second picture as the open shape and any other picture as closed. The tsv and dat
 * readers close each cue where the next one begins (CloseRuns), while json keeps each cue's own
 * end. Each reader refuses a start earlier than the one before, so PicturesOfCues can sweep the
 * cues once, in order.
 */
#include "cues/CueFiles.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "cues/Json.h"
#include "cues/TextLines.h"

namespace mumblo::cues {

namespace {

constexpr std::int64_t kUsPerSecond = 1'000'000;
constexpr std::int64_t kTickUs = kTickMs * 1000;
constexpr std::string_view kSwitchHeader = "MohoSwitch1";
constexpr int kMaxFps = 1000;  // keeps frame times exact to the microsecond at the middle of ticks

// Whole milliseconds as seconds with two decimals; `ms` is a multiple of 10.
std::string Seconds(int ms) {
    // Example: 1250 ms is 125 hundredths, written "1.25"; 50 ms is 5 hundredths, written "0.05"
    // with its tens digit kept as 0.
    const int hundredths = ms / 10;
    std::string text = std::to_string(hundredths / 100) + ".";
    text += static_cast<char>('0' + hundredths % 100 / 10);
    text += static_cast<char>('0' + hundredths % 10);
    return text;
}

std::string ShapeOf(Picture picture, const std::string& closed, const std::string& open) {
    // Any picture other than Second is written with the closed shape.
    return picture == Picture::Second ? open : closed;
}

std::string WriteTsv(const Track& track, const std::string& closed, const std::string& open) {
    std::string text;
    // A run starting at tick t is written at the start of that tick, (t - 1) x 50 ms, so a run
    // from tick 3 gives "0.10".
    for (const Run& run : RunsOf(track, false)) {
        text += Seconds((run.from - 1) * kTickMs) + "\t" +
                ShapeOf(run.sample.picture, closed, open) + "\n";
    }
    // This closing line marks the end, which ReadTsv turns back into the list's end: 40 ticks give
    // "2.00" and read back as 40 ticks.
    text += Seconds(static_cast<int>(track.size()) * kTickMs) + "\t" + closed + "\n";
    return text;
}

std::string WriteJson(const Track& track, const CueWriting& how, const std::string& closed,
                      const std::string& open) {
    const int length = static_cast<int>(track.size());
    std::string text = "{\n  \"metadata\": {\"soundFile\": " + json::Quote(how.soundFile) +
                       ", \"duration\": " + Seconds(length * kTickMs) + "},\n  \"mouthCues\": [";
    const std::vector<Run> runs = RunsOf(track, true);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const Run& run = runs[i];
        text += i == 0 ? "\n" : ",\n";
        // The end is the end of tick run.to, so a run over ticks 3 to 5 gives start 0.10 and end
        // 0.25.
        text += "    {\"start\": " + Seconds((run.from - 1) * kTickMs) +
                ", \"end\": " + Seconds(run.to * kTickMs) +
                ", \"value\": " + json::Quote(ShapeOf(run.sample.picture, closed, open)) +
                ", \"set\": " + std::to_string(run.sample.set) + "}";
    }
    // With no runs the list closes at once, as "mouthCues": [].
    text += runs.empty() ? "]\n}\n" : "\n  ]\n}\n";
    return text;
}

std::string WriteDat(const Track& track, int fps, const std::string& closed,
                     const std::string& open) {
    struct Switch {
        long frame;
        std::string shape;
    };
    std::vector<Switch> switches;
    // Below 20 fps two runs can start on one frame: the later one holds it.
    auto add = [&](long frame, const std::string& shape) {
        // A run starting on the same frame as the previous switch replaces it: at 10 fps, ticks 1
        // and 2 both fall on frame 1.
        if (!switches.empty() && switches.back().frame == frame) {
            switches.pop_back();
        }
        // After that replacement, a shape equal to the one already in force is dropped, so runs
        // never write two equal switches in a row.
        if (switches.empty() || switches.back().shape != shape) {
            switches.push_back({frame, shape});
        }
    };
    for (const Run& run : RunsOf(track, false)) {
        // Ticks run 20 per second: tick 11 (0.5 s) at 24 fps lands on frame 1 + 10 x 24 / 20 = 13.
        add(1 + static_cast<long>(run.from - 1) * fps / 20,
            ShapeOf(run.sample.picture, closed, open));
    }
    // The talk ends L ticks in: the closed shape goes on the frame nearest that moment (rounded,
    // not floored as run starts are, so that the length reads back the same at 24, 25 or 30 fps).
    const long length = static_cast<long>(track.size());
    // This is 1 + L x fps / 20 rounded half up: 7 ticks at 30 fps give 1 + 440 / 40 = frame 12,
    // where flooring would give 11.
    const long endFrame = 1 + (2 * length * fps + 20) / 40;
    if (!switches.empty() && switches.back().frame == endFrame) {
        switches.pop_back();
    }
    // The closed shape is appended even when it is already in force, because ReadDat takes the
    // last switch as the talk's end.
    switches.push_back({endFrame, closed});

    std::string text = std::string(kSwitchHeader) + "\n";
    for (const Switch& s : switches) {
        text += std::to_string(s.frame) + " " + s.shape + "\n";
    }
    return text;
}

// A time in seconds as written in a cue file, in whole microseconds; none when it is no plain
// non-negative number.
std::optional<std::int64_t> MicrosecondsOf(double seconds) {
    // NaN, infinities, negative times and times beyond 1e9 seconds are refused, so at most 1e15
    // microseconds reach llround.
    if (!std::isfinite(seconds) || seconds < 0 || seconds > 1e9) {
        return std::nullopt;
    }
    return std::llround(seconds * kUsPerSecond);
}

std::optional<std::int64_t> ParseSeconds(std::string_view word) {
    double seconds = 0;
    // Fixed notation only: "1e2" stops at the "e" and fails the end check below, as "1.5s" does; a
    // leading minus parses, but MicrosecondsOf refuses the negative value.
    const auto [end, ec] =
        std::from_chars(word.data(), word.data() + word.size(), seconds, std::chars_format::fixed);
    if (ec != std::errc() || end != word.data() + word.size()) {
        return std::nullopt;
    }
    return MicrosecondsOf(seconds);
}

// `text` in double quotes (built by appending: GCC 12 warns falsely on "\"" + std::string).
std::string InQuotes(std::string_view text) {
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted += '"';
    quoted += text;
    quoted += '"';
    return quoted;
}

std::string At(int line, std::string_view why) {
    return "line " + std::to_string(line) + ": " + std::string(why);
}

std::string AtCue(int cue, std::string_view why) {
    return "cue " + std::to_string(cue) + ": " + std::string(why);
}

// Closes each cue at the start of the next; the last one marks the end.
void CloseRuns(CueList& list) {
    // Cues at 0, 0.10 and 2.00 s cover 0 to 0.10 and 0.10 to 2.00; the last gets no length of its
    // own and only sets the list's end, 2.00.
    for (std::size_t i = 0; i + 1 < list.cues.size(); ++i) {
        list.cues[i].endUs = list.cues[i + 1].startUs;
    }
    if (!list.cues.empty()) {
        list.endUs = list.cues.back().startUs;
        list.cues.back().endUs = list.endUs;
    }
}

Result<CueList> ReadTsv(std::string_view text) {
    CueList list{CueFormat::Tsv, {}, 0};
    for (const Line& line : SplitLines(text)) {
        const std::vector<std::string_view> words = SplitWords(line.text);
        if (words.empty()) {
            continue;
        }
        // Any count of words other than two is refused.
        if (words.size() != 2) {
            return Result<CueList>::failure(
                At(line.number, "expected a time in seconds and a shape"));
        }
        const std::optional<std::int64_t> start = ParseSeconds(words[0]);
        if (!start) {
            return Result<CueList>::failure(
                At(line.number, InQuotes(words[0]) + " is not a time in seconds"));
        }
        // Equal starts pass; of two equal starts, PicturesOfCues picks the later one.
        if (!list.cues.empty() && *start < list.cues.back().startUs) {
            return Result<CueList>::failure(At(line.number, "time goes backwards"));
        }
        // The end equals the start until CloseRuns sets it; the line number is kept for shape
        // errors.
        list.cues.push_back({*start, *start, std::string(words[1]), line.number});
    }
    if (list.cues.empty()) {
        return Result<CueList>::failure(At(1, "no cues"));
    }
    CloseRuns(list);
    return Result<CueList>::success(std::move(list));
}

Result<CueList> ReadDat(std::string_view text, std::optional<int> fps) {
    // Dat times come from frame numbers, so nothing can be read without a rate from 1 to kMaxFps.
    if (!fps || *fps < 1 || *fps > kMaxFps) {
        return Result<CueList>::failure("switch data needs its frame rate, 1 to " +
                                        std::to_string(kMaxFps) + " frames per second");
    }
    CueList list{CueFormat::Dat, {}, 0};
    bool header = false;
    long lastFrame = 0;
    for (const Line& line : SplitLines(text)) {
        const std::vector<std::string_view> words = SplitWords(line.text);
        if (words.empty()) {
            continue;
        }
        if (!header) {
            // The first non-blank line must be the header word and nothing else.
            if (words.size() != 1 || words[0] != kSwitchHeader) {
                return Result<CueList>::failure(
                    At(line.number, "switch data starts with " + InQuotes(kSwitchHeader)));
            }
            header = true;
            continue;
        }
        long frame = 0;
        const std::string_view number = words[0];
        const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), frame);
        // The upper bound keeps (frame - 1) x 2,000,000 well within 64 bits below.
        if (words.size() != 2 || ec != std::errc() || end != number.data() + number.size() ||
            frame < 1 || frame > 100'000'000) {
            return Result<CueList>::failure(
                At(line.number, "expected a frame number (from 1) and a shape"));
        }
        if (frame < lastFrame) {
            return Result<CueList>::failure(At(line.number, "frame goes backwards"));
        }
        lastFrame = frame;
        // Frame f starts (f - 1) / fps seconds in; rounded to the microsecond, which keeps every
        // comparison with the middle of a tick exact at up to kMaxFps.
        const std::int64_t start =
            ((frame - 1) * 2 * kUsPerSecond + *fps) / (2 * static_cast<std::int64_t>(*fps));
        // Example: frame 13 at 24 fps starts at (24,000,000 + 24) / 48 = 500,000 microseconds,
        // half a second.
        list.cues.push_back({start, start, std::string(words[1]), line.number});
    }
    // A header with nothing after it fails as "no cues"; text with no non-blank line fails here.
    if (!header) {
        return Result<CueList>::failure(At(1, "no switch data"));
    }
    if (list.cues.empty()) {
        return Result<CueList>::failure(At(1, "no cues"));
    }
    CloseRuns(list);
    return Result<CueList>::success(std::move(list));
}

Result<CueList> ReadJson(std::string_view text) {
    const Result<json::Value> root = json::Parse(text);
    if (!root.ok()) {
        return root.why();
    }
    const json::Value* cues = root.value().member("mouthCues");
    if (cues == nullptr || cues->array() == nullptr) {
        return Result<CueList>::failure("no \"mouthCues\" list");
    }
    CueList list{CueFormat::Json, {}, 0};
    int number = 0;
    // Cues are numbered from 1 for messages; a cue's "set" member is not read.
    for (const json::Value& cue : *cues->array()) {
        ++number;
        const json::Value* start = cue.member("start");
        const json::Value* end = cue.member("end");
        const json::Value* value = cue.member("value");
        if (start == nullptr || start->number() == nullptr || end == nullptr ||
            end->number() == nullptr || value == nullptr || value->string() == nullptr) {
            return Result<CueList>::failure(
                AtCue(number, "expected \"start\" and \"end\" in seconds and a \"value\""));
        }
        const std::optional<std::int64_t> startUs = MicrosecondsOf(*start->number());
        const std::optional<std::int64_t> endUs = MicrosecondsOf(*end->number());
        if (!startUs || !endUs) {
            return Result<CueList>::failure(AtCue(number, "times must be 0 or more seconds"));
        }
        if (*endUs < *startUs) {
            return Result<CueList>::failure(AtCue(number, "ends before it starts"));
        }
        // Only starts must keep order, so a cue may start before the previous one ends.
        if (!list.cues.empty() && *startUs < list.cues.back().startUs) {
            return Result<CueList>::failure(AtCue(number, "time goes backwards"));
        }
        list.cues.push_back({*startUs, *endUs, *value->string(), number});
        // The end is the latest end of any cue, not necessarily the last cue's; it stays 0 for an
        // empty mouthCues, which succeeds with no cues.
        list.endUs = std::max(list.endUs, *endUs);
    }
    return Result<CueList>::success(std::move(list));
}

}  // namespace

std::optional<CueFormat> FormatNamed(std::string_view name) {
    if (name == "tsv") {
        return CueFormat::Tsv;
    }
    if (name == "json") {
        return CueFormat::Json;
    }
    if (name == "dat") {
        return CueFormat::Dat;
    }
    return std::nullopt;
}

CueFormat DetectFormat(std::string_view path, std::string_view text) {
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.rfind('/');
    // Only a dot after the last slash starts an extension, so "v1.2/cues" has none and is judged
    // by its content.
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
        std::string extension(path.substr(dot + 1));
        for (char& c : extension) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        if (extension == "txt") {
            return CueFormat::Tsv;
        }
        // An unrecognised extension falls through to the content checks.
        if (const std::optional<CueFormat> named = FormatNamed(extension)) {
            return *named;
        }
    }
    // Leading spaces, tabs and line breaks are skipped; empty or all-blank text ends up as tsv.
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first != std::string_view::npos && text[first] == '{') {
        return CueFormat::Json;
    }
    if (first != std::string_view::npos && text.substr(first).starts_with(kSwitchHeader)) {
        return CueFormat::Dat;
    }
    return CueFormat::Tsv;
}

std::string WriteCues(const Track& track, const CueWriting& how) {
    const bool dat = how.format == CueFormat::Dat;
    // An empty shape in `how` falls back to the format's default.
    const std::string closed = !how.closedShape.empty() ? how.closedShape : dat ? "rest" : "X";
    const std::string open = !how.openShape.empty() ? how.openShape : dat ? "AI" : "C";
    switch (how.format) {
        case CueFormat::Tsv:
            return WriteTsv(track, closed, open);
        case CueFormat::Json:
            return WriteJson(track, how, closed, open);
        case CueFormat::Dat:
            // A rate outside 1 to kMaxFps is clamped, so 0 writes as 1 fps.
            return WriteDat(track, std::clamp(how.fps, 1, kMaxFps), closed, open);
    }
    return {};
}

Result<CueList> ReadCues(std::string_view text, CueFormat format, std::optional<int> fps) {
    switch (format) {
        case CueFormat::Tsv:
            return ReadTsv(text);
        case CueFormat::Json:
            return ReadJson(text);
        case CueFormat::Dat:
            return ReadDat(text, fps);
    }
    return Result<CueList>::failure("unknown cue format");
}

Result<Pictures> PicturesOfCues(const CueList& list, const ShapeMap& shapes) {
    std::vector<Picture> shapePictures;
    shapePictures.reserve(list.cues.size());
    // Every shape is looked up before any tick is filled, so an unknown shape fails even in a cue
    // past one minute.
    for (const Cue& cue : list.cues) {
        const std::optional<Picture> picture = shapes.find(cue.shape);
        if (!picture) {
            const std::string why = "unknown shape " + InQuotes(cue.shape);
            return Result<Pictures>::failure(list.format == CueFormat::Json ? AtCue(cue.where, why)
                                                                            : At(cue.where, why));
        }
        shapePictures.push_back(*picture);
    }
    Pictures result;
    // The length rounds half up: an end at 2,010,000 microseconds gives 2,035,000 / 50,000 = 40
    // ticks.
    std::int64_t ticks = (list.endUs + kTickUs / 2) / kTickUs;
    if (ticks > kMaxTicks) {
        ticks = kMaxTicks;
        result.cut = true;
    }
    result.pictures.assign(static_cast<std::size_t>(ticks), Picture::First);
    // Cues come in order of their starts; the last one started by the middle of a tick decides
    // it, when it still lasts then.
    std::size_t next = 0;
    for (std::int64_t tick = 1; tick <= ticks; ++tick) {
        const std::int64_t middle = tick * kTickUs - kTickUs / 2;
        // Since the cues are in start order, `next` only moves forward and the sweep stays linear.
        while (next < list.cues.size() && list.cues[next].startUs <= middle) {
            ++next;
        }
        // The last cue started by the middle decides only while it lasts, so CloseRuns'
        // zero-length last cue never does. With tsv cues at 0 and 0.10 s, tick 2's middle, 75,000,
        // falls in the first and tick 3's, 125,000, in the second.
        if (next > 0 && middle < list.cues[next - 1].endUs) {
            result.pictures[static_cast<std::size_t>(tick - 1)] = shapePictures[next - 1];
        }
    }
    return Result<Pictures>::success(std::move(result));
}

}  // namespace mumblo::cues
