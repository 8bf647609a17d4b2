// The command menu and the edit actions, recorded; a test chooses an
// entry as a click would.

#include <kesmo/app/platform/headless.hpp>

namespace kesmo::app {

void HeadlessPlatform::set_command_menu(CommandMenu menu) {
    std::lock_guard lock(m_mutex);
    m_menu = std::move(menu);
}

void HeadlessPlatform::set_menu_handler(std::function<void(const std::string& id)> handler) {
    std::lock_guard lock(m_mutex);
    m_menu_handler = std::move(handler);
}

void HeadlessPlatform::send_edit_action(std::string_view action) {
    std::lock_guard lock(m_mutex);
    m_edit_actions.emplace_back(action);
}

CommandMenu HeadlessPlatform::command_menu() const {
    std::lock_guard lock(m_mutex);
    return m_menu;
}

std::vector<std::string> HeadlessPlatform::edit_actions() const {
    std::lock_guard lock(m_mutex);
    return m_edit_actions;
}

void HeadlessPlatform::choose_menu_entry(const std::string& id) {
    std::function<void(const std::string&)> handler;
    {
        std::lock_guard lock(m_mutex);
        handler = m_menu_handler;
    }
    if (handler)
        post([handler, id] { handler(id); });
}

} // namespace kesmo::app
