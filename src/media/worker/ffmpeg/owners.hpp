#pragma once

// One owning type per FFmpeg object the worker makes; each frees its object
// the way FFmpeg asks.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/buffer.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <memory>

namespace kesmo::media_worker::ffmpeg {

// Closes the output file when it is still open, then frees the context.
struct CloseOutput {
    void operator()(AVFormatContext* output) const noexcept;
};
using OutputContext = std::unique_ptr<AVFormatContext, CloseOutput>;

struct FreeCodecContext {
    void operator()(AVCodecContext* context) const noexcept { avcodec_free_context(&context); }
};
using CodecContext = std::unique_ptr<AVCodecContext, FreeCodecContext>;

struct FreeFrame {
    void operator()(AVFrame* frame) const noexcept { av_frame_free(&frame); }
};
using Frame = std::unique_ptr<AVFrame, FreeFrame>;

struct FreePacket {
    void operator()(AVPacket* packet) const noexcept { av_packet_free(&packet); }
};
using Packet = std::unique_ptr<AVPacket, FreePacket>;

struct FreeScaler {
    void operator()(SwsContext* scaler) const noexcept { sws_freeContext(scaler); }
};
using Scaler = std::unique_ptr<SwsContext, FreeScaler>;

struct FreeDictionary {
    void operator()(AVDictionary* dictionary) const noexcept { av_dict_free(&dictionary); }
};
using Dictionary = std::unique_ptr<AVDictionary, FreeDictionary>;

struct FreeFilterGraph {
    void operator()(AVFilterGraph* graph) const noexcept { avfilter_graph_free(&graph); }
};
using FilterGraph = std::unique_ptr<AVFilterGraph, FreeFilterGraph>;

struct FreeFilterInOut {
    void operator()(AVFilterInOut* list) const noexcept { avfilter_inout_free(&list); }
};
using FilterInOut = std::unique_ptr<AVFilterInOut, FreeFilterInOut>;

struct FreeBuffer {
    void operator()(AVBufferRef* buffer) const noexcept { av_buffer_unref(&buffer); }
};
using Buffer = std::unique_ptr<AVBufferRef, FreeBuffer>;

} // namespace kesmo::media_worker::ffmpeg
