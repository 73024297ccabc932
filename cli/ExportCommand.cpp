/*
 * Registers the export subcommand and runs it. The callback takes OUT from the positional argument
 * or -o, picks MP4, GIF or PNG frames with ChooseFormat, refuses an OUT that is the talk or its
 * sound, and opens the talk. It reserves a PendingOutput for OUT before any export work, so an
 * unwritable target fails early. ExportTalk writes to the PendingOutput's temporary path, and
 * commit gives the result OUT's name. Failures become CommandFailure lines, and success ends with
 * one summary line, or a JSON line under --progress json.
 */
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "cli/CommandFailure.h"
#include "cli/Commands.h"
#include "cli/Parsing.h"
#include "cli/Progress.h"
#include "cli/TalkFiles.h"
#include "core/FileKinds.h"
#include "cues/Json.h"
#include "export/TalkExport.h"
#include "export/TalkPictures.h"
#include "platform/PendingOutput.h"
#include "platform/RegularFile.h"

namespace mumblo::cli {

namespace {

constexpr const char* kExportHelp =
    "Export a talk as an MP4 video with its sound, a looping GIF, or a folder of PNG pictures "
    "(tick-0001.png, one per 50 ms tick). The format follows OUT: a name ending in .mp4 or .gif, "
    "or a folder (a name ending in \"/\", an existing folder, or a name without extension), "
    "unless --format says. The video runs exactly as long as the talk at 20 frames a second; its "
    "sound is the talk's companion (TALK with .mbs for .mbl): a longer sound is cut at the talk's "
    "end, a shorter one is followed by silence, and without a playable companion the video is "
    "made without sound and a warning says so. OUT is written under a temporary name and appears "
    "only when complete; a folder replaces only a missing or empty one. On success one line says "
    "what was written: \"hello.mp4: 1200 frames, 60.0 s, 1.2 MB\" (with --progress json, a last "
    "JSON line with file, frames, seconds and bytes).";

// Lowercases byte by byte. Each char is cast to unsigned char first, because std::tolower is
// undefined for negative values other than EOF.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The format asked for by --format, or by the name of OUT.
ExportFormat ChooseFormat(const std::string& out, const std::string& option) {
    // An explicit --format wins over OUT's name. CLI11 limits it to the three choices, and it
    // stays empty when not given.
    const std::string format = Lower(option);
    if (format == "mp4") {
        return ExportFormat::Mp4;
    }
    if (format == "gif") {
        return ExportFormat::Gif;
    }
    if (format == "png") {
        return ExportFormat::PngFrames;
    }
    // A trailing slash or an existing folder means PNG frames, even if the name has an extension,
    // as in "shots.gif/".
    if (!out.empty() && (out.back() == '/' || KindOf(out) == FileKind::Folder)) {
        return ExportFormat::PngFrames;
    }
    // Only the last path component is searched for a dot, so a dot in a parent folder such as
    // "v1.2/clip" does not count as an extension.
    const std::size_t slash = out.rfind('/');
    const std::string name = slash == std::string::npos ? out : out.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    // No dot, or only a leading one as in ".hidden", means a new folder of PNG pictures.
    if (dot == std::string::npos || dot == 0) {
        return ExportFormat::PngFrames;
    }
    // The extension is compared case-insensitively, so "Clip.MP4" gives Mp4.
    const std::string extension = Lower(name.substr(dot + 1));
    if (extension == "mp4") {
        return ExportFormat::Mp4;
    }
    if (extension == "gif") {
        return ExportFormat::Gif;
    }
    // Any other extension is a usage error. The message quotes the extension as written, not
    // lowercased.
    throw CommandFailure(out,
                         "unknown format \"." + name.substr(dot + 1) +
                             "\": name it .mp4 or .gif, give a folder, or use --format",
                         kExitUsage);
}

// The failure line of an output that cannot be made, or cannot take the name `out`.
CommandFailure CannotWrite(const std::string& out, PendingOutput::Form form,
                           const Failure& failure) {
    // Only NotRegularFile gets a specific wording. Every other failure passes its own message
    // through, lowercased.
    if (failure.kind != ErrorKind::NotRegularFile) {
        return CommandFailure(out, "cannot be written: " + Lowered(failure.message));
    }
    if (form == PendingOutput::Form::File) {
        return CommandFailure(
            out, KindOf(out) == FileKind::Folder ? "is a folder" : "is not a plain file");
    }
    // A folder target can be refused because the folder is not empty, or because something that is
    // not a folder holds the name.
    return CommandFailure(out, KindOf(out) == FileKind::Folder ? "is a folder that is not empty"
                                                               : "exists and is not a folder");
}

// The bytes of the file at `path`, or of the files in the folder at `path`.
std::uint64_t BytesIn(const std::string& path) {
    std::error_code error;
    // Anything that is not a directory, including a missing path, is measured as one file. A size
    // that cannot be read counts as 0.
    if (!std::filesystem::is_directory(path, error)) {
        const std::uintmax_t size = std::filesystem::file_size(path, error);
        return error ? 0 : size;
    }
    std::uint64_t total = 0;
    // Only the top level is summed. An entry whose size cannot be read, such as a subfolder, adds
    // 0, and a folder that cannot be listed totals 0.
    for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
        const std::uintmax_t size = entry.file_size(error);
        total += error ? 0 : size;
    }
    return total;
}

// "1.2 MB", "32 KB", in powers of 1000 as file managers count.
std::string Size(std::uint64_t bytes) {
    char text[32];
    // For example, 1,234,567 bytes gives "1.2 MB". Below one million, KB is rounded up, so 1 byte
    // gives "1 KB" and 999,999 gives "1000 KB".
    if (bytes >= 1000 * 1000) {
        std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    } else {
        std::snprintf(text, sizeof text, "%llu KB",
                      static_cast<unsigned long long>((bytes + 999) / 1000));
    }
    return text;
}

// Whether `a` and `b` name the same existing file.
bool SameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    // equivalent reports an error when either path does not exist, so a new OUT never matches.
    return std::filesystem::equivalent(a, b, error) && !error;
}

}  // namespace

void AddExportCommand(CLI::App& app) {
    // OUT and -o fill separate fields so that the callback can tell when both are given. scale
    // stays 1 unless --scale sets it.
    struct Options {
        std::string talk;
        std::string out;
        std::string outOption;
        std::string format;
        int scale = 1;
        ProgressStyle progress = ProgressStyle::Auto;
    };
    // CLI11 writes parsed values into these fields by reference after this function returns. The
    // shared_ptr captured by the callback keeps them alive.
    auto options = std::make_shared<Options>();
    CLI::App* command = app.add_subcommand("export", kExportHelp);
    command->add_option("TALK", options->talk, "The talk file (.mbl)")->required();
    command->add_option("OUT", options->out,
                        "The .mp4 or .gif file, or the folder, to write (or give it with -o)");
    command->add_option("-o,--output", options->outOption, "The same as OUT")->type_name("OUT");
    AddChoice(*command, "--format", options->format,
              {{"mp4", "mp4"}, {"gif", "gif"}, {"png", "png"}},
              "mp4, gif or png (a folder of PNG pictures); default: from OUT's name");
    command
        ->add_option("--scale", options->scale,
                     "Enlarge every picture N times, pixels kept sharp (1 to 4)")
        ->check(WholeNumberIn(1, 4))
        ->type_name("N")
        ->default_str("1");
    AddProgressOption(*command, options->progress);
    command->callback([options] {
        // Giving OUT both ways is a usage error, even when the two names are the same.
        if (!options->out.empty() && !options->outOption.empty()) {
            throw CommandFailure(options->outOption, "OUT is given twice, as OUT and with -o",
                                 kExitUsage);
        }
        if (options->out.empty()) {
            options->out = options->outOption;
        }
        // Neither form was given, so CLI11's own missing-argument error is reported.
        if (options->out.empty()) {
            throw CLI::RequiredError("OUT (or -o)");
        }
        // The format is chosen before the talk is opened, so a bad name fails without reading the
        // talk.
        const ExportFormat format = ChooseFormat(options->out, options->format);
        // Replacing the talk or its sound with the export would lose them.
        if (SameFile(options->out, options->talk) ||
            SameFile(options->out, SoundCompanionPath(options->talk))) {
            throw CommandFailure(options->out, "is the talk or its sound: choose another name");
        }
        // OpenTalk is assumed to throw on failure, because the pointer is dereferenced without a
        // check.
        const std::unique_ptr<Talk> talk = OpenTalk(options->talk);
        const int ticks = TalkLength(*talk);
        // A talk with no ticks would give a video with no frames, so it is refused.
        if (ticks < 1) {
            throw CommandFailure(options->talk, "the talk is empty (0 ticks): nothing to export");
        }
        // Made beside OUT first: an unwritable target is refused before any work.
        const PendingOutput::Form form = format == ExportFormat::PngFrames
                                             ? PendingOutput::Form::Folder
                                             : PendingOutput::Form::File;
        // Creating the pending output is the first step that touches the file system at OUT.
        Result<PendingOutput> output = PendingOutput::create(options->out, form);
        if (!output.ok()) {
            throw CannotWrite(options->out, form, output.why());
        }
        // One reporter serves both the export's progress updates and the closing line, and it
        // records whether standard output failed.
        ProgressReporter progress(options->progress);
        // Only MP4 carries sound. GIF and PNG get an empty sound path, and update's return is
        // handed back to the export.
        const ExportRequest request{
            *talk,
            format == ExportFormat::Mp4 ? SoundCompanionPath(options->talk) : std::string(),
            options->scale,
            [&progress](long done, long total) { return progress.update(done, total); },
            [](const std::string& file, const std::string& reason) { Warn(file, reason); },
        };
        const Result<> exported = ExportTalk(request, format, output.value().temporaryPath());
        if (!exported.ok()) {
            // A failed write to standard output is reported first, because it explains why the
            // export stopped.
            if (const std::optional<Failure>& lost = progress.outputFailure()) {
                throw CommandFailure(
                    "standard output",
                    "cannot be written: " + Lowered(lost->message) + "; nothing was written");
            }
            // A cancelled export gets a fixed message; any other failure shows the export's error,
            // lowercased.
            throw CommandFailure(options->out, exported.kind() == ErrorKind::Cancelled
                                                   ? "stopped; nothing was written"
                                                   : Lowered(exported.error()));
        }
        // Measured before it takes its name: afterwards the name may already be another's.
        const std::uint64_t bytes = BytesIn(output.value().temporaryPath());
        // If commit fails, the failure is worded as for creation, through CannotWrite.
        if (const Result<> committed = output.value().commit(); !committed.ok()) {
            throw CannotWrite(options->out, form, committed.why());
        }
        // At 50 ms a tick, as the help gives, 1200 ticks make 60.0 s.
        const double seconds = ticks * kTickMs / 1000.0;
        if (progress.style() == ProgressStyle::Json) {
            char line[96];
            // line starts with a comma and ends with the closing brace, so it completes the object
            // begun with the quoted file name below.
            std::snprintf(line, sizeof line, ",\"frames\":%d,\"seconds\":%.2f,\"bytes\":%llu}",
                          ticks, seconds, static_cast<unsigned long long>(bytes));
            // finish returns false when the JSON line could not be written, and that is reported
            // as a standard output failure.
            if (!progress.finish("{\"file\":" + cues::json::Quote(options->out) + line)) {
                throw CommandFailure(
                    "standard output",
                    "cannot be written: " + Lowered(progress.outputFailure()->message));
            }
            return;
        }
        // In text styles the progress display is closed with no line of its own before the summary
        // is said.
        progress.finish({});
        char line[96];
        // Whole tenths of a second for an even number of ticks, hundredths otherwise.
        std::snprintf(line, sizeof line, ": %s, %.*f s, %s",
                      Counted(ticks, "frame", "frames").c_str(), ticks % 2 == 0 ? 1 : 2, seconds,
                      Size(bytes).c_str());
        // For example "hello.mp4: 1200 frames, 60.0 s, 1.2 MB". A folder's bytes are those of its
        // PNG files.
        Say(options->out + line);
    });
}

}  // namespace mumblo::cli
