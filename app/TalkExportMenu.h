#pragma once

#include <QObject>
#include <QPoint>
#include <QString>

#include "platform/MessageBoxService.h"

namespace mumblo {

class Form1;

// The open screen's right-click menu on a talk in the file list, offering "Export as video…",
// "Export as GIF…" and "Edit in Mumblo Studio…" (which starts mumblo-studio on that talk). Exports:
// a save dialog picks the target, a progress dialog follows the export and can cancel it (nothing
// is left behind then), and a message box tells where the file went or why it failed. The export
// itself is mumblo-talk's (platform/TalkExportJob.h).
class TalkExportMenu : public QObject {
public:
    enum class Kind { Video, Gif };

    // `tool` is the path of mumblo-talk.
    TalkExportMenu(Form1& form, MessageBoxService& boxes, QString tool);

    // The menu for the file list's row at `position` (in the list's coordinates). Offered only on
    // the open screen and over a listed file.
    void showMenu(const QPoint& position);
    // Asks for the target of the talk at `talk`, exports it and tells the outcome.
    void exportTalk(const QString& talk, Kind kind);

private:
    Form1& form_;
    MessageBoxService& boxes_;
    QString tool_;
};

}  // namespace mumblo
