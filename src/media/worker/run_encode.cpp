#include "run_encode.hpp"

#include <new>

#include "encode_request.hpp"
#include "ffmpeg/encode_job.hpp"
#include "frame_input.hpp"

namespace kesmo::media_worker {

namespace {

[[nodiscard]] Result<void> encode_input(std::span<const std::string> words, int input) {
    const EncodeRequest request = KESMO_TRY(parse_encode_request(words));
    const auto job = KESMO_TRY(ffmpeg::EncodeJob::open(request));
    while (KESMO_TRY(read_frame(input, job->frame_buffer())) == FrameRead::frame) {
        KESMO_TRY(job->encode_buffered_frame());
    }
    if (job->frames_encoded() == 0) {
        return fail("No video frames received");
    }
    return job->finish();
}

} // namespace

Result<void> run_encode(std::span<const std::string> words, int input) {
    try {
        return encode_input(words, input);
    } catch (const std::bad_alloc&) {
        return fail("Out of memory");
    }
}

} // namespace kesmo::media_worker
