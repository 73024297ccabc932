#pragma once

#include <optional>
#include <string>
#include <vector>

#include "export/TalkExport.h"

namespace mumblo {

// The exporters behind ExportTalk. `pictures` is the picture on view at each tick, equal pictures
// already merged (export/TalkPictures.h).
std::optional<ExportFailure> ExportMp4(const ExportRequest& request,
                                       const std::vector<int>& pictures, const std::string& path);
std::optional<ExportFailure> ExportGif(const ExportRequest& request,
                                       const std::vector<int>& pictures, const std::string& path);
std::optional<ExportFailure> ExportPngFrames(const ExportRequest& request,
                                             const std::vector<int>& pictures,
                                             const std::string& folder);

}  // namespace mumblo
