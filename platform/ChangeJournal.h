#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/Result.h"

namespace mumblo {

class FileReplacement;

// Where a journalled change stands, for callers that must stop at a given moment (tests).
enum class ChangeStep {
    Staged,      // every new file is flushed under its hidden name
    Journalled,  // the journal is on disk: from here on the change is as good as made
    Placed,      // one more step of the change is done (once per file placed or removed)
    Settled,     // the journal is gone
};

// Several files of one folder replaced, or removed, as one change: after a crash or a kill at any
// moment, the folder holds every file as it was or every file as it was to become, once
// SettleChanges has run there.
//
// Each new file is prepared completely, flushed and given a hidden name (FileReplacement::stage);
// then a journal naming every step is written and flushed; then the steps are done in order and the
// journal removed. A change killed before its journal was on disk leaves only hidden temporaries,
// which RemoveStaleTemporaries clears; one killed after is finished by SettleChanges.
//
// A replacement written in place (a folder that takes no new file) cannot be journalled: the change
// then puts the files in place one after the other, as plain replacements do.
class JournalledChange {
public:
    // `folder` holds every file of the change; the caller holds its FolderLock.
    explicit JournalledChange(std::string folder);

    // Steps, done in the order given. `replacement` must be created and written, and outlive the
    // change; `path` lies in the folder.
    void replace(FileReplacement& replacement, const std::string& path);
    void remove(const std::string& path);

    // Makes the change. A failure before the journal is on disk changes nothing; one after it (a
    // rename refused) leaves the journal for SettleChanges. The failure names the file at fault.
    // `reached` is called at each step, for tests that stop there.
    Result<> commit(const std::function<void(ChangeStep)>& reached = {});

private:
    struct Step {
        FileReplacement* replacement;  // nothing for a removal
        std::string path;
    };
    Result<> placeOneByOne();

    std::string folder_;
    std::vector<Step> steps_;
};

// Finishes every change that a killed program left journalled in `folder`, and removes journals
// that cannot be read as one. Only for a caller that holds the folder's FolderLock. Nothing to
// finish, or a folder that cannot be read, is no failure; a step that cannot be done leaves its
// journal, and names the file at fault.
Result<> SettleChanges(const std::string& folder);

}  // namespace mumblo
