#include "ffmpeg/audio_mix.hpp"

#include "ffmpeg/av_error.hpp"
#include "interleave.hpp"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
}

#include <string>

namespace kesmo::media_worker::ffmpeg {

namespace {

// The caller's graph followed by the conversion to what the encoder takes.
[[nodiscard]] std::string audio_graph_text(std::string_view mix, std::string_view sample_format,
                                           std::int32_t sample_rate, std::int32_t channels) {
    std::string text(mix);
    text += ";[mix]aformat=sample_fmts=";
    text += sample_format;
    text += ":sample_rates=";
    text += std::to_string(sample_rate);
    text += ":channel_layouts=";
    text += channels == 1 ? "mono" : "stereo";
    text += "[out]";
    return text;
}

} // namespace

Result<std::optional<AudioMix>> open_audio(AVFormatContext& output, const EncodeRequest& request) {
    if (!request.audio_graph) {
        return std::nullopt;
    }
    AudioMix audio;
    audio.encoded = KESMO_TRY(open_video_stream(output, request.audio_encoder));
    AVCodecContext& context = *audio.encoded.context;
    context.sample_fmt = av_get_sample_fmt(request.sample_format.c_str());
    context.sample_rate = request.sample_rate;
    context.time_base = AVRational{1, request.sample_rate};
    av_channel_layout_default(&context.ch_layout, request.channels);
    KESMO_TRY(open_encoder(audio.encoded, request.audio_options));

    audio.graph.reset(avfilter_graph_alloc());
    if (!audio.graph) {
        return out_of_memory();
    }
    audio.graph->nb_threads = 1;

    const char* sample_format = av_get_sample_fmt_name(context.sample_fmt);
    if (sample_format == nullptr) {
        return unavailable("Audio sample format");
    }
    audio.sink = KESMO_TRY(
        build_audio_graph(*audio.graph, audio_graph_text(*request.audio_graph, sample_format,
                                                         request.sample_rate, request.channels)));
    if (context.frame_size > 0) {
        av_buffersink_set_frame_size(audio.sink, static_cast<unsigned>(context.frame_size));
    }

    audio.frame.reset(av_frame_alloc());
    if (!audio.frame) {
        return out_of_memory();
    }
    return audio;
}

Result<AVFilterContext*> build_audio_graph(AVFilterGraph& graph, std::string_view text) {
    const AVFilter* sink_filter = avfilter_get_by_name("abuffersink");
    if (sink_filter == nullptr) {
        return unavailable("abuffersink");
    }
    AVFilterContext* sink = avfilter_graph_alloc_filter(&graph, sink_filter, "sink");
    if (sink == nullptr) {
        return out_of_memory();
    }
    KESMO_TRY(check_av(avfilter_init_str(sink, nullptr), "Create filter sink"));

    FilterInOut out(avfilter_inout_alloc());
    if (!out) {
        return out_of_memory();
    }
    out->name = av_strdup("out");
    if (out->name == nullptr) {
        return fail("Filter output label is unavailable");
    }
    out->filter_ctx = sink;
    out->pad_idx = 0;
    out->next = nullptr;

    const std::string graph_text(text);
    AVFilterInOut* open_inputs = out.release();
    AVFilterInOut* open_outputs = nullptr;
    const int parsed =
        avfilter_graph_parse_ptr(&graph, graph_text.c_str(), &open_inputs, &open_outputs, nullptr);
    const FilterInOut inputs_left(open_inputs);
    const FilterInOut outputs_left(open_outputs);
    KESMO_TRY(check_av(parsed, "Configure media filters"));
    KESMO_TRY(check_av(avfilter_graph_config(&graph, nullptr), "Configure media graph"));
    return sink;
}

Result<bool> pull_audio(AudioMix& audio, AVFormatContext& output, AVPacket& packet) {
    const int taken = av_buffersink_get_frame(audio.sink, audio.frame.get());
    if (taken == AVERROR_EOF) {
        return false;
    }
    KESMO_TRY(check_av(taken, "Mix audio"));
    audio.frame->pts = audio.next_pts;
    audio.next_pts += audio.frame->nb_samples;
    const auto encoded = encode_frame(audio.encoded, output, packet, audio.frame.get());
    av_frame_unref(audio.frame.get());
    KESMO_TRY(encoded);
    return true;
}

Result<void> keep_up_with_video(AudioMix& audio, AVFormatContext& output, AVPacket& packet,
                                std::int64_t video_frames, std::int32_t frame_rate) {
    const std::int32_t sample_rate = audio.encoded.context->sample_rate;
    while (audio_behind_video(audio.next_pts, video_frames, frame_rate, sample_rate)) {
        if (!KESMO_TRY(pull_audio(audio, output, packet))) {
            break;
        }
    }
    return {};
}

Result<void> finish_audio(AudioMix& audio, AVFormatContext& output, AVPacket& packet) {
    while (KESMO_TRY(pull_audio(audio, output, packet))) {
    }
    return encode_frame(audio.encoded, output, packet, nullptr);
}

} // namespace kesmo::media_worker::ffmpeg
