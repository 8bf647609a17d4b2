// The pasteboard in memory, with a hold that stalls it as an owner that
// does not answer would.

#include <kesmo/app/platform/headless.hpp>

namespace kesmo::app {

Result<std::optional<std::string>>
HeadlessPlatform::pasteboard_read(const std::string& type) const {
    std::lock_guard lock(m_pasteboard_mutex);
    if (auto it = m_pasteboard.find(type); it != m_pasteboard.end())
        return it->second;
    return std::optional<std::string>();
}

void HeadlessPlatform::pasteboard_write(const std::string& type, std::string data) {
    // A write replaces what every type held, as a new pasteboard item does.
    pasteboard_write_types({{type, std::move(data)}});
}

void HeadlessPlatform::pasteboard_write_types(std::map<std::string, std::string> items) {
    std::lock_guard lock(m_pasteboard_mutex);
    m_pasteboard = std::move(items);
    PasteboardOffer offer;
    for (const auto& [type, data] : m_pasteboard) {
        offer.types.push_back(type);
        if (type == "public.file-url" || type == "public.url")
            offer.addresses.emplace(type, data);
    }
    {
        std::lock_guard offered(m_offer_mutex);
        m_pasteboard_offer = std::move(offer);
    }
    ++m_pasteboard_changes;
}

std::uint64_t HeadlessPlatform::pasteboard_change_count() const {
    return m_pasteboard_changes.load();
}

PasteboardOffer HeadlessPlatform::pasteboard_offer() const {
    std::lock_guard lock(m_offer_mutex);
    return m_pasteboard_offer;
}

std::unique_lock<std::mutex> HeadlessPlatform::hold_pasteboard() {
    return std::unique_lock(m_pasteboard_mutex);
}

} // namespace kesmo::app
