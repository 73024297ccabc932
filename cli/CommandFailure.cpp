/*
 * Builds the tool's failure and warning lines and the small wording helpers its commands share.
 * CommandFailure joins a file and a reason into its message, and Lowered and CannotRead turn
 * system reasons into the tool's lower-case style. Say writes to standard output and turns a
 * failed write into a CommandFailure. ReportFailure and Warn print on stderr under kProgramName
 * and flush at once.
 */
#include "cli/CommandFailure.h"

#include <cctype>
#include <cstdio>

#include "platform/RegularFile.h"

namespace mumblo::cli {

CommandFailure::CommandFailure(const std::string& file, const std::string& reason,
                               ExitStatus status)
    : std::runtime_error(file + ": " + reason), status_(status) {}

CommandFailure::CommandFailure(const std::string& message) : std::runtime_error(message) {}

std::string Lowered(std::string reason) {
    // Each part after a colon is a reason of its own ("could not be opened: No such file...").
    for (std::size_t at = 0; at + 1 < reason.size();) {
        // A capital followed by a lower-case letter is lowered, while "PNG" keeps its capitals
        // because its second letter is upper case. Trace: "Could not be opened: No such file."
        // gives "could not be opened: no such file".
        if (std::isupper(static_cast<unsigned char>(reason[at])) &&
            std::islower(static_cast<unsigned char>(reason[at + 1]))) {
            reason[at] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[at])));
        }
        const std::size_t colon = reason.find(": ", at);
        if (colon == std::string::npos) {
            break;
        }
        at = colon + 2;
    }
    if (!reason.empty() && reason.back() == '.') {
        reason.pop_back();
    }
    return reason;
}

std::string CannotRead(const Failure& failure, const std::string& otherwise) {
    switch (failure.kind) {
        case ErrorKind::NotFound:
            return "no such file or directory";
        case ErrorKind::NotRegularFile:
            return "not a plain file";
        case ErrorKind::Permission:
            return "permission denied";
        default:
            return otherwise + Lowered(failure.message);
    }
}

std::string Counted(long long count, const std::string& singular, const std::string& plural) {
    // Minus one takes the singular too, so -1 gives "-1 tick".
    return std::to_string(count) + " " + (count == 1 || count == -1 ? singular : plural);
}

void Say(const std::string& line) {
    if (const Result<> written = WriteStandardOutput(line + "\n"); !written.ok()) {
        throw CommandFailure("standard output", "cannot be written: " + Lowered(written.error()));
    }
}

int ReportFailure(const std::string& message, ExitStatus status) {
    // A progress bar may hold the line: start a fresh one.
    std::fprintf(stderr, "%s: %s\n", kProgramName, message.c_str());
    // Flushed so the line is out before the status goes back to the caller.
    std::fflush(stderr);
    return status;
}

void Warn(const std::string& file, const std::string& reason) {
    std::fprintf(stderr, "%s: warning: %s: %s\n", kProgramName, file.c_str(), reason.c_str());
    std::fflush(stderr);
}

}  // namespace mumblo::cli
