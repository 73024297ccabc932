#pragma once

#include <string>

namespace mumblo {

// What is wrong with a typed talk name, which becomes the file names <name>.mbl and <name>.mbs in
// the chosen folder. The name is read as UTF-8.
enum class NameProblem {
    None,             // fine: full stops inside a name and spaces are too
    Empty,            //
    LeadingFullStop,  // the file would be hidden, so the open screen could never list it
    Slash,            // it would leave the folder
    Control,          // a NUL or another C0 or C1 control, or a line or paragraph separator
    Blank,            // only spaces (of any width): a name nobody can read in a list
    NotUtf8,          // bytes that are no UTF-8 text: no list could show the name
};

NameProblem ProblemOfTalkName(const std::string& name);

}  // namespace mumblo
