#include <CLI/CLI.hpp>
#include <algorithm>
#include <filesystem>
#include <memory>

#include "cli/CommandFailure.h"
#include "cli/Commands.h"
#include "cli/Progress.h"
#include "cli/TalkFiles.h"
#include "core/FileKinds.h"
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
    "only when complete; a folder replaces only a missing or empty one.";

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The format asked for by --format, or by the name of OUT.
ExportFormat ChooseFormat(const std::string& out, const std::string& option) {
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
    if (!out.empty() && (out.back() == '/' || KindOf(out) == FileKind::Folder)) {
        return ExportFormat::PngFrames;
    }
    const std::size_t slash = out.rfind('/');
    const std::string name = slash == std::string::npos ? out : out.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        return ExportFormat::PngFrames;
    }
    const std::string extension = Lower(name.substr(dot + 1));
    if (extension == "mp4") {
        return ExportFormat::Mp4;
    }
    if (extension == "gif") {
        return ExportFormat::Gif;
    }
    throw CommandFailure(out,
                         "unknown format \"." + name.substr(dot + 1) +
                             "\": name it .mp4 or .gif, give a folder, or use --format",
                         kExitUsage);
}

// The failure line of an output that cannot be made, or cannot take the name `out`.
CommandFailure CannotWrite(const std::string& out, PendingOutput::Form form,
                           const Failure& failure) {
    if (failure.kind != ErrorKind::NotRegularFile) {
        return CommandFailure(out, "cannot be written: " + failure.message);
    }
    if (form == PendingOutput::Form::File) {
        return CommandFailure(out, "is a folder");
    }
    return CommandFailure(out, KindOf(out) == FileKind::Folder ? "is a folder that is not empty"
                                                               : "exists and is not a folder");
}

// Whether `a` and `b` name the same existing file.
bool SameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}

}  // namespace

void AddExportCommand(CLI::App& app) {
    struct Options {
        std::string talk;
        std::string out;
        std::string format;
        int scale = 1;
        ProgressStyle progress = ProgressStyle::Auto;
    };
    auto options = std::make_shared<Options>();
    CLI::App* command = app.add_subcommand("export", kExportHelp);
    command->add_option("TALK", options->talk, "The talk file (.mbl)")->required();
    command->add_option("OUT", options->out, "The .mp4 or .gif file, or the folder, to write")
        ->required();
    command->add_option("--format", options->format, "mp4, gif or png (a folder of PNG pictures)")
        ->check(CLI::IsMember({"mp4", "gif", "png"}, CLI::ignore_case));
    command
        ->add_option("--scale", options->scale,
                     "Enlarge every picture N times, pixels kept sharp (1 to 4)")
        ->check(CLI::Range(1, 4))
        ->default_str("1");
    AddProgressOption(*command, options->progress);
    command->callback([options] {
        const ExportFormat format = ChooseFormat(options->out, options->format);
        // Replacing the talk or its sound with the export would lose them.
        if (SameFile(options->out, options->talk) ||
            SameFile(options->out, SoundCompanionPath(options->talk))) {
            throw CommandFailure(options->out, "is the talk or its sound: choose another name");
        }
        const std::unique_ptr<Talk> talk = OpenTalk(options->talk);
        if (TalkLength(*talk) < 1) {
            throw CommandFailure(options->talk, "the talk is empty (0 ticks): nothing to export");
        }
        // Made beside OUT first: an unwritable target is refused before any work.
        const PendingOutput::Form form = format == ExportFormat::PngFrames
                                             ? PendingOutput::Form::Folder
                                             : PendingOutput::Form::File;
        Result<PendingOutput> output = PendingOutput::create(options->out, form);
        if (!output.ok()) {
            throw CannotWrite(options->out, form, output.why());
        }
        ProgressReporter progress(options->progress);
        const ExportRequest request{
            *talk,
            format == ExportFormat::Mp4 ? SoundCompanionPath(options->talk) : std::string(),
            options->scale,
            [&progress](long done, long total) { return progress.update(done, total); },
            [](const std::string& file, const std::string& reason) { Warn(file, reason); },
        };
        const Result<> exported = ExportTalk(request, format, output.value().temporaryPath());
        if (!exported.ok()) {
            throw CommandFailure(options->out, exported.kind() == ErrorKind::Cancelled
                                                   ? "stopped; nothing was written"
                                                   : exported.error());
        }
        if (const Result<> committed = output.value().commit(); !committed.ok()) {
            throw CannotWrite(options->out, form, committed.why());
        }
    });
}

}  // namespace mumblo::cli
