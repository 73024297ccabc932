#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/MessageBoxService.h"

namespace mumblo::test {

// Message boxes answered from a script: every box is recorded, and each question takes the next
// scripted answer (IDYES when the script has run out). Notices answer IDOK.
class ScriptedMessageBoxes : public MessageBoxService {
public:
    struct Shown {
        std::string text;
        int style;
        std::string title;
    };

    explicit ScriptedMessageBoxes(std::deque<int> answers = {}) : answers_(std::move(answers)) {}

    int MsgBox(const std::string& text, int style, const std::string& title) override {
        shown.push_back({text, style, title});
        if (onShow) {
            onShow(shown.back());
        }
        if ((style & kButtonsMask) != MB_YESNO) {
            return IDOK;
        }
        if (answers_.empty()) {
            return IDYES;
        }
        const int answer = answers_.front();
        answers_.pop_front();
        return answer;
    }

    void answer(int reply) { answers_.push_back(reply); }

    std::vector<Shown> shown;
    // Called while a box is "up", to look at the program's state at that moment.
    std::function<void(const Shown&)> onShow;

private:
    std::deque<int> answers_;
};

}  // namespace mumblo::test
