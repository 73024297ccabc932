#pragma once

#include <stdexcept>
#include <string>

#include "core/Result.h"

namespace mumblo::cli {

// The tool's exit statuses.
enum ExitStatus : int {
    kExitSuccess = 0,
    kExitFailure = 1,  // the work failed: one line on stderr names the file and the reason
    kExitUsage = 2,    // the command line was wrong: the parser's message and a pointer to --help
};

// Thrown by a command when its work fails. main() catches it, prints "mumblo-talk: <message>" as
// the one line on stderr and exits with kExitFailure. Whatever the command was writing must have
// been discarded by then (the platform's PendingOutput does so when it is dropped).
class CommandFailure : public std::runtime_error {
public:
    // "<file>: <reason>"; the reason starts in lower case and carries no full stop. `status` is
    // kExitUsage for a request that cannot be understood (an unknown output format).
    CommandFailure(const std::string& file, const std::string& reason,
                   ExitStatus status = kExitFailure);
    // A message that already names the file, such as those of the talk file reader.
    explicit CommandFailure(const std::string& message);

    ExitStatus status() const { return status_; }

private:
    ExitStatus status_ = kExitFailure;
};

// Prints the failure line for `message` on stderr and gives `status`.
int ReportFailure(const std::string& message, ExitStatus status = kExitFailure);

// Prints "mumblo-talk: warning: <file>: <reason>" on stderr; the work goes on.
void Warn(const std::string& file, const std::string& reason);

// A system's or a library's reason in the tool's style: "No such file or directory" becomes "no
// such file or directory", at its start and after each ": "; a word in capitals ("PNG") stays as it
// is, and a closing full stop goes. For reasons only: a path given by the user is never changed.
std::string Lowered(std::string reason);

// Why a file cannot be read, by its kind: "no such file or directory", "not a plain file",
// "permission denied", else `otherwise` followed by the failure's own reason.
std::string CannotRead(const Failure& failure, const std::string& otherwise = "cannot be read: ");

// "1 tick", "2 ticks", "-1 tick".
std::string Counted(long long count, const std::string& singular, const std::string& plural);

// Writes `line` and a line end on the standard output. A standard output that takes no more (a
// closed pipe, a full disk) is a failure of the command: CommandFailure "standard output: ...".
void Say(const std::string& line);

// The program's name as it prefixes every line it writes on stderr.
inline constexpr const char* kProgramName = "mumblo-talk";

}  // namespace mumblo::cli
