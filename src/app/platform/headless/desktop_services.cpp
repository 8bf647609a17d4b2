// The desktop's other services: launches recorded, never started; the
// screen colour sampler and the pointer as tests set them.

#include <kesmo/app/platform/headless.hpp>

namespace kesmo::app {

Result<void> HeadlessPlatform::open_in_browser(const std::string& url) {
    std::lock_guard lock(m_mutex);
    m_launches.push_back("browser " + url);
    return {};
}

Result<void> HeadlessPlatform::open_with_default_application(const std::string& path) {
    std::lock_guard lock(m_mutex);
    m_launches.push_back("file " + path);
    return {};
}

std::vector<std::string> HeadlessPlatform::launches() const {
    std::lock_guard lock(m_mutex);
    return m_launches;
}

void HeadlessPlatform::pick_screen_color(ScreenColorReply reply) {
    std::lock_guard lock(m_mutex);
    ++m_samplers_shown;
    m_sampler_reply = std::move(reply);
}

std::size_t HeadlessPlatform::screen_samplers_shown() const {
    std::lock_guard lock(m_mutex);
    return m_samplers_shown;
}

void HeadlessPlatform::answer_screen_color(Result<std::optional<ScreenColor>> answer) {
    std::unique_lock lock(m_mutex);
    ScreenColorReply reply = std::move(m_sampler_reply);
    m_sampler_reply = nullptr;
    lock.unlock();
    if (reply)
        post([reply = std::move(reply), answer = std::move(answer)] { reply(answer); });
}

Result<std::optional<PointerProbe>>
HeadlessPlatform::pointer_position(const std::string& label) const {
    std::lock_guard lock(m_mutex);
    if (find(label) == nullptr)
        return std::optional<PointerProbe>();
    if (auto it = m_pointers.find(label); it != m_pointers.end())
        return std::optional(it->second);
    return std::optional<PointerProbe>();
}

void HeadlessPlatform::set_pointer(const std::string& label, std::optional<PointerProbe> probe) {
    std::lock_guard lock(m_mutex);
    if (probe)
        m_pointers[label] = *probe;
    else
        m_pointers.erase(label);
}

} // namespace kesmo::app
