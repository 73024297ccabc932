// MP4 export: H.264 pictures and AAC sound, encoded side by side on two threads and then written
// in time order.
//
// Timing: frame k (from 0) shows tick k + 1 from k x 50 ms for 50 ms; the sound starts with the
// first frame and is cut or padded with silence to the talk's length. The encoder makes no
// B-frames, so every frame is shown in the order it is stored and the video needs no start delay:
// players that ignore edit lists keep sound and pictures together too.
#include <algorithm>
#include <array>
#include <atomic>
#include <thread>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
}

#include "export/Exporters.h"
#include "export/Ffmpeg.h"
#include "export/SoundInput.h"
#include "export/TalkPictures.h"

namespace mumblo {

namespace {

using namespace ffmpeg;

// Encoded packets in the time base of their encoder.
using Packets = std::vector<PacketPtr>;

// Moves every packet the encoder has ready into `out`; 0 or an error code.
int Drain(AVCodecContext* encoder, Packets& out) {
    for (;;) {
        PacketPtr packet(av_packet_alloc());
        if (!packet) {
            return AVERROR(ENOMEM);
        }
        const int code = avcodec_receive_packet(encoder, packet.get());
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) {
            return 0;
        }
        if (code < 0) {
            return code;
        }
        out.push_back(std::move(packet));
    }
}

// The AAC rate for a sound: 44.1 kHz for that family of rates, otherwise 48 kHz. Both keep the
// encoder's 1,024 lead-in samples well under one frame (about 23 ms), so a player that ignores
// the edit list hiding them is still in step.
int AacRate(int inputRate) {
    return inputRate % 11025 == 0 ? 44100 : 48000;
}

// The companion sound, decoded, converted to the AAC encoder's format, cut or padded to the
// talk's length and encoded.
class SoundTrack {
public:
    // Prepares the decoder and the encoder; false with `reason` when the sound cannot be used.
    bool open(const std::string& path, int ticks, bool globalHeader, std::string& reason) {
        if (!OpenSound(path, input_, reason)) {
            return false;
        }
        const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
        encoder_.reset(aac != nullptr ? avcodec_alloc_context3(aac) : nullptr);
        if (!encoder_) {
            reason = "FFmpeg has no AAC encoder";
            return false;
        }
        const AVCodecContext* decoder = input_.decoder.get();
        encoder_->sample_fmt = AV_SAMPLE_FMT_FLTP;
        encoder_->sample_rate = AacRate(decoder->sample_rate);
        av_channel_layout_default(&encoder_->ch_layout,
                                  decoder->ch_layout.nb_channels == 1 ? 1 : 2);
        encoder_->bit_rate = video::kAacBitRate;
        encoder_->time_base = {1, encoder_->sample_rate};
        if (globalHeader) {
            encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        int code = avcodec_open2(encoder_.get(), aac, nullptr);
        if (code < 0) {
            reason = "the AAC encoder refused it: " + ErrorText(code);
            return false;
        }
        AVChannelLayout inLayout{};
        if (decoder->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
            av_channel_layout_default(&inLayout, decoder->ch_layout.nb_channels);
        } else {
            av_channel_layout_copy(&inLayout, &decoder->ch_layout);
        }
        SwrContext* swr = nullptr;
        code = swr_alloc_set_opts2(&swr, &encoder_->ch_layout, encoder_->sample_fmt,
                                   encoder_->sample_rate, &inLayout, decoder->sample_fmt,
                                   decoder->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&inLayout);
        resampler_.reset(swr);
        if (code < 0 || (code = swr_init(swr)) < 0) {
            reason = "its samples cannot be converted: " + ErrorText(code);
            return false;
        }
        fifo_.reset(av_audio_fifo_alloc(encoder_->sample_fmt, encoder_->ch_layout.nb_channels,
                                        encoder_->frame_size * 4));
        if (!fifo_) {
            reason = "out of memory";
            return false;
        }
        total_ = static_cast<std::int64_t>(ticks) * encoder_->sample_rate / video::kFramesPerSecond;
        return true;
    }

    AVCodecContext* encoder() const { return encoder_.get(); }

    // Encodes the whole track into `packets`; 0 or an error code. Stops early, returning 0, when
    // `stop` is set.
    int run(Packets& packets, const std::atomic<bool>& stop) {
        AVFormatContext* format = input_.format.get();
        AVCodecContext* decoder = input_.decoder.get();
        PacketPtr packet(av_packet_alloc());
        FramePtr decoded(av_frame_alloc());
        if (!packet || !decoded) {
            return AVERROR(ENOMEM);
        }
        bool inputEnded = false;
        while (!inputEnded && sent_ + av_audio_fifo_size(fifo_.get()) < total_ && !stop) {
            const int read = av_read_frame(format, packet.get());
            if (read < 0) {
                inputEnded = true;  // the end, or damage: what was read so far is the sound
                avcodec_send_packet(decoder, nullptr);
            } else if (packet->stream_index != input_.stream) {
                av_packet_unref(packet.get());
                continue;
            } else {
                // A damaged packet is skipped; the sound goes on with the next.
                avcodec_send_packet(decoder, packet.get());
                av_packet_unref(packet.get());
            }
            while (avcodec_receive_frame(decoder, decoded.get()) == 0) {
                const int code = convert(decoded->extended_data, decoded->nb_samples);
                av_frame_unref(decoded.get());
                if (code < 0) {
                    return code;
                }
            }
            if (const int code = encodeQueued(false, packets); code < 0) {
                return code;
            }
        }
        if (stop) {
            return 0;
        }
        if (const int code = convert(nullptr, 0); code < 0) {  // the resampler's last samples
            return code;
        }
        // A sound shorter than the talk ends in silence.
        const std::int64_t missing = total_ - sent_ - av_audio_fifo_size(fifo_.get());
        if (missing > 0) {
            FramePtr silence = makeFrame(static_cast<int>(missing));
            if (!silence) {
                return AVERROR(ENOMEM);
            }
            av_samples_set_silence(silence->data, 0, silence->nb_samples,
                                   encoder_->ch_layout.nb_channels, encoder_->sample_fmt);
            if (av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(silence->data),
                                    silence->nb_samples) < silence->nb_samples) {
                return AVERROR(ENOMEM);
            }
        }
        if (const int code = encodeQueued(true, packets); code < 0) {
            return code;
        }
        avcodec_send_frame(encoder_.get(), nullptr);
        return Drain(encoder_.get(), packets);
    }

private:
    FramePtr makeFrame(int samples) {
        FramePtr frame(av_frame_alloc());
        if (!frame) {
            return nullptr;
        }
        frame->nb_samples = samples;
        frame->format = encoder_->sample_fmt;
        frame->sample_rate = encoder_->sample_rate;
        if (av_channel_layout_copy(&frame->ch_layout, &encoder_->ch_layout) < 0 ||
            av_frame_get_buffer(frame.get(), 0) < 0) {
            return nullptr;
        }
        return frame;
    }

    // Converts decoded samples (none: the resampler's remainder) into the queue.
    int convert(std::uint8_t** data, int samples) {
        const int room = swr_get_out_samples(resampler_.get(), samples);
        if (room <= 0) {
            return room;
        }
        FramePtr converted = makeFrame(room);
        if (!converted) {
            return AVERROR(ENOMEM);
        }
        const int got = swr_convert(resampler_.get(), converted->data, room,
                                    const_cast<const std::uint8_t**>(data), samples);
        if (got < 0) {
            return got;
        }
        if (av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(converted->data), got) <
            got) {
            return AVERROR(ENOMEM);
        }
        return 0;
    }

    // Encodes whole encoder frames from the queue; at the end also the last, shorter one. Never
    // beyond the talk's length.
    int encodeQueued(bool atEnd, Packets& packets) {
        const int frameSize = encoder_->frame_size;
        for (;;) {
            const std::int64_t queued = av_audio_fifo_size(fifo_.get());
            const std::int64_t left = total_ - sent_;
            if (left <= 0 || queued == 0 || (queued < frameSize && queued < left && !atEnd)) {
                return 0;
            }
            const int count = static_cast<int>(std::min<std::int64_t>({frameSize, queued, left}));
            FramePtr frame = makeFrame(count);
            if (!frame) {
                return AVERROR(ENOMEM);
            }
            av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(frame->data), count);
            frame->pts = sent_;
            sent_ += count;
            if (const int code = avcodec_send_frame(encoder_.get(), frame.get()); code < 0) {
                return code;
            }
            if (const int code = Drain(encoder_.get(), packets); code < 0) {
                return code;
            }
        }
    }

    SoundInput input_;
    CodecContextPtr encoder_;
    SwrPtr resampler_;
    AudioFifoPtr fifo_;
    std::int64_t total_ = 0;
    std::int64_t sent_ = 0;
};

// The pictures of the video: each different picture converted to the encoder's colour format once.
class PictureTrack {
public:
    bool open(int side, bool globalHeader, std::string& reason) {
        const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
        encoder_.reset(h264 != nullptr ? avcodec_alloc_context3(h264) : nullptr);
        if (!encoder_) {
            reason = "FFmpeg has no H.264 encoder (libx264)";
            return false;
        }
        AVCodecContext* encoder = encoder_.get();
        encoder->width = side;
        encoder->height = side;
        encoder->pix_fmt = AV_PIX_FMT_YUV420P;
        encoder->time_base = {1, video::kFramesPerSecond};
        encoder->framerate = {video::kFramesPerSecond, 1};
        encoder->sample_aspect_ratio = {1, 1};
        encoder->gop_size = video::kKeyFrameInterval;
        encoder->max_b_frames = 0;
        // What swscale's conversion gives: BT.601, limited range.
        encoder->colorspace = AVCOL_SPC_SMPTE170M;
        encoder->color_primaries = AVCOL_PRI_SMPTE170M;
        encoder->color_trc = AVCOL_TRC_SMPTE170M;
        encoder->color_range = AVCOL_RANGE_MPEG;
        if (globalHeader) {
            encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        av_opt_set(encoder->priv_data, "preset", video::kX264Preset, 0);
        av_opt_set_int(encoder->priv_data, "crf", video::kX264Crf, 0);
        av_opt_set(encoder->priv_data, "x264-params", "bframes=0", 0);
        const int code = avcodec_open2(encoder, h264, nullptr);
        if (code < 0) {
            reason = "the H.264 encoder refused it: " + ErrorText(code);
            return false;
        }
        return true;
    }

    AVCodecContext* encoder() const { return encoder_.get(); }

    // Converts `picture` of the talk once; false when out of memory.
    bool addPicture(const PictureStoreArray& store, int picture, int scale) {
        const RgbPicture rgb = MakeRgbPicture(store, picture, scale);
        SwsPtr converter(sws_getContext(
            rgb.side, rgb.side, AV_PIX_FMT_RGB24, rgb.side, rgb.side, AV_PIX_FMT_YUV420P,
            SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr));
        FramePtr frame(av_frame_alloc());
        if (!converter || !frame) {
            return false;
        }
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = rgb.side;
        frame->height = rgb.side;
        frame->color_range = AVCOL_RANGE_MPEG;
        frame->colorspace = AVCOL_SPC_SMPTE170M;
        if (av_frame_get_buffer(frame.get(), 0) < 0) {
            return false;
        }
        const std::uint8_t* source[1] = {rgb.rgb.data()};
        const int stride[1] = {rgb.side * 3};
        sws_scale(converter.get(), source, stride, 0, rgb.side, frame->data, frame->linesize);
        pictures_[static_cast<std::size_t>(picture)] = std::move(frame);
        return true;
    }

    // Sends frame `index` (from 0) showing `picture`; 0 or an error code.
    int send(int index, int picture, Packets& packets) {
        FramePtr frame(av_frame_alloc());
        if (!frame ||
            av_frame_ref(frame.get(), pictures_[static_cast<std::size_t>(picture)].get()) < 0) {
            return AVERROR(ENOMEM);
        }
        frame->pts = index;
        if (const int code = avcodec_send_frame(encoder_.get(), frame.get()); code < 0) {
            return code;
        }
        return Drain(encoder_.get(), packets);
    }

    int finish(Packets& packets) {
        avcodec_send_frame(encoder_.get(), nullptr);
        return Drain(encoder_.get(), packets);
    }

private:
    CodecContextPtr encoder_;
    std::array<FramePtr, kPictureSlots> pictures_;
};

AVStream* AddStream(AVFormatContext* output, const AVCodecContext* encoder) {
    AVStream* stream = avformat_new_stream(output, nullptr);
    if (stream == nullptr || avcodec_parameters_from_context(stream->codecpar, encoder) < 0) {
        return nullptr;
    }
    stream->time_base = encoder->time_base;
    return stream;
}

}  // namespace

Result<> ExportMp4(const ExportRequest& request, const std::vector<int>& pictures,
                   const std::string& path) {
    const int ticks = static_cast<int>(pictures.size());
    std::string error;
    OutputPtr output = OpenOutput("mp4", path, error);
    if (!output) {
        return ExportFailed(error, path);
    }
    const bool globalHeader = (output->oformat->flags & AVFMT_GLOBALHEADER) != 0;

    PictureTrack picturesTrack;
    if (!picturesTrack.open(kPictureSide * request.scale, globalHeader, error)) {
        return ExportFailed(error, path);
    }
    std::array<bool, kPictureSlots> converted{};
    for (int picture : pictures) {
        if (!converted[static_cast<std::size_t>(picture)]) {
            if (!picturesTrack.addPicture(request.talk.PictureStore, picture, request.scale)) {
                return ExportFailed("out of memory", path);
            }
            converted[static_cast<std::size_t>(picture)] = true;
        }
    }

    SoundTrack sound;
    std::string soundReason;
    const bool withSound = !request.soundPath.empty() &&
                           sound.open(request.soundPath, ticks, globalHeader, soundReason);
    if (!withSound && !request.soundPath.empty() && request.warn) {
        request.warn(request.soundPath, soundReason + "; the video has no sound");
    }

    AVStream* videoStream = AddStream(output.get(), picturesTrack.encoder());
    AVStream* audioStream = withSound ? AddStream(output.get(), sound.encoder()) : nullptr;
    if (videoStream == nullptr || (withSound && audioStream == nullptr)) {
        return ExportFailed("out of memory", path);
    }
    videoStream->avg_frame_rate = {video::kFramesPerSecond, 1};
    AVDictionary* options = nullptr;
    // The index in front, so that players can start before the whole file has arrived.
    av_dict_set(&options, "movflags", "+faststart", 0);
    int code = avformat_write_header(output.get(), &options);
    av_dict_free(&options);
    if (code < 0) {
        return ExportFailed("cannot be written: " + ErrorText(code), path);
    }

    // The sound is encoded on its own thread while the pictures are.
    Packets audioPackets;
    std::atomic<bool> stop{false};
    int audioCode = 0;
    std::thread audioThread;
    if (withSound) {
        audioThread = std::thread([&] { audioCode = sound.run(audioPackets, stop); });
    }
    Packets videoPackets;
    std::optional<Failure> failure;
    for (int index = 0; index < ticks && !failure; ++index) {
        code = picturesTrack.send(index, pictures[static_cast<std::size_t>(index)], videoPackets);
        if (code < 0) {
            failure = ExportFailed("the H.264 encoder failed: " + ErrorText(code), path);
        } else if (request.progress && !request.progress(index + 1, ticks)) {
            failure = ExportStopped(path);
        }
    }
    if (!failure && (code = picturesTrack.finish(videoPackets)) < 0) {
        failure = ExportFailed("the H.264 encoder failed: " + ErrorText(code), path);
    }
    stop = failure.has_value();
    if (audioThread.joinable()) {
        audioThread.join();
    }
    if (failure) {
        return *failure;
    }
    if (audioCode < 0) {
        return ExportFailed("the sound could not be encoded: " + ErrorText(audioCode), path);
    }

    // Both tracks into the file in time order.
    const AVRational videoBase = picturesTrack.encoder()->time_base;
    const AVRational audioBase = withSound ? sound.encoder()->time_base : AVRational{1, 1};
    std::size_t v = 0;
    std::size_t a = 0;
    while (v < videoPackets.size() || a < audioPackets.size()) {
        const bool takeVideo =
            a == audioPackets.size() ||
            (v < videoPackets.size() &&
             av_compare_ts(videoPackets[v]->dts, videoBase, audioPackets[a]->dts, audioBase) <= 0);
        AVPacket* packet = takeVideo ? videoPackets[v++].get() : audioPackets[a++].get();
        AVStream* stream = takeVideo ? videoStream : audioStream;
        if (takeVideo) {
            packet->duration = 1;  // one tick: the last frame lasts its 50 ms too
        }
        av_packet_rescale_ts(packet, takeVideo ? videoBase : audioBase, stream->time_base);
        packet->stream_index = stream->index;
        code = av_interleaved_write_frame(output.get(), packet);
        if (code < 0) {
            return ExportFailed("cannot be written: " + ErrorText(code), path);
        }
    }
    code = av_write_trailer(output.get());
    if (code < 0) {
        return ExportFailed("cannot be written: " + ErrorText(code), path);
    }
    code = avio_closep(&output->pb);
    if (code < 0) {
        return ExportFailed("cannot be written: " + ErrorText(code), path);
    }
    return {};
}

}  // namespace mumblo
