#pragma once

#include <QString>

class QWidget;

namespace mumblo::studio {

// Asks where to export the talk at `talk` (a video, a GIF, or a folder of PNG frames), runs
// `mumblo-talk export` at `tool` on it with an argument list, shows its progress with a Cancel
// button (a cancelled export leaves nothing behind) and tells the outcome.
void RunExport(QWidget* parent, const QString& tool, const QString& talk);

}  // namespace mumblo::studio
