// A folder of PNG pictures, tick-0001.png to tick-NNNN.png, one per tick. Each different picture
// is compressed once; the files of its ticks are copies of those bytes.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "export/Exporters.h"
#include "export/Ffmpeg.h"
#include "export/TalkPictures.h"

namespace mumblo {

namespace {

using namespace ffmpeg;

// The PNG file of one picture; empty with `error` set on failure.
std::string CompressPicture(const RgbPicture& rgb, std::string& error) {
    const AVCodec* png = avcodec_find_encoder(AV_CODEC_ID_PNG);
    CodecContextPtr encoder(png != nullptr ? avcodec_alloc_context3(png) : nullptr);
    if (!encoder) {
        error = "FFmpeg has no PNG encoder";
        return {};
    }
    encoder->width = rgb.side;
    encoder->height = rgb.side;
    encoder->pix_fmt = AV_PIX_FMT_RGB24;
    encoder->time_base = {1, 20};
    int code = avcodec_open2(encoder.get(), png, nullptr);
    FramePtr frame(av_frame_alloc());
    PacketPtr packet(av_packet_alloc());
    if (code < 0 || !frame || !packet) {
        error = "the PNG encoder refused it: " + ErrorText(code);
        return {};
    }
    frame->format = AV_PIX_FMT_RGB24;
    frame->width = rgb.side;
    frame->height = rgb.side;
    if ((code = av_frame_get_buffer(frame.get(), 0)) >= 0) {
        for (int y = 0; y < rgb.side; ++y) {
            std::memcpy(frame->data[0] + y * frame->linesize[0],
                        rgb.rgb.data() + static_cast<std::size_t>(y) * rgb.side * 3,
                        static_cast<std::size_t>(rgb.side) * 3);
        }
        code = avcodec_send_frame(encoder.get(), frame.get());
    }
    if (code >= 0) {
        code = avcodec_receive_packet(encoder.get(), packet.get());
    }
    if (code < 0) {
        error = "the PNG encoder failed: " + ErrorText(code);
        return {};
    }
    return std::string(reinterpret_cast<const char*>(packet->data),
                       static_cast<std::size_t>(packet->size));
}

// Writes a new file; 0 or the errno of the failure.
int WriteNewFile(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        return errno;
    }
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0) {
            const int error = errno;
            ::close(fd);
            return error;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return ::close(fd) == 0 ? 0 : errno;
}

}  // namespace

std::optional<ExportFailure> ExportPngFrames(const ExportRequest& request,
                                             const std::vector<int>& pictures,
                                             const std::string& folder) {
    const long ticks = static_cast<long>(pictures.size());
    std::array<std::string, kPictureSlots> files;
    for (long tick = 1; tick <= ticks; ++tick) {
        const int picture = pictures[static_cast<std::size_t>(tick - 1)];
        std::string& file = files[static_cast<std::size_t>(picture)];
        if (file.empty()) {
            std::string error;
            file = CompressPicture(
                MakeRgbPicture(request.talk.PictureStore, picture, request.scale), error);
            if (file.empty()) {
                return ExportFailure{error};
            }
        }
        char name[32];
        std::snprintf(name, sizeof name, "/tick-%04ld.png", tick);
        if (const int error = WriteNewFile(folder + name, file); error != 0) {
            return ExportFailure{std::string(name + 1) +
                                 " cannot be written: " + std::strerror(error)};
        }
        if (request.progress && !request.progress(tick, ticks)) {
            return ExportFailure{"stopped", true};
        }
    }
    return std::nullopt;
}

}  // namespace mumblo
