/*
 * Registers the info subcommand, which opens a talk, probes its sound companion, and prints either
 * an aligned text report or one JSON object. Both reports use the same helpers: TrackRuns folds
 * the per-tick set and picture cells into runs, CapturedSets lists the set numbers, and the probe
 * result decides whether the sound is present, playable and described. Each report ends in a
 * newline that the callback strips, because Say adds its own.
 */
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <sstream>

#include "cli/CommandFailure.h"
#include "cli/Commands.h"
#include "cli/Parsing.h"
#include "cli/TalkFiles.h"
#include "core/FileKinds.h"
#include "cues/Json.h"
#include "export/SoundCompanion.h"
#include "talk/Timeline.h"

namespace mumblo::cli {

namespace {

// A run of ticks whose stored cells are the same; a cell may be empty.
struct TrackRun {
    // from and to are both inclusive tick numbers, counted from 1.
    int from = 0;
    int to = 0;
    SmallValue set;
    SmallValue frame;
};

// Consecutive ticks with equal set and frame cells join one run. For example, ticks 1 to 3 at set
// 1, picture 1 and tick 4 at set 1, picture 2 give runs 1-3 and 4-4. A talk of length 0 gives no
// runs.
std::vector<TrackRun> TrackRuns(const Talk& talk) {
    std::vector<TrackRun> runs;
    const int length = Timeline(talk).length();
    for (int tick = 1; tick <= length; ++tick) {
        const SmallValue frame = talk.TalkTrack(TrackRow::Frame, tick);
        const SmallValue set = talk.TalkTrack(TrackRow::Set, tick);
        if (!runs.empty() && runs.back().frame == frame && runs.back().set == set) {
            runs.back().to = tick;
        } else {
            // The brace order follows the fields (from, to, set, frame), not the order in which
            // the cells were read above.
            runs.push_back({tick, tick, set, frame});
        }
    }
    return runs;
}

// The sets captured: 1 to the stored set count (none when it holds no count from 1 to 4).
std::vector<int> CapturedSets(const Talk& talk) {
    std::vector<int> sets;
    const int count = talk.SetCount.toInt();
    // A count of 0 or less gives no sets, and a count above kSetCount is cut to kSetCount.
    for (int set = 1; set <= count && set <= kSetCount; ++set) {
        sets.push_back(set);
    }
    return sets;
}

std::string JsonCell(SmallValue cell) {
    // Empty cells become JSON null, so they differ from a stored 0.
    return cell.isEmpty() ? "null" : std::to_string(cell.toInt());
}

std::string TextCell(SmallValue cell) {
    return cell.isEmpty() ? "(empty)" : std::to_string(cell.toInt());
}

std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", seconds);
    return text;
}

// Whether the sound file is there, playable or not.
bool SoundIsThere(const Result<SoundFacts>& sound) {
    // Any failure other than NotFound means a file is there but cannot be played.
    return sound.ok() || sound.kind() != ErrorKind::NotFound;
}

std::string JsonReport(const std::string& path, const Talk& talk, const std::string& soundPath,
                       const Result<SoundFacts>& sound) {
    const int length = Timeline(talk).length();
    std::ostringstream out;
    out << "{\"file\":" << cues::json::Quote(path) << ",\"length\":" << length
        << ",\"seconds\":" << Seconds(length * kTickMs / 1000.0) << ",\"sets\":[";
    const std::vector<int> sets = CapturedSets(talk);
    for (std::size_t i = 0; i < sets.size(); ++i) {
        out << (i ? "," : "") << sets[i];
    }
    out << "],\"runs\":[";
    const std::vector<TrackRun> runs = TrackRuns(talk);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        out << (i ? "," : "") << "{\"from\":" << runs[i].from << ",\"to\":" << runs[i].to
            << ",\"set\":" << JsonCell(runs[i].set) << ",\"frame\":" << JsonCell(runs[i].frame)
            << "}";
    }
    // present and playable are reported separately, so a damaged sound file shows as present but
    // not playable.
    out << "],\"sound\":{\"file\":" << cues::json::Quote(soundPath)
        << ",\"present\":" << (SoundIsThere(sound) ? "true" : "false")
        << ",\"playable\":" << (sound.ok() ? "true" : "false");
    // A playable sound lists its facts; otherwise the probe's error is given as reason.
    if (sound.ok()) {
        const SoundFacts& facts = sound.value();
        out << ",\"format\":" << cues::json::Quote(facts.format)
            << ",\"sampleRate\":" << facts.sampleRate << ",\"channels\":" << facts.channels
            << ",\"seconds\":" << Seconds(facts.seconds);
    } else {
        out << ",\"reason\":" << cues::json::Quote(sound.error());
    }
    out << "}}\n";
    return out.str();
}

std::string TextReport(const std::string& path, const Talk& talk, const std::string& soundPath,
                       const Result<SoundFacts>& sound) {
    const int length = Timeline(talk).length();
    std::ostringstream out;
    out << "Talk:    " << path << "\n";
    out << "Length:  " << Counted(length, "tick", "ticks") << " ("
        << Seconds(length * kTickMs / 1000.0) << " s)\n";
    out << "Sets:    ";
    const std::vector<int> sets = CapturedSets(talk);
    for (std::size_t i = 0; i < sets.size(); ++i) {
        out << (i ? ", " : "") << sets[i];
    }
    out << (sets.empty() ? "none\n" : "\n");
    // The sound's details go on a second line, indented to line up under the path.
    out << "Sound:   " << soundPath << "\n         ";
    if (sound.ok()) {
        out << sound.value().format << ", " << Seconds(sound.value().seconds) << " s\n";
    } else {
        out << "cannot be played: " << sound.error() << "\n";
    }
    out << "Track:   ticks        set  picture\n";
    for (const TrackRun& run : TrackRuns(talk)) {
        char ticks[32];
        std::snprintf(ticks, sizeof ticks, "%d-%d", run.from, run.to);
        char line[96];
        // The widths 12 and 4 line the columns up under the "ticks", "set" and "picture" headings
        // above.
        std::snprintf(line, sizeof line, "         %-12s %-4s %s\n", ticks,
                      TextCell(run.set).c_str(), TextCell(run.frame).c_str());
        out << line;
    }
    return out.str();
}

}  // namespace

void AddInfoCommand(CLI::App& app) {
    struct Options {
        std::string talk;
        bool json = false;
    };
    auto options = std::make_shared<Options>();
    CLI::App* command = app.add_subcommand(
        "info",
        "Show what a talk holds: its length, the picture sets captured, the track as runs of "
        "ticks (set, and picture 1 or 2) and its sound companion (TALK with .mbs for .mbl)");
    command->add_option("TALK", options->talk, "The talk file (.mbl)")->required();
    command->add_flag("--json", options->json,
                      "Write one JSON object with the keys file, length, seconds, sets, runs "
                      "(from, to, set, frame; null for an empty cell) and sound");
    command->callback([options] {
        const std::unique_ptr<Talk> talk = OpenTalk(options->talk);
        const std::string soundPath = SoundCompanionPath(options->talk);
        // The companion is probed even when it is missing, so both reports can say it is absent.
        const Result<SoundFacts> sound = ProbeSound(soundPath);
        const std::string report = options->json
                                       ? JsonReport(options->talk, *talk, soundPath, sound)
                                       : TextReport(options->talk, *talk, soundPath, sound);
        // Both reports always end in "\n", so dropping the last character removes exactly that
        // newline.
        Say(report.substr(0, report.size() - 1));  // Say ends the line
    });
}

}  // namespace mumblo::cli
