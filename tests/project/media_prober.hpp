#pragma once

// The media prober of the tests that open projects: FFmpeg's, loaded once.

#include <gtest/gtest.h>

#include <kesmo/media/media_prober.hpp>

namespace kesmo::project::testing {

inline const MediaProber* test_prober() {
    const MediaProber* prober = media::shared_media_prober();
    EXPECT_NE(prober, nullptr) << "FFmpeg's libraries did not load";
    return prober;
}

} // namespace kesmo::project::testing
