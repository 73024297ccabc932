/*
 * Queries a terminal's width, and reads all of standard input by polling in 100 ms waits, asking
 * `stop` before each wait and failing once the byte limit would be passed.
 */
#include "platform/Terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/RegularFile.h"

namespace mumblo {

int TerminalColumns(int fd) {
    struct winsize size {};
    // A failed query, as on a descriptor that is no terminal, gives 0.
    if (::ioctl(fd, TIOCGWINSZ, &size) != 0) {
        return 0;
    }
    return size.ws_col;
}

bool IsTerminal(int fd) {
    return ::isatty(fd) == 1;
}

Result<std::string> ReadStandardInput(std::size_t limit, const std::function<bool()>& stop) {
    constexpr int kPollMs = 100;
    std::string text;
    char buffer[65536];
    for (;;) {
        if (stop()) {
            return Failure{"interrupted", ErrorKind::Cancelled};
        }
        struct pollfd input {};
        input.fd = STDIN_FILENO;
        input.events = POLLIN;
        const int ready = ::poll(&input, 1, kPollMs);
        if (ready < 0 && errno != EINTR) {
            return SystemFailure(errno, {});
        }
        // A timeout (0) or an interrupted poll loops back to ask `stop` again.
        if (ready <= 0) {
            continue;
        }
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got == 0) {
            return text;
        }
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            return SystemFailure(errno, {});
        }
        // Checked before appending, so `text` never exceeds `limit`: with limit 10 and 8 bytes
        // held, a read of 4 fails.
        if (text.size() + static_cast<std::size_t>(got) > limit) {
            return Failure{"too large", ErrorKind::TooLarge};
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace mumblo
