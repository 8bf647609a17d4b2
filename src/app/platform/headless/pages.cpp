// The windows' pages: evaluated scripts logged per window, stand-ins,
// titles, reloads, the page's process, command calls and snapshots.

#include <kesmo/app/platform/headless.hpp>
#include <kesmo/app/platform/page_calls.hpp>

#include "window_calls.hpp"

namespace kesmo::app {

using headless::no_window;

Result<void> HeadlessPlatform::evaluate(const std::string& label, const std::string& script) {
    std::shared_ptr<PageStandIn> stand_in;
    {
        std::lock_guard lock(m_mutex);
        Window* window = find(label);
        if (window == nullptr)
            return fail(no_window(label));
        m_scripts[label].push_back(script);
        stand_in = window->stand_in;
    }
    if (stand_in)
        post([stand_in, script] { stand_in->script(script); });
    return {};
}

void HeadlessPlatform::set_page_title(const std::string& label, std::string title) {
    post([this, label, title = std::move(title)] {
        std::function<void(const std::string&)> handler;
        {
            std::lock_guard lock(m_mutex);
            if (Window* window = find(label))
                handler = window->state.spec.title_changed;
        }
        if (handler)
            handler(title);
    });
}

Result<void> HeadlessPlatform::reload_page(const std::string& label) {
    {
        std::lock_guard lock(m_mutex);
        Window* window = find(label);
        if (window == nullptr)
            return fail(no_window(label));
        ++window->state.page_reloads;
    }
    reload(label);
    return {};
}

void HeadlessPlatform::set_content_exit_handler(
    std::function<void(const std::string& label)> handler) {
    std::lock_guard lock(m_mutex);
    m_content_exit = std::move(handler);
}

void HeadlessPlatform::end_web_process(const std::string& label) {
    post([this, label] {
        std::function<void(const std::string&)> handler;
        {
            std::lock_guard lock(m_mutex);
            if (find(label) == nullptr)
                return;
            handler = m_content_exit;
        }
        if (handler)
            handler(label);
    });
}

void HeadlessPlatform::reload(const std::string& label, std::optional<std::string> url) {
    post([this, label, url = std::move(url)] {
        std::function<void(const std::string&, PageLoad)> handler;
        std::shared_ptr<PageStandIn> stand_in;
        std::string address;
        {
            std::lock_guard lock(m_mutex);
            Window* window = find(label);
            if (window == nullptr)
                return;
            handler = window->state.spec.page_load;
            stand_in = window->stand_in;
            const WindowSpec& spec = window->state.spec;
            address = url.value_or(spec.url.empty() ? std::string(app_page_origin) + spec.page
                                                    : spec.url);
        }
        if (handler)
            handler(address, PageLoad::started);
        if (handler)
            handler(address, PageLoad::finished);
        if (stand_in)
            stand_in->loaded();
    });
}

void HeadlessPlatform::set_command_handler(std::function<Admission(const Invocation&)> admit,
                                           std::function<bool(Invocation)> handle) {
    std::lock_guard lock(m_mutex);
    m_admit = std::move(admit);
    m_handle = std::move(handle);
}

void HeadlessPlatform::invoke(const std::string& label, const std::string& command,
                              std::optional<std::string> arguments, Responder::Answer answer) {
    Invocation invocation{command, label, std::move(arguments),
                          std::make_shared<Responder>(std::move(answer))};
    // Calls reach the native side on the main thread, as the shell delivers them.
    post([this, invocation = std::move(invocation)]() mutable {
        std::function<Admission(const Invocation&)> admit;
        std::function<bool(Invocation)> handle;
        {
            std::lock_guard lock(m_mutex);
            if (find(invocation.label) == nullptr) {
                invocation.responder->reject("No window labelled " + invocation.label);
                return;
            }
            admit = m_admit;
            handle = m_handle;
        }
        deliver_page_call(admit, handle, std::move(invocation));
    });
}

void HeadlessPlatform::set_stand_in(const std::string& page, StandInFactory factory) {
    std::lock_guard lock(m_mutex);
    m_stand_ins[page] = std::move(factory);
}

void HeadlessPlatform::snapshot_page(const std::string& label, std::uint32_t width,
                                     std::uint32_t height, SnapshotReply reply) {
    std::unique_lock lock(m_mutex);
    auto answer = m_snapshot_answer;
    lock.unlock();
    post([label, width, height, answer = std::move(answer), reply = std::move(reply)] {
        reply(answer ? answer(label, width, height)
                     : Result<SnapshotBitmap>(fail("Empty web view snapshot")));
    });
}

void HeadlessPlatform::set_snapshot_answer(
    std::function<Result<SnapshotBitmap>(const std::string&, std::uint32_t, std::uint32_t)>
        answer) {
    std::lock_guard lock(m_mutex);
    m_snapshot_answer = std::move(answer);
}

std::vector<std::string> HeadlessPlatform::scripts(const std::string& label) const {
    std::lock_guard lock(m_mutex);
    if (auto it = m_scripts.find(label); it != m_scripts.end())
        return it->second;
    return {};
}

} // namespace kesmo::app
