#pragma once

#include <string>

namespace mumblo {

// A control's caption as the handlers see it (the Start/Stop button compares its own caption).
// Setting a caption shows it on screen before the call returns.
class TextControl {
public:
    virtual ~TextControl() = default;
    virtual std::string caption() const = 0;
    virtual void setCaption(const std::string& text) = 0;
};

}  // namespace mumblo
