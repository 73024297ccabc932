/*
 * Turns library failures and name problems into the sentences shown in message boxes.
 */
#include "app/Wording.h"

namespace mumblo::wording {

std::string TalkFileProblem(const Failure& failure) {
    // The failure's message follows the quoted path as it stands, then a full stop.
    return "The file \"" + failure.path + "\" " + failure.message + ".";
}

std::string NameProblemText(NameProblem problem) {
    switch (problem) {
        case NameProblem::None:
            return {};
        case NameProblem::Empty:
            return "Please type a name for the talk.";
        case NameProblem::LeadingFullStop:
            return "A talk name cannot begin with a full stop.";
        case NameProblem::Slash:
            return "A talk name cannot hold the character \"/\".";
        case NameProblem::Control:
            return "A talk name cannot hold control characters such as tabs or line breaks.";
        case NameProblem::Blank:
            return "A talk name needs more than spaces.";
        case NameProblem::NotUtf8:
            return "A talk name must be text: it holds bytes that are no UTF-8 characters.";
    }
    // Reached only for a value outside the listed enumerators, which gets an empty text as None
    // does.
    return {};
}

}  // namespace mumblo::wording
