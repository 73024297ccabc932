#include "platform/FileCopy.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>
#include <vector>

namespace mumblo {

namespace {

constexpr std::size_t kCopyBuffer = 1u << 20;

std::string Reason(int error) {
    return std::error_code(error, std::generic_category()).message();
}

// Closes a descriptor when it goes out of scope, unless it was released.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now and reports the error of the close, 0 when none.
    int close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result == 0 ? 0 : errno;
    }

private:
    int fd_;
};

// Writes all of `size` bytes; 0 on success, else the error.
int WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

// Copies everything `source` holds into `target`. 0 on success; else the error, with
// `readFailed` telling whether reading or writing failed.
int CopyContents(int source, int target, bool& readFailed) {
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
        if (const int error = WriteAll(target, buffer.data(), static_cast<std::size_t>(got))) {
            return error;
        }
    }
}

// Creates a new, hidden file with a unique name in `folder`, with the permissions a newly made
// file gets. Returns its descriptor and sets `path`, or returns -1 with errno set.
int CreateTemporary(const std::filesystem::path& folder, std::filesystem::path& path) {
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[17];
        std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
        path = folder / (std::string(".mumblo-copy-") + suffix);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

// Makes the rename itself durable; a folder that cannot be synced does not undo the copy.
void SyncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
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

    Descriptor source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (!source.valid()) {
        return cannotRead(errno);
    }

    std::filesystem::path folder = std::filesystem::path(to).parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    std::filesystem::path temporaryPath;
    Descriptor temporary(CreateTemporary(folder, temporaryPath));
    if (!temporary.valid()) {
        return cannotWrite(errno);
    }

    bool readFailed = false;
    int error = CopyContents(source.get(), temporary.get(), readFailed);
    if (error == 0 && ::fsync(temporary.get()) != 0) {
        error = errno;
    }
    if (const int closeError = temporary.close(); error == 0) {
        error = closeError;
    }
    if (error == 0 && ::rename(temporaryPath.c_str(), to.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(temporaryPath.c_str());
        return readFailed ? cannotRead(error) : cannotWrite(error);
    }
    SyncFolder(folder);
    return std::nullopt;
}

}  // namespace mumblo
