// Where the windows are: their bounds, frames and scales, and the
// screens they are on.

#include <cmath>

#include <kesmo/app/platform/headless.hpp>

#include "window_calls.hpp"

namespace kesmo::app {

using headless::no_window;

Result<PhysicalBounds> HeadlessPlatform::outer_bounds(const std::string& label) const {
    std::lock_guard lock(m_mutex);
    if (m_window_call_failure)
        return fail(*m_window_call_failure);
    const Window* window = find(label);
    if (window == nullptr)
        return fail(no_window(label));
    const WindowState& state = window->state;
    return PhysicalBounds{state.bounds.x - state.frame_left, state.bounds.y - state.frame_top,
                          state.bounds.width + 2 * static_cast<std::uint32_t>(state.frame_left),
                          state.bounds.height + static_cast<std::uint32_t>(state.frame_top) +
                              static_cast<std::uint32_t>(state.frame_left)};
}

Result<void> HeadlessPlatform::set_logical_size(const std::string& label, double width,
                                                double height) {
    return with_window(label, [&](WindowState& state) -> Result<void> {
        state.bounds.width = static_cast<std::uint32_t>(std::lround(width * state.scale));
        state.bounds.height = static_cast<std::uint32_t>(std::lround(height * state.scale));
        return {};
    });
}

Result<void> HeadlessPlatform::set_logical_position(const std::string& label, double x, double y) {
    return with_window(label, [&](WindowState& state) -> Result<void> {
        state.bounds.x = static_cast<std::int32_t>(std::lround(x * state.scale)) + state.frame_left;
        state.bounds.y = static_cast<std::int32_t>(std::lround(y * state.scale)) + state.frame_top;
        return {};
    });
}

Result<void> HeadlessPlatform::set_minimum_size(const std::string& label, double width,
                                                double height) {
    return with_window(label, [&](WindowState& state) -> Result<void> {
        state.minimum = MinimumSize{width, height};
        return {};
    });
}

Result<std::vector<ScreenInfo>> HeadlessPlatform::screens() const {
    std::lock_guard lock(m_mutex);
    if (m_window_call_failure)
        return fail(*m_window_call_failure);
    return m_screens;
}

Result<std::optional<ScreenInfo>> HeadlessPlatform::primary_screen() const {
    std::lock_guard lock(m_mutex);
    if (m_window_call_failure)
        return fail(*m_window_call_failure);
    if (!m_primary_screen || *m_primary_screen >= m_screens.size())
        return std::optional<ScreenInfo>();
    return std::optional<ScreenInfo>(m_screens[*m_primary_screen]);
}

Result<std::optional<ScreenInfo>> HeadlessPlatform::current_screen(const std::string& label) const {
    return with_window(label, [&](WindowState& state) -> Result<std::optional<ScreenInfo>> {
        for (const ScreenInfo& screen : m_screens) {
            const std::int64_t x = state.bounds.x;
            const std::int64_t y = state.bounds.y;
            if (x >= screen.frame.x && y >= screen.frame.y &&
                x < std::int64_t(screen.frame.x) + screen.frame.width &&
                y < std::int64_t(screen.frame.y) + screen.frame.height)
                return std::optional<ScreenInfo>(screen);
        }
        return std::optional<ScreenInfo>();
    });
}

void HeadlessPlatform::set_window_frame(const std::string& label, std::int32_t top,
                                        std::int32_t left) {
    std::lock_guard lock(m_mutex);
    if (Window* window = find(label)) {
        window->state.frame_top = top;
        window->state.frame_left = left;
    }
}

void HeadlessPlatform::set_new_window_frame(std::int32_t top, std::int32_t left, double scale) {
    std::lock_guard lock(m_mutex);
    m_new_frame_top = top;
    m_new_frame_left = left;
    m_new_scale = scale;
}

void HeadlessPlatform::set_screens(std::vector<ScreenInfo> screens,
                                   std::optional<std::size_t> primary) {
    std::lock_guard lock(m_mutex);
    m_screens = std::move(screens);
    m_primary_screen = primary;
}

Result<PhysicalBounds> HeadlessPlatform::inner_bounds(const std::string& label) const {
    std::lock_guard lock(m_mutex);
    const Window* window = find(label);
    if (window == nullptr)
        return fail(no_window(label));
    return window->state.bounds;
}

Result<double> HeadlessPlatform::scale_factor(const std::string& label) const {
    std::lock_guard lock(m_mutex);
    const Window* window = find(label);
    if (window == nullptr)
        return fail(no_window(label));
    return window->state.scale;
}

void HeadlessPlatform::set_window_geometry(const std::string& label, PhysicalBounds bounds,
                                           double scale) {
    std::lock_guard lock(m_mutex);
    if (Window* window = find(label)) {
        window->state.bounds = bounds;
        window->state.scale = scale;
    }
}

} // namespace kesmo::app
