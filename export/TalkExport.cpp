#include "export/TalkExport.h"

#include "export/Exporters.h"
#include "export/Ffmpeg.h"
#include "export/TalkPictures.h"

namespace mumblo {

std::optional<ExportFailure> ExportTalk(const ExportRequest& request, ExportFormat format,
                                        const std::string& path) {
    ffmpeg::SilenceLog();
    if (TalkLength(request.talk) < 1) {
        return ExportFailure{"the talk is empty (its length is 0 ticks)"};
    }
    if (request.scale < 1 || request.scale > 4) {
        return ExportFailure{"the scale must be 1 to 4"};
    }
    const std::vector<int> pictures =
        MergeEqualPictures(request.talk, PicturesOnView(request.talk));
    switch (format) {
        case ExportFormat::Mp4:
            return ExportMp4(request, pictures, path);
        case ExportFormat::Gif:
            return ExportGif(request, pictures, path);
        case ExportFormat::PngFrames:
            return ExportPngFrames(request, pictures, path);
    }
    return ExportFailure{"unknown format"};
}

}  // namespace mumblo
