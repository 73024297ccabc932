#pragma once

// Owners for FFmpeg's objects, and its error codes as text. Only for the export folder.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <memory>
#include <string>

namespace mumblo::ffmpeg {

struct FreeCodecContext {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FreeFrame {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct FreePacket {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct CloseInput {
    void operator()(AVFormatContext* format) const { avformat_close_input(&format); }
};
// An output context together with the file it writes, closed when dropped.
struct CloseOutput {
    void operator()(AVFormatContext* format) const {
        if (format->pb != nullptr && !(format->oformat->flags & AVFMT_NOFILE)) {
            avio_closep(&format->pb);
        }
        avformat_free_context(format);
    }
};
struct FreeSws {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};
struct FreeSwr {
    void operator()(SwrContext* context) const { swr_free(&context); }
};
struct FreeFilterGraph {
    void operator()(AVFilterGraph* graph) const { avfilter_graph_free(&graph); }
};
struct FreeAudioFifo {
    void operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }
};

using CodecContextPtr = std::unique_ptr<AVCodecContext, FreeCodecContext>;
using FramePtr = std::unique_ptr<AVFrame, FreeFrame>;
using PacketPtr = std::unique_ptr<AVPacket, FreePacket>;
using InputPtr = std::unique_ptr<AVFormatContext, CloseInput>;
using OutputPtr = std::unique_ptr<AVFormatContext, CloseOutput>;
using SwsPtr = std::unique_ptr<SwsContext, FreeSws>;
using SwrPtr = std::unique_ptr<SwrContext, FreeSwr>;
using FilterGraphPtr = std::unique_ptr<AVFilterGraph, FreeFilterGraph>;
using AudioFifoPtr = std::unique_ptr<AVAudioFifo, FreeAudioFifo>;

// FFmpeg's own messages are kept off stderr: the export reports every failure in its result, and a
// command prints one line for it.
inline void SilenceLog() {
    av_log_set_level(AV_LOG_QUIET);
}

// FFmpeg's text for an error code, in lower case as it gives it.
inline std::string ErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    std::string out = text;
    if (!out.empty() && out[0] >= 'A' && out[0] <= 'Z') {
        out[0] = static_cast<char>(out[0] - 'A' + 'a');
    }
    return out;
}

// Opens an output of `format` ("mp4", "gif") at `path`; null with `error` set on failure.
inline OutputPtr OpenOutput(const char* format, const std::string& path, std::string& error) {
    AVFormatContext* raw = nullptr;
    int code = avformat_alloc_output_context2(&raw, nullptr, format, path.c_str());
    if (code < 0 || raw == nullptr) {
        error = "the " + std::string(format) + " writer is missing: " + ErrorText(code);
        return nullptr;
    }
    OutputPtr output(raw);
    code = avio_open(&output->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (code < 0) {
        error = "cannot be written: " + ErrorText(code);
        return nullptr;
    }
    return output;
}

}  // namespace mumblo::ffmpeg
