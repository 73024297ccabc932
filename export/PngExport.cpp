// A folder of PNG pictures, tick-0001.png to tick-NNNN.png, one per tick. Each different picture
// is compressed once; the files of its ticks are copies of those bytes.
#include <array>
#include <cstdio>
#include <cstring>

#include "export/Exporters.h"
#include "export/Ffmpeg.h"
#include "export/TalkPictures.h"
#include "platform/RegularFile.h"

namespace mumblo {

namespace {

using namespace ffmpeg;

// The PNG file of one picture.
Result<std::string> CompressPicture(const RgbPicture& rgb) {
    // Failures carry no path; ExportPngFrames names the folder when it passes the reason on.
    const auto failed = [](std::string why) {
        return Failure{std::move(why), ErrorKind::Other, {}};
    };
    const AVCodec* png = avcodec_find_encoder(AV_CODEC_ID_PNG);
    CodecContextPtr encoder(png != nullptr ? avcodec_alloc_context3(png) : nullptr);
    if (!encoder) {
        return failed("FFmpeg has no PNG encoder");
    }
    encoder->width = rgb.side;
    encoder->height = rgb.side;
    encoder->pix_fmt = AV_PIX_FMT_RGB24;
    encoder->time_base = {1, 20};
    // The result of opening is checked together with the two allocations below, so one message
    // covers all three.
    int code = avcodec_open2(encoder.get(), png, nullptr);
    FramePtr frame(av_frame_alloc());
    PacketPtr packet(av_packet_alloc());
    if (code < 0 || !frame || !packet) {
        return failed("the PNG encoder refused it: " + ErrorText(code));
    }
    frame->format = AV_PIX_FMT_RGB24;
    frame->width = rgb.side;
    frame->height = rgb.side;
    // The frame's rows can be wider than side x 3 bytes, so the tightly packed picture is copied
    // one row at a time into each row's start.
    if ((code = av_frame_get_buffer(frame.get(), 0)) >= 0) {
        for (int y = 0; y < rgb.side; ++y) {
            std::memcpy(frame->data[0] + y * frame->linesize[0],
                        rgb.rgb.data() + static_cast<std::size_t>(y) * rgb.side * 3,
                        static_cast<std::size_t>(rgb.side) * 3);
        }
        // Only one frame is sent and one packet received, with no flush; any negative code from
        // either step, EAGAIN included, is reported as a failure.
        code = avcodec_send_frame(encoder.get(), frame.get());
    }
    if (code >= 0) {
        code = avcodec_receive_packet(encoder.get(), packet.get());
    }
    if (code < 0) {
        return failed("the PNG encoder failed: " + ErrorText(code));
    }
    // The encoded bytes are copied into the string, so the packet can be freed when this returns.
    return std::string(reinterpret_cast<const char*>(packet->data),
                       static_cast<std::size_t>(packet->size));
}

}  // namespace

Result<> ExportPngFrames(const ExportRequest& request, const std::vector<int>& pictures,
                         const std::string& folder) {
    const long ticks = static_cast<long>(pictures.size());
    // Indexed by picture number, so each different picture is compressed at most once; an empty
    // slot means that picture has not been compressed yet.
    std::array<std::string, kPictureSlots> files;
    for (long tick = 1; tick <= ticks; ++tick) {
        const int picture = pictures[static_cast<std::size_t>(tick - 1)];
        std::string& file = files[static_cast<std::size_t>(picture)];
        if (file.empty()) {
            Result<std::string> compressed =
                CompressPicture(MakeRgbPicture(request.talk.PictureStore, picture, request.scale));
            if (!compressed.ok()) {
                return ExportFailed(compressed.error(), folder);
            }
            file = std::move(compressed.value());
        }
        char name[32];
        // Counted from 1 and padded to at least four digits: tick 7 is written as tick-0007.png.
        std::snprintf(name, sizeof name, "tick-%04ld.png", tick);
        const std::string path = folder + "/" + name;
        if (const Result<> written = WriteNewFile(path, file); !written.ok()) {
            // Names the single file rather than the folder, and keeps the kind WriteNewFile gave.
            return Failure{std::string(name) + " cannot be written: " + written.error(),
                           written.kind(), path};
        }
        // Asked after each file is written; when it answers false, the files already written stay
        // in the folder.
        if (request.progress && !request.progress(tick, ticks)) {
            return ExportStopped(folder);
        }
    }
    return {};
}

}  // namespace mumblo
