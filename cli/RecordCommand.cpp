// `record`: a talk made from picture sets and the voice from a microphone, its mouth drafted from
// the take.
#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "cli/CommandFailure.h"
#include "cli/Commands.h"
#include "cli/MadeTalks.h"
#include "cli/Parsing.h"
#include "cli/Progress.h"
#include "core/Talk.h"
#include "platform/PendingOutput.h"
#include "platform/SdlSoundCapture.h"
#include "platform/Terminal.h"
#include "talk/Track.h"
#include "voice/TakeRecording.h"
#include "voice/VoiceTake.h"

namespace mumblo::cli {

namespace {

constexpr int kFdStderr = 2;
// Integer division rounds down, so a take of this many whole seconds never spans more than
// kMaxTicks ticks.
constexpr int kLongestSeconds = kMaxTicks * kTickMs / 1000;
// The meter draws at most once per interval, ten times a second; JSON lines are held to the same
// pace.
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
// The level bar spans this many dB below full scale, in this many characters.
constexpr double kMeterRangeDb = 60;
constexpr int kMeterWidth = 20;

// Filled in by the parser through the options added in AddRecordCommand, then read once by Record.
struct RecordOptions {
    std::string out;
    std::vector<std::string> pictures;
    int seconds = 0;  // 0: until stopped, or the minute
    std::string device;
    ProgressStyle progress = ProgressStyle::Auto;
};

// Truncates to tenths and formats as minutes, seconds and tenths. For example, 75.37 s gives 753
// tenths: 753 / 600 = 1, 753 / 10 % 60 = 15 and 753 % 10 = 3, so "1:15.3".
std::string Clock(double seconds) {
    char text[32];
    const int tenths = static_cast<int>(seconds * 10);
    std::snprintf(text, sizeof text, "%d:%02d.%d", tenths / 600, tenths / 10 % 60, tenths % 10);
    return text;
}

// The line that shows the take going on: its time, its level as a bar and in dB.
class TakeMeter {
public:
    // Auto is settled here: it becomes None when stderr is no terminal. From then on Auto means
    // the bar.
    TakeMeter(ProgressStyle style, int limitSeconds) : style_(style), limitSeconds_(limitSeconds) {
        if (style_ == ProgressStyle::Auto && !IsTerminal(kFdStderr)) {
            style_ = ProgressStyle::None;
        }
    }
    // Also runs when Record throws, so a failure message never lands on the end of the bar's line.
    ~TakeMeter() { end(); }
    TakeMeter(const TakeMeter&) = delete;
    TakeMeter& operator=(const TakeMeter&) = delete;

    void show(double seconds, double levelDb) {
        const auto now = std::chrono::steady_clock::now();
        if (style_ == ProgressStyle::None || now - lastShown_ < kRedrawInterval) {
            return;
        }
        lastShown_ = now;
        char text[160];
        if (style_ == ProgressStyle::Json) {
            std::snprintf(text, sizeof text, "{\"seconds\":%.2f,\"levelDb\":%.1f}", seconds,
                          levelDb);
            Say(text);
            return;
        }
        // Maps -60 dB and below to an empty bar and 0 dB to a full one, rounding to the nearest
        // character. For example, -15 dB gives 45 / 60 = 0.75, and 0.75 * 20 + 0.5 = 15.5, so 15
        // '#' and 5 '.'.
        const double share = std::clamp((levelDb + kMeterRangeDb) / kMeterRangeDb, 0.0, 1.0);
        const auto filled = static_cast<std::size_t>(share * kMeterWidth + 0.5);
        const std::string bar = std::string(filled, '#') + std::string(kMeterWidth - filled, '.');
        std::snprintf(text, sizeof text, "Recording %s / %s  %4.0f dB [%s]  Ctrl-C stops",
                      Clock(seconds).c_str(), Clock(limitSeconds_).c_str(), levelDb, bar.c_str());
        // Never wider than the terminal, where a wrapped line could not be drawn over.
        std::string line = text;
        // One column is left free so the cursor never reaches the last column. A width of 1 or
        // less (unknown) leaves the line whole.
        if (const int columns = TerminalColumns(kFdStderr); columns > 1) {
            line.resize(std::min(line.size(), static_cast<std::size_t>(columns - 1)));
        }
        // "\r" goes back to the start of the line, and "\033[K" clears whatever a longer earlier
        // line left past the new end.
        std::fprintf(stderr, "\r%s\033[K", line.c_str());
        std::fflush(stderr);
        shown_ = true;
    }

    // Removes the line, before the tool says what it wrote.
    void end() {
        // Does nothing after the line is gone, so the explicit end() in Record and the destructor
        // can both run.
        if (shown_) {
            std::fputs("\r\033[K", stderr);
            std::fflush(stderr);
            shown_ = false;
        }
    }

private:
    ProgressStyle style_;
    int limitSeconds_;
    std::chrono::steady_clock::time_point lastShown_{};
    bool shown_ = false;
};

// A voice cannot be recorded again as it was: a take the talk cannot hold is kept as a wave file
// in the temporary folder (TMPDIR, else /tmp), under a name no file has yet. Its path, or nothing
// when it could not be kept either.
std::optional<std::string> KeepTake(const voice::VoiceTake& take) {
    // The error_code overloads report failures here instead of throwing.
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error) {
        return std::nullopt;
    }
    // The clock stamp is shared by up to 100 names, told apart by the attempt number.
    const auto stamp = std::chrono::system_clock::now().time_since_epoch().count();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path path = folder / ("mumblo-take-" + std::to_string(stamp) + "-" +
                                                     std::to_string(attempt) + ".wav");
        // Any type but not_found skips the name, so a dangling symbolic link also counts as taken.
        if (std::filesystem::symlink_status(path, error).type() !=
            std::filesystem::file_type::not_found) {
            continue;
        }
        // If the wave cannot be written, the next name is tried rather than giving up.
        if (voice::WriteTakeWave(take, path.string()).ok()) {
            return path.string();
        }
    }
    return std::nullopt;
}

void Record(const RecordOptions& options) {
    // Everything that can be refused is refused before the voice is asked for: the name, the
    // pictures, and a folder that takes no new file.
    (void)PlaceOfTalk(options.out);
    // The picture sets are read and checked before the folder probe and before the microphone
    // opens.
    const std::unique_ptr<Talk> talk = CaptureSets(options.pictures);
    // The probe lives only for the if statement. It shows the folder takes a new file before any
    // voice is recorded.
    if (const Result<PendingOutput> probe =
            PendingOutput::create(options.out, PendingOutput::Form::File);
        !probe.ok()) {
        throw CommandFailure(options.out, "cannot be written: " + Lowered(probe.error()));
    }

    SdlSoundCapture capture;
    // kCaptureRates[1] is tried first; kCaptureRates[0] is tried only if that fails.
    Result<> started = capture.start(options.device, kCaptureRates[1]);
    if (!started.ok()) {
        started = capture.start(options.device, kCaptureRates[0]);
    }
    if (!started.ok()) {
        std::string reason = Lowered(started.error());
        // Names are listed only when a device was named. A failure with the default microphone
        // gives the reason alone.
        if (!options.device.empty()) {
            // A name mistyped is the likeliest cause: say which names there are.
            std::string names;
            for (const std::string& name : capture.devices()) {
                // Names are quoted and joined by commas: devices A and B give "A", "B" in quotes.
                names += (names.empty() ? "" : ", ") + ("\"" + name + "\"");
            }
            reason += names.empty() ? "; no microphone is found" : "; the microphones are " + names;
        }
        throw CommandFailure(reason);
    }
    const std::string microphone =
        options.device.empty() ? "the default microphone" : options.device;

    // The take is sized for the rate the capture actually opened at and for the talk's number of
    // sets.
    voice::VoiceTake take(capture.rate(), talk->SetCount.toInt());
    const int limitSeconds = options.seconds > 0 ? options.seconds : kLongestSeconds;
    TakeMeter meter(options.progress, limitSeconds);
    const voice::TakeEnd end = voice::RecordTake(
        capture, take, static_cast<std::int64_t>(limitSeconds) * capture.rate(), [&] {
            meter.show(static_cast<double>(take.sound().size()) / take.rate(), take.levelDb());
            return !StopRequested();
        });
    // Clears the meter before any warning or failure is printed, so they start on a clean line.
    meter.end();

    const double seconds = static_cast<double>(take.sound().size()) / take.rate();
    // The order of checks matters. An empty take stopped by the user is named by the output; an
    // empty take otherwise blames the microphone. A lost microphone after some sound only warns,
    // and the talk is still saved.
    if (take.sound().empty() && end == voice::TakeEnd::Stopped) {
        throw CommandFailure(options.out, "stopped; nothing was written");
    }
    if (take.sound().empty()) {
        throw CommandFailure(microphone, end == voice::TakeEnd::Lost
                                             ? "stopped before it gave any sound; nothing was "
                                               "written"
                                             : "gave no sound; nothing was written");
    }
    if (end == voice::TakeEnd::Lost) {
        char kept[64];
        std::snprintf(kept, sizeof kept, "%.1f s", seconds);
        Warn(microphone,
             std::string("stopped giving sound; the talk keeps the ") + kept + " recorded before");
    }
    // The drafted track is taken before saving and is used only for the summary line.
    const Track track = take.draftTrack();
    if (const Result<> saved =
            voice::SaveTakeAsTalk(take, voice::TrackChoice::Draft, *talk, options.out);
        !saved.ok()) {
        // The take cannot be recorded again, so it is kept as a wave file, when possible, before
        // the save failure is thrown.
        if (const std::optional<std::string> kept = KeepTake(take)) {
            Warn(*kept, "the take is kept here, as the talk cannot be saved");
        }
        ThrowSaveFailure(saved.why(), options.out);
    }
    char length[32];
    std::snprintf(length, sizeof length, " (%.2f s)",
                  static_cast<double>(track.size()) * kTickMs / 1000.0);
    const std::vector<int> openings = OpeningsOf(track);
    // The bool adds 0 or 1: one more opening when the very first tick already shows the second
    // picture.
    const bool opensAtOnce = !track.empty() && track.front().picture == Picture::Second;
    Say(options.out + ": " + Counted(static_cast<long long>(track.size()), "tick", "ticks") +
        length + ", " +
        Counted(static_cast<long long>(openings.size()) + opensAtOnce, "mouth opening",
                "mouth openings"));
}

}  // namespace

void AddRecordCommand(CLI::App& app) {
    // Shared ownership lets the options outlive this function: the parser writes into their fields
    // and the callback reads them.
    auto options = std::make_shared<RecordOptions>();
    CLI::App* command = app.add_subcommand(
        "record",
        "Make a talk from picture sets and your voice: records from the microphone for the seconds "
        "given, or until Ctrl-C (at most one minute), drafts the mouth from the take and saves the "
        "talk with the take as its sound, as make does.");
    AddMadeTalkOptions(*command, options->out, options->pictures);
    command
        ->add_option("--seconds", options->seconds,
                     "Record this many seconds; without it, until Ctrl-C or one minute")
        ->check(WholeNumberIn(1, kLongestSeconds))
        ->type_name("N");
    command
        ->add_option("--device", options->device,
                     "The microphone, by name (see the sound settings); without it, the default")
        ->type_name("NAME");
    AddProgressOption(*command, options->progress);
    command->callback([options] {
        // Pictures come in pairs. An odd count, or more pairs than kSetCount, is a usage error
        // raised before recording.
        if (options->pictures.size() % 2 != 0 || options->pictures.size() > 2 * kSetCount) {
            throw CLI::ValidationError(
                "--set", "each set is two pictures, FIRST and SECOND; at most four sets");
        }
        Record(*options);
    });
}

}  // namespace mumblo::cli
