/*
 * Checks an export request, works out which picture each tick shows, merges pictures that are
 * drawn identically, and hands the result to the exporter for the chosen format.
 */
#include "export/TalkExport.h"

#include "export/Exporters.h"
#include "export/Ffmpeg.h"
#include "export/TalkPictures.h"

namespace mumblo {

Result<> ExportTalk(const ExportRequest& request, ExportFormat format, const std::string& path) {
    ffmpeg::SilenceLog();
    // TalkLength also gives 0 for an out-of-range length, so such a talk is refused as empty too.
    if (TalkLength(request.talk) < 1) {
        return Failure{"the talk is empty (its length is 0 ticks)", ErrorKind::Other, {}};
    }
    if (request.scale < 1 || request.scale > 4) {
        return Failure{"the scale must be 1 to 4", ErrorKind::Other, {}};
    }
    // Merging first lets every exporter treat equal drawings as one picture.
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
    // Reached only for a value outside the three formats.
    return Failure{"unknown format", ErrorKind::Other, {}};
}

}  // namespace mumblo
