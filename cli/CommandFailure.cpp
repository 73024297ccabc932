#include "cli/CommandFailure.h"

#include <cstdio>

namespace mumblo::cli {

CommandFailure::CommandFailure(const std::string& file, const std::string& reason,
                               ExitStatus status)
    : std::runtime_error(file + ": " + reason), status_(status) {}

CommandFailure::CommandFailure(const std::string& message) : std::runtime_error(message) {}

int ReportFailure(const std::string& message, ExitStatus status) {
    // A progress bar may hold the line: start a fresh one.
    std::fprintf(stderr, "%s: %s\n", kProgramName, message.c_str());
    std::fflush(stderr);
    return status;
}

void Warn(const std::string& file, const std::string& reason) {
    std::fprintf(stderr, "%s: warning: %s: %s\n", kProgramName, file.c_str(), reason.c_str());
    std::fflush(stderr);
}

}  // namespace mumblo::cli
