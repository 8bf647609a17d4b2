#include "ffmpeg/logging.hpp"

extern "C" {
#include <libavutil/log.h>
}

namespace kesmo::media_worker::ffmpeg {

void log_errors_only() {
    av_log_set_level(AV_LOG_ERROR);
}

} // namespace kesmo::media_worker::ffmpeg
