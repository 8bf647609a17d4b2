#include "ffmpeg/owners.hpp"

namespace kesmo::media_worker::ffmpeg {

void CloseOutput::operator()(AVFormatContext* output) const noexcept {
    if (output->pb != nullptr && (output->oformat->flags & AVFMT_NOFILE) == 0) {
        avio_closep(&output->pb);
    }
    avformat_free_context(output);
}

} // namespace kesmo::media_worker::ffmpeg
