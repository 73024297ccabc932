/*
 * Adapts a Qt push button to TextControl, repainting it at once on a caption change while the
 * button is visible.
 */
#include "app/ButtonCaption.h"

#include <QAbstractButton>

namespace mumblo {

std::string ButtonCaption::caption() const {
    return button_.text().toStdString();
}

void ButtonCaption::setCaption(const std::string& text) {
    button_.setText(QString::fromStdString(text));
    if (button_.isVisible()) {
        button_.repaint();
    }
}

}  // namespace mumblo
