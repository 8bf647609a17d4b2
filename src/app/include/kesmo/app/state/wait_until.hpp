#pragma once

// The one wait on state that has no event to wait on: a check every step on
// the application's clock, so a test clock moves by the steps alone.

#include <kesmo/app/platform/platform.hpp>

namespace kesmo::app {

// True once `ready()` holds; false when it still does not after more than
// `limit`. Checks first, then every `step`.
template <class Ready>
[[nodiscard]] bool wait_until(Clock& clock, Clock::Duration limit, Clock::Duration step,
                              Ready&& ready) {
    const Clock::Duration start = clock.now();
    for (;;) {
        if (ready())
            return true;
        if (clock.now() - start > limit)
            return false;
        clock.sleep_for(step);
    }
}

} // namespace kesmo::app
