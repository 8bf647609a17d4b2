#include <cstdio>
#include <optional>

#include <kesmo/media/media_prober.hpp>

namespace kesmo::media {

const project::MediaProber* shared_media_prober() {
    static const std::optional<FfmpegProber> prober = []() -> std::optional<FfmpegProber> {
        Result<FfmpegProber> loaded = FfmpegProber::load();
        if (loaded)
            return std::move(*loaded);
        std::fprintf(stderr, "%s; media lengths and picture sizes stay unknown\n",
                     loaded.error().message.c_str());
        return std::nullopt;
    }();
    return prober ? &*prober : nullptr;
}

} // namespace kesmo::media
