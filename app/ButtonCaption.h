#pragma once

#include "core/TextControl.h"

class QAbstractButton;

namespace mumblo {

// A push button's caption as a TextControl. A new caption is painted before setCaption returns,
// so it is on screen even when the caller then holds the window's thread.
class ButtonCaption : public TextControl {
public:
    explicit ButtonCaption(QAbstractButton& button) : button_(button) {}
    std::string caption() const override;
    void setCaption(const std::string& text) override;

private:
    QAbstractButton& button_;
};

}  // namespace mumblo
