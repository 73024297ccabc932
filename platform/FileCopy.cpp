#include "platform/FileCopy.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "platform/FileReplacement.h"

namespace mumblo {

namespace {

constexpr std::size_t kCopyBuffer = 1u << 20;

std::string Reason(int error) {
    return std::error_code(error, std::generic_category()).message();
}

// Copies everything `source` holds into `target`. 0 on success; else the error, with
// `readFailed` telling whether reading or writing failed.
int CopyContents(int source, FileReplacement& target, bool& readFailed) {
    std::vector<char> buffer(kCopyBuffer);
    for (;;) {
        const ssize_t got = ::read(source, buffer.data(), buffer.size());
        if (got == 0) {
            return 0;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            readFailed = true;
            return errno;
        }
        if (const int error = target.write(buffer.data(), static_cast<std::size_t>(got))) {
            return error;
        }
    }
}

}  // namespace

std::optional<std::string> CopyFileReplacing(const std::string& from, const std::string& to) {
    const auto cannotRead = [&](int error) {
        return "The file \"" + from + "\" cannot be copied: it cannot be read (" + Reason(error) +
               ").";
    };
    const auto cannotWrite = [&](int error) {
        return "The copy \"" + to + "\" cannot be written (" + Reason(error) +
               "). A file of that name is left as it was.";
    };

    const int source = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) {
        return cannotRead(errno);
    }
    FileReplacement copy(to);
    bool readFailed = false;
    int error = copy.create();
    if (error == 0) {
        error = CopyContents(source, copy, readFailed);
    }
    ::close(source);
    if (error == 0) {
        error = copy.commit();
    }
    if (error != 0) {
        return readFailed ? cannotRead(error) : cannotWrite(error);
    }
    return std::nullopt;
}

}  // namespace mumblo
