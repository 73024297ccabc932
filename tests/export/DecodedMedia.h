/*
 * Decode opens a file with libavformat, opens a decoder for every stream and feeds it packets in
 * file order. It drains the decoder after every packet and once more after a flush at the end.
 * Video frames go through KeepFrame into DecodedFrame pixels. Audio frames are converted by one
 * SwrContext to mono float and appended to a single sample list. Psnr, ToYuv420 and Joined let a
 * test compare a decoded frame with an RGB24 picture it draws itself.
 */
#pragma once

// What an exported file holds, decoded with FFmpeg's libraries: every video frame with its start
// and length, and the sound as mono samples with the time of the first one.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <string>
#include <vector>

namespace mumblo::test {

struct DecodedFrame {
    double start = 0;     // seconds
    double duration = 0;  // seconds
    int width = 0;
    int height = 0;
    int format = AV_PIX_FMT_NONE;
    // For YUV 4:2:0 these are the Y, U and V planes; every other format fills only planes[0] with
    // RGB24 and leaves the other two empty.
    std::vector<std::uint8_t> planes[3];  // tightly packed, as decoded (RGB24 for palette frames)
};

struct DecodedMedia {
    bool opened = false;
    double duration = 0;  // the container's, seconds
    // Taken from r_frame_rate of the video stream; stays 0/1 when there is none.
    AVRational frameRate{0, 1};
    std::vector<DecodedFrame> frames;
    bool hasSound = false;
    int sampleRate = 0;
    // The timestamp of the first audio frame received, so sample i plays at soundStart plus i over
    // sampleRate.
    double soundStart = 0;     // seconds
    std::vector<float> sound;  // mono
};

inline void KeepFrame(const AVFrame* frame, AVRational base, DecodedMedia& media) {
    DecodedFrame out;
    // Start and length are the frame's best_effort_timestamp and pkt_duration scaled by the
    // stream's time base.
    out.start = frame->best_effort_timestamp * av_q2d(base);
    out.duration = frame->pkt_duration * av_q2d(base);
    out.width = frame->width;
    out.height = frame->height;
    out.format = frame->format;
    // Decoder rows may be padded out to linesize, so each plane is copied row by row to drop the
    // padding. Chroma sizes round up: a width of 401 gives 201 chroma columns.
    if (frame->format == AV_PIX_FMT_YUV420P) {
        for (int p = 0; p < 3; ++p) {
            const int w = p == 0 ? frame->width : (frame->width + 1) / 2;
            const int h = p == 0 ? frame->height : (frame->height + 1) / 2;
            out.planes[p].resize(static_cast<std::size_t>(w * h));
            for (int y = 0; y < h; ++y) {
                std::copy_n(frame->data[p] + y * frame->linesize[p], w,
                            out.planes[p].data() + static_cast<std::size_t>(y * w));
            }
        }
    } else {
        // Anything else (palette frames of a GIF) as RGB24.
        SwsContext* sws = sws_getContext(
            frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
            frame->height, AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr);
        // Input and output are the same size, so point sampling copies each pixel's colour without
        // blending; the stored format becomes RGB24 whatever was decoded.
        out.format = AV_PIX_FMT_RGB24;
        out.planes[0].resize(static_cast<std::size_t>(frame->width * frame->height * 3));
        std::uint8_t* data[1] = {out.planes[0].data()};
        const int stride[1] = {frame->width * 3};
        sws_scale(sws, frame->data, frame->linesize, 0, frame->height, data, stride);
        sws_freeContext(sws);
    }
    media.frames.push_back(std::move(out));
}

// Decodes everything in `path`. `ignoreEditList` reads an MP4 as players do that ignore its edit
// lists.
inline DecodedMedia Decode(const std::string& path, bool ignoreEditList = false) {
    DecodedMedia media;
    AVFormatContext* format = nullptr;
    // The option is read by the MP4 demuxer; the dictionary is freed right after opening whether
    // or not it was used.
    AVDictionary* options = nullptr;
    if (ignoreEditList) {
        av_dict_set(&options, "ignore_editlist", "1", 0);
    }
    const int opened = avformat_open_input(&format, path.c_str(), nullptr, &options);
    av_dict_free(&options);
    // On failure the result keeps opened false and holds nothing else.
    if (opened < 0 || avformat_find_stream_info(format, nullptr) < 0) {
        return media;
    }
    media.opened = true;
    media.duration =
        format->duration != AV_NOPTS_VALUE ? format->duration / double(AV_TIME_BASE) : 0;
    // Indexed by stream number, so a packet's stream_index picks its decoder directly.
    std::vector<AVCodecContext*> decoders(format->nb_streams, nullptr);
    SwrContext* swr = nullptr;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVCodecParameters* parameters = format->streams[i]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
        decoders[i] = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(decoders[i], parameters);
        avcodec_open2(decoders[i], codec, nullptr);
        if (parameters->codec_type == AVMEDIA_TYPE_VIDEO) {
            media.frameRate = format->streams[i]->r_frame_rate;
        } else if (parameters->codec_type == AVMEDIA_TYPE_AUDIO) {
            media.hasSound = true;
            media.sampleRate = parameters->sample_rate;
            AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
            // The output rate equals the input rate, so the resampler only mixes the channels down
            // to one and converts the samples to float.
            swr_alloc_set_opts2(&swr, &mono, AV_SAMPLE_FMT_FLT, parameters->sample_rate,
                                &decoders[i]->ch_layout, decoders[i]->sample_fmt,
                                decoders[i]->sample_rate, 0, nullptr);
            swr_init(swr);
        }
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool soundStarted = false;
    // Pulls every frame the decoder has ready; avcodec_receive_frame returns nonzero once it needs
    // more input or is fully drained, which ends the loop.
    auto drain = [&](unsigned index) {
        AVCodecContext* decoder = decoders[index];
        const AVRational base = format->streams[index]->time_base;
        while (avcodec_receive_frame(decoder, frame) == 0) {
            if (decoder->codec_type == AVMEDIA_TYPE_VIDEO) {
                KeepFrame(frame, base, media);
            } else if (decoder->codec_type == AVMEDIA_TYPE_AUDIO) {
                if (!soundStarted) {
                    media.soundStart = frame->best_effort_timestamp * av_q2d(base);
                    soundStarted = true;
                }
                // Leaves room for 64 samples beyond the frame's own, for any the resampler still
                // holds from earlier input; a negative count from swr_convert appends nothing.
                std::vector<float> mono(static_cast<std::size_t>(frame->nb_samples) + 64);
                std::uint8_t* out[1] = {reinterpret_cast<std::uint8_t*>(mono.data())};
                const int got = swr_convert(swr, out, static_cast<int>(mono.size()),
                                            const_cast<const std::uint8_t**>(frame->extended_data),
                                            frame->nb_samples);
                media.sound.insert(media.sound.end(), mono.begin(),
                                   mono.begin() + std::max(got, 0));
            }
            // Unreferencing lets the same AVFrame take the next frame.
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        const auto index = static_cast<unsigned>(packet->stream_index);
        if (decoders[index] != nullptr) {
            avcodec_send_packet(decoders[index], packet);
            drain(index);
        }
        av_packet_unref(packet);
    }
    // A null packet puts each decoder into draining mode, so frames it held back, such as
    // reordered video frames, are collected before it is freed.
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (decoders[i] != nullptr) {
            avcodec_send_packet(decoders[i], nullptr);
            drain(i);
            avcodec_free_context(&decoders[i]);
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    swr_free(&swr);
    avformat_close_input(&format);
    return media;
}

// Peak signal-to-noise ratio of two byte arrays of equal size, in dB (1000 when equal).
inline double Psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    // Mean squared difference against 255 squared, in dB. If every byte differs by 1, the mean is
    // 1 and the result is 10·log10(65025), about 48.1 dB. The length comes from `a`, and two empty
    // arrays give 1000.
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double d = double(a[i]) - double(b[i]);
        sum += d * d;
    }
    if (sum == 0) {
        return 1000;
    }
    return 10 * std::log10(255.0 * 255.0 / (sum / double(a.size())));
}

// An RGB24 picture converted to YUV 4:2:0 the way a video encoder's input is, as one array of
// the three planes.
inline std::vector<std::uint8_t> ToYuv420(const std::vector<std::uint8_t>& rgb, int side) {
    // Bicubic filtering with accurate rounding and full horizontal chroma interpolation.
    SwsContext* sws = sws_getContext(side, side, AV_PIX_FMT_RGB24, side, side, AV_PIX_FMT_YUV420P,
                                     SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr,
                                     nullptr, nullptr);
    // For a side of 400 this is 160000 Y bytes, then 40000 U and 40000 V bytes, 240000 in all.
    // That is the order Joined gives a decoded frame.
    std::vector<std::uint8_t> yuv(static_cast<std::size_t>(side * side * 3 / 2));
    std::uint8_t* planes[3] = {yuv.data(), yuv.data() + side * side,
                               yuv.data() + side * side + side * side / 4};
    const int strides[3] = {side, side / 2, side / 2};
    const std::uint8_t* source[1] = {rgb.data()};
    const int sourceStride[1] = {side * 3};
    sws_scale(sws, source, sourceStride, 0, side, planes, strides);
    sws_freeContext(sws);
    return yuv;
}

// Y, U and V back to back for YUV frames, or the RGB24 bytes alone for frames KeepFrame converted.
inline std::vector<std::uint8_t> Joined(const DecodedFrame& frame) {
    std::vector<std::uint8_t> all = frame.planes[0];
    all.insert(all.end(), frame.planes[1].begin(), frame.planes[1].end());
    all.insert(all.end(), frame.planes[2].begin(), frame.planes[2].end());
    return all;
}

}  // namespace mumblo::test
