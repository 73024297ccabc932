#pragma once

#include <QString>

#include "platform/TalkExportJob.h"

class QWidget;

namespace mumblo {

// How an export with progress ended: the job's outcome, and its warnings (Done) or its reason
// (Failed).
struct ExportEnd {
    TalkExportJob::Outcome outcome = TalkExportJob::Outcome::Failed;
    QString message;
};

// Exports the talk at `talk` to `target` in `format` ("mp4", "gif" or "png") with the tool at
// `tool`, behind a progress dialog modal to `parent` whose Cancel stops the export (nothing is
// left behind then). Returns when the export has ended; the caller words the outcome.
ExportEnd ExportWithProgress(QWidget* parent, const QString& tool, const QString& talk,
                             const QString& target, const QString& format);

}  // namespace mumblo
