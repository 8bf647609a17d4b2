// Dialogs answered as the tests script them; by default the last button
// (Cancel or escape) and no file.

#include <kesmo/app/platform/headless.hpp>

namespace kesmo::app {

void HeadlessPlatform::set_message_answers(
    std::function<std::size_t(const MessageDialog&)> answer) {
    std::lock_guard lock(m_mutex);
    m_message_answers = std::move(answer);
}

void HeadlessPlatform::set_file_answers(
    std::function<std::optional<std::vector<std::string>>(const FileDialog&)> answer) {
    std::lock_guard lock(m_mutex);
    m_file_answers = std::move(answer);
}

std::size_t HeadlessPlatform::message_dialog(const MessageDialog& dialog) {
    std::function<std::size_t(const MessageDialog&)> answer;
    {
        std::lock_guard lock(m_mutex);
        answer = m_message_answers;
    }
    if (answer)
        return answer(dialog);
    return dialog.buttons.empty() ? 0 : dialog.buttons.size() - 1;
}

std::optional<std::vector<std::string>> HeadlessPlatform::file_dialog(const FileDialog& dialog) {
    std::function<std::optional<std::vector<std::string>>(const FileDialog&)> answer;
    {
        std::lock_guard lock(m_mutex);
        answer = m_file_answers;
    }
    if (!answer)
        return std::nullopt;
    auto chosen = answer(dialog);
    // A dialog that takes one file never hands back more, whatever a script says.
    if (chosen && chosen->size() > 1 && !dialog.choose_several)
        chosen->resize(1);
    return chosen;
}

} // namespace kesmo::app
