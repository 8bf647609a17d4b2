// Window events: each window's handler after the application's, and
// events sent as the system would.

#include <kesmo/app/platform/headless.hpp>

namespace kesmo::app {

void HeadlessPlatform::set_window_events(const std::string& label, WindowEventHandler handler) {
    std::lock_guard lock(m_mutex);
    if (Window* window = find(label))
        window->handler = std::move(handler);
}

void HeadlessPlatform::set_app_window_events(WindowEventHandler handler) {
    std::lock_guard lock(m_mutex);
    m_app_window_events = std::move(handler);
}

void HeadlessPlatform::deliver(const std::string& label, const WindowEvent& event) {
    WindowEventHandler app_handler;
    WindowEventHandler handler;
    {
        std::lock_guard lock(m_mutex);
        app_handler = m_app_window_events;
        if (Window* window = find(label))
            handler = window->handler;
    }
    if (app_handler)
        app_handler(label, event);
    if (handler)
        handler(label, event);
}

void HeadlessPlatform::send_window_event(const std::string& label, WindowEvent event) {
    post([this, label, event] { deliver(label, event); });
}

} // namespace kesmo::app
