#pragma once

#include <string>
#include <vector>

#include "core/Result.h"
#include "export/TalkExport.h"

namespace mumblo {

// The exporters behind ExportTalk. `pictures` is the picture on view at each tick, equal pictures
// already merged (export/TalkPictures.h).
Result<> ExportMp4(const ExportRequest& request, const std::vector<int>& pictures,
                   const std::string& path);
Result<> ExportGif(const ExportRequest& request, const std::vector<int>& pictures,
                   const std::string& path);
Result<> ExportPngFrames(const ExportRequest& request, const std::vector<int>& pictures,
                         const std::string& folder);

// The export to `path` failed: `reason` in lower case without a full stop.
inline Failure ExportFailed(std::string reason, const std::string& path) {
    return Failure{std::move(reason), ErrorKind::Other, path};
}
// The export to `path` stopped, as the progress callback asked.
inline Failure ExportStopped(const std::string& path) {
    return Failure{"stopped", ErrorKind::Cancelled, path};
}

}  // namespace mumblo
