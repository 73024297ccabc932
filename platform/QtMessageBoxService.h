#pragma once

#include "platform/MessageBoxService.h"

class QWidget;

namespace mumblo {

// Modal message boxes over QMessageBox, centred on the parent window.
class QtMessageBoxService : public MessageBoxService {
public:
    explicit QtMessageBoxService(QWidget* parent = nullptr) : parent_(parent) {}

    int MsgBox(const std::string& text, int style = MB_OK, const std::string& title = {}) override;

private:
    QWidget* parent_;  // not owned
};

}  // namespace mumblo
