/*
 * Opens a companion sound for decoding and describes it. OpenSound checks that the path is a
 * regular file, opens it only as a wave container, picks its best audio stream and opens a decoder
 * for it. It then refuses a missing rate or channel count and any shape that SoundShapeProblem
 * objects to. ProbeSound runs the same file checks itself to attach an error kind, then relies on
 * OpenSound and reads the rate, channels, duration and encoding name. On an early return, whatever
 * was already opened into `sound` stays owned by its pointers.
 */
#include "export/SoundCompanion.h"

#include "export/SoundInput.h"
#include "platform/RegularFile.h"
#include "platform/SoundLimits.h"

namespace mumblo {

bool OpenSound(const std::string& path, SoundInput& sound, std::string& reason) {
    const Result<FileKind> kind = LookAt(path);
    if (!kind.ok()) {
        // A file that is not there reads "missing"; any other lookup failure passes on its own
        // text.
        reason = kind.kind() == ErrorKind::NotFound ? "missing" : kind.error();
        return false;
    }
    // A pipe or a device would hold the opening until a writer came, whatever signal arrives.
    if (kind.value() != FileKind::Regular) {
        reason = kind.value() == FileKind::Folder ? "a folder, not a sound" : "not a plain file";
        return false;
    }
    AVFormatContext* raw = nullptr;
    // Only wave sounds: the window plays nothing else.
    const AVInputFormat* wave = av_find_input_format("wav");
    int code = avformat_open_input(&raw, path.c_str(), wave, nullptr);
    if (code < 0) {
        reason = "not a wave sound (" + ffmpeg::ErrorText(code) + ")";
        return false;
    }
    // Ownership is taken before the stream probe, so a failure there still frees the container.
    sound.format.reset(raw);
    code = avformat_find_stream_info(raw, nullptr);
    if (code < 0) {
        reason = "not a wave sound (" + ffmpeg::ErrorText(code) + ")";
        return false;
    }
    const AVCodec* codec = nullptr;
    // Returns the stream index and fills `codec` with its decoder; a negative value means no audio
    // stream.
    sound.stream = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (sound.stream < 0) {
        reason = "holds no sound";
        return false;
    }
    const AVCodecParameters* parameters = raw->streams[sound.stream]->codecpar;
    if (codec == nullptr) {
        reason = std::string("its encoding (") + avcodec_get_name(parameters->codec_id) +
                 ") cannot be decoded";
        return false;
    }
    sound.decoder.reset(avcodec_alloc_context3(codec));
    if (!sound.decoder || avcodec_parameters_to_context(sound.decoder.get(), parameters) < 0 ||
        (code = avcodec_open2(sound.decoder.get(), codec, nullptr)) < 0) {
        reason = std::string("its encoding (") + avcodec_get_name(parameters->codec_id) +
                 ") cannot be decoded";
        return false;
    }
    // Both must be positive, because the rate and the channel count later choose the AAC settings
    // and the resampler.
    if (sound.decoder->sample_rate <= 0 || sound.decoder->ch_layout.nb_channels <= 0) {
        reason = "its sample rate or channels are not given";
        return false;
    }
    // Refused as the window refuses it: a damaged header's absurd rate would otherwise be
    // resampled into a video's worth of memory and time.
    if (const char* problem =
            SoundShapeProblem(sound.decoder->sample_rate, sound.decoder->ch_layout.nb_channels);
        *problem != '\0') {
        // For example, a 96000 Hz stereo sound gets the problem followed by " (96000 Hz, 2
        // channels)".
        reason = std::string(problem) + " (" + std::to_string(sound.decoder->sample_rate) +
                 " Hz, " + std::to_string(sound.decoder->ch_layout.nb_channels) +
                 (sound.decoder->ch_layout.nb_channels == 1 ? " channel)" : " channels)");
        return false;
    }
    return true;
}

Result<SoundFacts> ProbeSound(const std::string& path) {
    ffmpeg::SilenceLog();
    const Result<FileKind> kind = LookAt(path);
    if (!kind.ok()) {
        return Failure{kind.kind() == ErrorKind::NotFound ? "missing" : kind.error(), kind.kind(),
                       path};
    }
    // These checks repeat OpenSound's own so that each case gets its own kind; OpenSound gives
    // only text, so its other refusals are reported as Damaged.
    if (kind.value() != FileKind::Regular) {
        return Failure{
            kind.value() == FileKind::Folder ? "a folder, not a sound" : "not a plain file",
            ErrorKind::NotRegularFile, path};
    }
    SoundInput sound;
    if (std::string reason; !OpenSound(path, sound, reason)) {
        return Failure{reason, ErrorKind::Damaged, path};
    }
    SoundFacts facts;
    const AVCodecContext* decoder = sound.decoder.get();
    const AVStream* stream = sound.format->streams[sound.stream];
    facts.sampleRate = decoder->sample_rate;
    facts.channels = decoder->ch_layout.nb_channels;
    // The stream's duration is used first, in its own time base: 441000 in 1/44100 gives 10 s.
    // Otherwise the container's duration in AV_TIME_BASE units is used; if neither is known,
    // seconds stays 0.
    if (stream->duration != AV_NOPTS_VALUE) {
        facts.seconds = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
    } else if (sound.format->duration != AV_NOPTS_VALUE) {
        facts.seconds = static_cast<double>(sound.format->duration) / AV_TIME_BASE;
    }
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(decoder->codec_id);
    // With no descriptor, the encoding is called "unknown".
    std::string encoding = descriptor != nullptr ? descriptor->long_name : "unknown";
    facts.format = encoding + ", " + std::to_string(facts.sampleRate) + " Hz, " +
                   std::to_string(facts.channels) +
                   (facts.channels == 1 ? " channel" : " channels");
    return facts;
}

}  // namespace mumblo
