#pragma once

#include <string>

namespace mumblo {

// What a file list tells about its selection: the folder it lists, the selected file name without
// its folder (empty when nothing is selected) and the selected index (-1 when nothing is selected).
struct FileSelection {
    int index = -1;
    std::string folder;
    std::string name;

    bool hasSelection() const { return index != -1; }
    // The folder, "/" and the file name, joined as they stand: no check for a separator already at
    // the folder's end, for a selection or for the file's existence.
    std::string joinedPath() const { return folder + "/" + name; }
};

}  // namespace mumblo
