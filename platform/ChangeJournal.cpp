#include "platform/ChangeJournal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string_view>

#include "platform/FileReplacement.h"
#include "platform/RegularFile.h"
#include "platform/Temporaries.h"

namespace mumblo {

namespace {

// A journal: fields ended by NUL bytes, which no file name holds. The magic, then per step
// "replace", the hidden name and the name it takes, or "remove" and the name removed; then "end".
// Names are file names in the journal's own folder.
constexpr char kJournalPrefix[] = ".mumblo-journal-";
constexpr std::string_view kMagic = "mumblo-journal-1";
constexpr std::string_view kReplace = "replace";
constexpr std::string_view kRemove = "remove";
constexpr std::string_view kEnd = "end";
// Far more than any change of ours writes: a longer file is no journal of ours.
constexpr off_t kLongestJournal = 64 * 1024;

std::string NameIn(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A file name of the folder itself: no folder part, and not the folder or its parent.
bool IsPlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

struct JournalStep {
    bool replaces;
    std::string hidden;  // for a replacement
    std::string name;
};

// The steps a journal holds; nothing when it is no complete journal of ours.
std::optional<std::vector<JournalStep>> ParseJournal(std::string_view text) {
    std::vector<std::string_view> fields;
    while (!text.empty()) {
        const std::size_t end = text.find('\0');
        if (end == std::string_view::npos) {
            return std::nullopt;  // cut short
        }
        fields.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    if (fields.size() < 2 || fields.front() != kMagic || fields.back() != kEnd) {
        return std::nullopt;
    }
    std::vector<JournalStep> steps;
    for (std::size_t i = 1; i + 1 < fields.size();) {
        if (fields[i] == kReplace && i + 2 < fields.size() - 1 &&
            temporaries::HasHiddenForm(std::string(fields[i + 1]).c_str(), temporaries::kPrefix) &&
            IsPlainName(fields[i + 2])) {
            steps.push_back({true, std::string(fields[i + 1]), std::string(fields[i + 2])});
            i += 3;
        } else if (fields[i] == kRemove && i + 1 < fields.size() - 1 &&
                   IsPlainName(fields[i + 1])) {
            steps.push_back({false, {}, std::string(fields[i + 1])});
            i += 2;
        } else {
            return std::nullopt;
        }
    }
    return steps;
}

// Removes `path`; one already gone is no failure.
Result<> RemoveIfThere(const std::string& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        return SystemFailure(errno, path);
    }
    return {};
}

// Does the steps of the journal at `journal` again, from the first not yet done, then removes it.
Result<> Finish(const std::string& folder, const std::string& journal) {
    Result<RegularFile> file = RegularFile::openForReading(journal);
    if (!file.ok()) {
        return file.kind() == ErrorKind::NotFound ? Result<>() : Result<>(file.why());
    }
    struct stat info {};
    std::string text;
    if (::fstat(file.value().fd(), &info) == 0 && info.st_size <= kLongestJournal) {
        text.resize(static_cast<std::size_t>(info.st_size));
        Result<std::size_t> read = file.value().readAt(text.data(), text.size(), 0);
        text.resize(read.ok() ? read.value() : 0);
    }
    const std::optional<std::vector<JournalStep>> steps = ParseJournal(text);
    if (steps) {
        for (const JournalStep& step : *steps) {
            const std::string path = folder + "/" + step.name;
            if (!step.replaces) {
                if (Result<> removed = RemoveIfThere(path); !removed.ok()) {
                    return removed;
                }
                continue;
            }
            // A hidden file still there was not renamed yet; one gone took its name already.
            const std::string hidden = folder + "/" + step.hidden;
            struct stat staged {};
            if (::lstat(hidden.c_str(), &staged) == 0 && S_ISREG(staged.st_mode) &&
                ::rename(hidden.c_str(), path.c_str()) != 0) {
                return SystemFailure(errno, path);
            }
        }
        if (Result<> synced = temporaries::SyncFolder(folder, folder); !synced.ok()) {
            return synced;
        }
    }
    // A journal that is none of ours, or was cut short, tells nothing to do: only the temporaries
    // of a change that never began are left, and the stale ones go by themselves.
    if (Result<> removed = RemoveIfThere(journal); !removed.ok()) {
        return removed;
    }
    return temporaries::SyncFolder(folder, folder);
}

}  // namespace

JournalledChange::JournalledChange(std::string folder) : folder_(std::move(folder)) {}

void JournalledChange::replace(FileReplacement& replacement, const std::string& path) {
    steps_.push_back({&replacement, path});
}

void JournalledChange::remove(const std::string& path) {
    steps_.push_back({nullptr, path});
}

Result<> JournalledChange::placeOneByOne() {
    for (const Step& step : steps_) {
        const Result<> done =
            step.replacement ? step.replacement->place() : RemoveIfThere(step.path);
        if (!done.ok()) {
            return Failure{done.error(), done.kind(), step.path};
        }
    }
    return {};
}

Result<> JournalledChange::commit(const std::function<void(ChangeStep)>& reached) {
    const auto at = [&reached](ChangeStep step) {
        if (reached) {
            reached(step);
        }
    };
    std::string journal(kMagic);
    journal += '\0';
    for (const Step& step : steps_) {
        if (step.replacement == nullptr) {
            journal.append(kRemove).append(1, '\0').append(NameIn(step.path)).append(1, '\0');
            continue;
        }
        if (step.replacement->inPlace()) {
            return placeOneByOne();
        }
        Result<std::string> hidden = step.replacement->stage();
        if (!hidden.ok()) {
            return Failure{hidden.error(), hidden.kind(), step.path};
        }
        journal.append(kReplace).append(1, '\0').append(NameIn(hidden.value())).append(1, '\0');
        journal.append(NameIn(step.path)).append(1, '\0');
    }
    journal.append(kEnd).append(1, '\0');
    at(ChangeStep::Staged);

    // Written under a hidden name of its own, then renamed: a journal is there whole or not at all.
    const std::string& first = steps_.empty() ? folder_ : steps_.front().path;
    Result<temporaries::Temporary> made = temporaries::MakeFile(folder_, first);
    if (!made.ok()) {
        return made.why();
    }
    const temporaries::Temporary written = made.value();
    const std::string journalPath = folder_ + "/" + kJournalPrefix +
                                    written.path.substr(written.path.size() - temporaries::kDigits);
    std::size_t done = 0;
    int error = 0;
    while (done < journal.size() && error == 0) {
        const ssize_t n = ::write(written.fd, journal.data() + done, journal.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            error = errno;
        }
    }
    if (error == 0 && ::fsync(written.fd) != 0) {
        error = errno;
    }
    if (error == 0 && ::rename(written.path.c_str(), journalPath.c_str()) != 0) {
        error = errno;
    }
    ::close(written.fd);
    if (error != 0) {
        ::unlink(written.path.c_str());
        return SystemFailure(error, first);
    }
    if (Result<> synced = temporaries::SyncFolder(folder_, first); !synced.ok()) {
        ::unlink(journalPath.c_str());
        return synced;
    }
    at(ChangeStep::Journalled);

    for (const Step& step : steps_) {
        const Result<> placed =
            step.replacement ? step.replacement->place() : RemoveIfThere(step.path);
        if (!placed.ok()) {
            // What is done stays done, and the journal stays for the rest.
            return Failure{placed.error(), placed.kind(), step.path};
        }
        at(ChangeStep::Placed);
    }
    if (Result<> removed = RemoveIfThere(journalPath); !removed.ok()) {
        return removed;
    }
    const Result<> synced = temporaries::SyncFolder(folder_, first);
    at(ChangeStep::Settled);
    return synced;
}

Result<> SettleChanges(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return {};
    }
    std::vector<std::string> journals;
    while (const dirent* entry = ::readdir(dir)) {
        if (temporaries::HasHiddenForm(entry->d_name, kJournalPrefix)) {
            journals.push_back(folder + "/" + entry->d_name);
        }
    }
    ::closedir(dir);
    for (const std::string& journal : journals) {
        if (Result<> finished = Finish(folder, journal); !finished.ok()) {
            return finished;
        }
    }
    return {};
}

}  // namespace mumblo
