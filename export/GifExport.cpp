// GIF export: the talk's different pictures get one palette, made from them by FFmpeg's palette
// filters, and each is mapped to it once. Runs of ticks showing the same picture become one frame
// lasting the run (5 hundredths of a second a tick); the animation loops.
#include <array>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/opt.h>
}

#include "export/Exporters.h"
#include "export/Ffmpeg.h"
#include "export/TalkPictures.h"

namespace mumblo {

namespace {

using namespace ffmpeg;

constexpr int kHundredthsPerTick = 5;

// The graph pictures -> one palette of up to 255 colours made from all of them -> each picture
// mapped to it. A talk's pictures share most of their colours, and with one palette the encoder
// can store each frame as the part that changed, with unchanged pixels transparent, so files stay
// small; pictures with 255 colours between them keep them exactly. A light ordered dither softens
// the bands of smooth shading at little cost in size, where error diffusion would double the file.
constexpr const char* kPaletteGraph =
    "split[a][b];[a]palettegen[p];[b][p]paletteuse=dither=bayer:bayer_scale=5";

class PaletteMapper {
public:
    bool open(int side, std::string& reason) {
        graph_.reset(avfilter_graph_alloc());
        if (!graph_) {
            reason = "out of memory";
            return false;
        }
        const std::string source = "video_size=" + std::to_string(side) + "x" +
                                   std::to_string(side) +
                                   ":pix_fmt=rgb24:time_base=1/20:pixel_aspect=1/1";
        int code = avfilter_graph_create_filter(&source_, avfilter_get_by_name("buffer"), "in",
                                                source.c_str(), nullptr, graph_.get());
        if (code >= 0) {
            code = avfilter_graph_create_filter(&sink_, avfilter_get_by_name("buffersink"), "out",
                                                nullptr, nullptr, graph_.get());
        }
        if (code < 0) {
            reason = "FFmpeg's filters are missing: " + ErrorText(code);
            return false;
        }
        AVFilterInOut* outputs = avfilter_inout_alloc();
        AVFilterInOut* inputs = avfilter_inout_alloc();
        if (outputs == nullptr || inputs == nullptr) {
            avfilter_inout_free(&outputs);
            avfilter_inout_free(&inputs);
            reason = "out of memory";
            return false;
        }
        outputs->name = av_strdup("in");
        outputs->filter_ctx = source_;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = sink_;
        code = avfilter_graph_parse_ptr(graph_.get(), kPaletteGraph, &inputs, &outputs, nullptr);
        avfilter_inout_free(&outputs);
        avfilter_inout_free(&inputs);
        if (code >= 0) {
            code = avfilter_graph_config(graph_.get(), nullptr);
        }
        if (code < 0) {
            reason = "FFmpeg's palette filters are missing: " + ErrorText(code);
            return false;
        }
        return true;
    }

    // Maps the pictures in `rgb` to their palette; the results in the same order, as PAL8.
    int map(const std::vector<const RgbPicture*>& rgb, std::vector<FramePtr>& mapped) {
        for (std::size_t i = 0; i < rgb.size(); ++i) {
            FramePtr frame(av_frame_alloc());
            if (!frame) {
                return AVERROR(ENOMEM);
            }
            frame->format = AV_PIX_FMT_RGB24;
            frame->width = rgb[i]->side;
            frame->height = rgb[i]->side;
            frame->pts = static_cast<std::int64_t>(i);
            if (const int code = av_frame_get_buffer(frame.get(), 0); code < 0) {
                return code;
            }
            for (int y = 0; y < rgb[i]->side; ++y) {
                std::copy_n(rgb[i]->rgb.data() + static_cast<std::size_t>(y) * rgb[i]->side * 3,
                            rgb[i]->side * 3, frame->data[0] + y * frame->linesize[0]);
            }
            if (const int code = av_buffersrc_add_frame(source_, frame.get()); code < 0) {
                return code;
            }
            if (const int code = collect(mapped); code < 0) {
                return code;
            }
        }
        if (const int code = av_buffersrc_add_frame(source_, nullptr); code < 0) {
            return code;
        }
        if (const int code = collect(mapped); code < 0) {
            return code;
        }
        return mapped.size() == rgb.size() ? 0 : AVERROR_BUG;
    }

private:
    int collect(std::vector<FramePtr>& mapped) {
        for (;;) {
            FramePtr frame(av_frame_alloc());
            if (!frame) {
                return AVERROR(ENOMEM);
            }
            const int code = av_buffersink_get_frame(sink_, frame.get());
            if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) {
                return 0;
            }
            if (code < 0) {
                return code;
            }
            mapped.push_back(std::move(frame));
        }
    }

    FilterGraphPtr graph_;
    AVFilterContext* source_ = nullptr;
    AVFilterContext* sink_ = nullptr;
};

}  // namespace

Result<> ExportGif(const ExportRequest& request, const std::vector<int>& pictures,
                   const std::string& path) {
    const int ticks = static_cast<int>(pictures.size());
    const std::vector<PictureRun> runs = RunsOf(pictures);
    const int side = kPictureSide * request.scale;

    // The different pictures shown, each made and mapped once.
    std::array<int, kPictureSlots> slotOf{};
    slotOf.fill(-1);
    std::vector<RgbPicture> rgb;
    for (const PictureRun& run : runs) {
        int& slot = slotOf[static_cast<std::size_t>(run.picture)];
        if (slot < 0) {
            slot = static_cast<int>(rgb.size());
            rgb.push_back(MakeRgbPicture(request.talk.PictureStore, run.picture, request.scale));
        }
    }
    std::string error;
    PaletteMapper mapper;
    if (!mapper.open(side, error)) {
        return ExportFailed(error, path);
    }
    std::vector<const RgbPicture*> toMap;
    for (const RgbPicture& picture : rgb) {
        toMap.push_back(&picture);
    }
    std::vector<FramePtr> mapped;
    if (const int code = mapper.map(toMap, mapped); code < 0) {
        return ExportFailed("the palette could not be made: " + ErrorText(code), path);
    }
    rgb.clear();

    const AVCodec* gif = avcodec_find_encoder(AV_CODEC_ID_GIF);
    CodecContextPtr encoder(gif != nullptr ? avcodec_alloc_context3(gif) : nullptr);
    if (!encoder) {
        return ExportFailed("FFmpeg has no GIF encoder", path);
    }
    encoder->width = side;
    encoder->height = side;
    encoder->pix_fmt = AV_PIX_FMT_PAL8;
    encoder->time_base = {1, 100};
    encoder->sample_aspect_ratio = {1, 1};
    int code = avcodec_open2(encoder.get(), gif, nullptr);
    if (code < 0) {
        return ExportFailed("the GIF encoder refused it: " + ErrorText(code), path);
    }

    OutputPtr output = OpenOutput("gif", path, error);
    if (!output) {
        return ExportFailed(error, path);
    }
    AVStream* stream = avformat_new_stream(output.get(), nullptr);
    if (stream == nullptr || avcodec_parameters_from_context(stream->codecpar, encoder.get()) < 0) {
        return ExportFailed("out of memory", path);
    }
    stream->time_base = encoder->time_base;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "loop", "0", 0);  // for ever
    // The writer times a frame by the next one's start; the last frame's time is given here.
    av_dict_set_int(&options, "final_delay", runs.back().ticks() * kHundredthsPerTick, 0);
    code = avformat_write_header(output.get(), &options);
    av_dict_free(&options);
    if (code < 0) {
        return ExportFailed("cannot be written: " + ErrorText(code), path);
    }

    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    if (!packet || !frame) {
        return ExportFailed("out of memory", path);
    }
    auto writeReady = [&]() -> int {
        for (;;) {
            const int got = avcodec_receive_packet(encoder.get(), packet.get());
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) {
                return 0;
            }
            if (got < 0) {
                return got;
            }
            packet->stream_index = stream->index;
            av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
            if (const int written = av_interleaved_write_frame(output.get(), packet.get());
                written < 0) {
                return written;
            }
        }
    };
    // The writer holds the last packet until its trailer; a stopped or failed export still ends
    // the file (which its caller discards) so that the packet is freed.
    const auto abandon = [&](Result<> why) {
        av_write_trailer(output.get());
        return why;
    };
    for (const PictureRun& run : runs) {
        const FramePtr& picture =
            mapped[static_cast<std::size_t>(slotOf[static_cast<std::size_t>(run.picture)])];
        if (av_frame_ref(frame.get(), picture.get()) < 0) {
            return abandon(ExportFailed("out of memory", path));
        }
        frame->pts = static_cast<std::int64_t>(run.from - 1) * kHundredthsPerTick;
        code = avcodec_send_frame(encoder.get(), frame.get());
        av_frame_unref(frame.get());
        if (code >= 0) {
            code = writeReady();
        }
        if (code < 0) {
            return abandon(ExportFailed("cannot be written: " + ErrorText(code), path));
        }
        if (request.progress && !request.progress(run.to, ticks)) {
            return abandon(ExportStopped(path));
        }
    }
    avcodec_send_frame(encoder.get(), nullptr);
    if ((code = writeReady()) < 0 || (code = av_write_trailer(output.get())) < 0 ||
        (code = avio_closep(&output->pb)) < 0) {
        return ExportFailed("cannot be written: " + ErrorText(code), path);
    }
    return {};
}

}  // namespace mumblo
