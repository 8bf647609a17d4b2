// The headless platform itself: what it starts with, what it lets go of
// first as it ends, and the window records it keeps.

#include <kesmo/app/platform/headless.hpp>

namespace kesmo::app {

HeadlessPlatform::HeadlessPlatform(Clock* clock) : m_clock(clock ? clock : &steady_clock()) {}

HeadlessPlatform::~HeadlessPlatform() {
    // Stand-ins, and tasks that may hold them, go while the platform is
    // still whole: a thread a stand-in started learns it has gone from its
    // destructor, and may queue a call until then.
    std::vector<std::pair<std::string, Window>> windows;
    std::deque<std::function<void()>> queue;
    {
        std::lock_guard lock(m_mutex);
        windows.swap(m_windows);
    }
    {
        std::lock_guard lock(m_queue_mutex);
        queue.swap(m_queue);
    }
}

HeadlessPlatform::Window* HeadlessPlatform::find(const std::string& label) {
    for (auto& [name, window] : m_windows)
        if (name == label)
            return &window;
    return nullptr;
}

const HeadlessPlatform::Window* HeadlessPlatform::find(const std::string& label) const {
    return const_cast<HeadlessPlatform*>(this)->find(label);
}

} // namespace kesmo::app
