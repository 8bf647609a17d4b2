#include "ffmpeg/encoder.hpp"

#include <cerrno>
#include <string>

#include "ffmpeg/av_error.hpp"

namespace kesmo::media_worker::ffmpeg {

Result<EncodedStream> open_video_stream(AVFormatContext& output, std::string_view encoder_name) {
    const std::string name(encoder_name);
    const AVCodec* encoder = avcodec_find_encoder_by_name(name.c_str());
    if (encoder == nullptr) {
        return unavailable(name);
    }
    EncodedStream encoded;
    encoded.stream = avformat_new_stream(&output, nullptr);
    if (encoded.stream == nullptr) {
        return out_of_memory();
    }
    encoded.context.reset(avcodec_alloc_context3(encoder));
    if (!encoded.context) {
        return out_of_memory();
    }
    if ((output.oformat->flags & AVFMT_GLOBALHEADER) != 0) {
        encoded.context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    // As many threads as the machine has, unless the options say otherwise;
    // FFmpeg's own default of one thread leaves most encoders far slower.
    encoded.context->thread_count = 0;
    return encoded;
}

Result<void> open_encoder(EncodedStream& encoded, std::string_view options) {
    AVDictionary* parsed = nullptr;
    if (!options.empty()) {
        const std::string text(options);
        const int result = av_dict_parse_string(&parsed, text.c_str(), "=", ":", 0);
        Dictionary owner(parsed);
        KESMO_TRY(check_av(result, "Parse encoder settings"));
        parsed = owner.release();
    }
    // A failed open clears the context's codec, so its name is taken first.
    const AVCodec* encoder = encoded.context->codec;
    const int opened = avcodec_open2(encoded.context.get(), encoder, &parsed);
    const Dictionary unused(parsed);
    // An encoder that cannot start its threads has no memory for their
    // stacks.
    if (opened == AVERROR(EAGAIN)) {
        return out_of_memory();
    }
    KESMO_TRY(check_av(opened, encoder->name));
    if (const AVDictionaryEntry* left =
            av_dict_get(unused.get(), "", nullptr, AV_DICT_IGNORE_SUFFIX);
        left != nullptr) {
        return fail(std::string("Unknown encoder option: ") + left->key);
    }
    encoded.stream->time_base = encoded.context->time_base;
    return check_av(
        avcodec_parameters_from_context(encoded.stream->codecpar, encoded.context.get()),
        "Configure stream");
}

Result<void> encode_frame(EncodedStream& encoded, AVFormatContext& output, AVPacket& packet,
                          const AVFrame* frame) {
    KESMO_TRY(check_av(avcodec_send_frame(encoded.context.get(), frame), "Submit frame"));
    for (;;) {
        const int received = avcodec_receive_packet(encoded.context.get(), &packet);
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
            return {};
        }
        KESMO_TRY(check_av(received, "Receive packet"));
        av_packet_rescale_ts(&packet, encoded.context->time_base, encoded.stream->time_base);
        packet.stream_index = encoded.stream->index;
        const int written = av_interleaved_write_frame(&output, &packet);
        av_packet_unref(&packet);
        KESMO_TRY(check_av(written, "Write packet"));
    }
}

} // namespace kesmo::media_worker::ffmpeg
