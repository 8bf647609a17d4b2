#include <algorithm>
#include <cmath>

#include <kesmo/app/platform/headless.hpp>
#include <kesmo/app/platform/page_calls.hpp>

namespace kesmo::app {

namespace {

Error no_window(const std::string& label) {
    return Error("No window labelled " + label, ErrorKind::not_found);
}

// The page, or the file name of the address a window loads.
std::string stand_in_key(const WindowSpec& spec) {
    if (spec.url.empty())
        return spec.page;
    std::string_view address = spec.url;
    address = address.substr(0, address.find_first_of("?#"));
    return std::string(address.substr(address.rfind('/') + 1));
}

} // namespace

Clock& steady_clock() {
    class Steady final : public Clock {
    public:
        [[nodiscard]] Duration now() const override {
            return std::chrono::steady_clock::now().time_since_epoch();
        }
        void sleep_for(Duration duration) override { std::this_thread::sleep_for(duration); }
    };
    static Steady clock;
    return clock;
}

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

Result<void> HeadlessPlatform::build_window(const WindowSpec& spec) {
    std::shared_ptr<PageStandIn> stand_in;
    {
        std::lock_guard lock(m_mutex);
        if (find(spec.label) != nullptr)
            return fail("A window labelled " + spec.label + " already exists",
                        ErrorKind::already_exists);
        Window window;
        window.state.spec = spec;
        window.state.visible = spec.visible;
        window.state.bounds.width = spec.inner_width;
        window.state.bounds.height = spec.inner_height;
        window.state.scale = m_new_scale;
        if (spec.decorated) {
            window.state.frame_top = m_new_frame_top;
            window.state.frame_left = m_new_frame_left;
        }
        if (spec.focused) {
            for (auto& [name, other] : m_windows)
                other.state.focused = false;
            window.state.focused = true;
        }
        m_windows.emplace_back(spec.label, std::move(window));
        m_built.push_back(spec.label);
    }
    StandInFactory factory;
    {
        std::lock_guard lock(m_mutex);
        if (auto it = m_stand_ins.find(stand_in_key(spec)); it != m_stand_ins.end())
            factory = it->second;
    }
    if (factory) {
        stand_in = factory(*this, spec);
        std::lock_guard lock(m_mutex);
        if (Window* window = find(spec.label))
            window->stand_in = stand_in;
    }
    if (!spec.page.empty() || !spec.url.empty()) // a page loads after its window exists
        reload(spec.label);
    if (spec.focused)
        send_window_event(spec.label, WindowEvent{WindowEventKind::focused});
    return {};
}

std::vector<std::string> HeadlessPlatform::window_labels() const {
    std::lock_guard lock(m_mutex);
    std::vector<std::string> labels;
    for (const auto& [name, window] : m_windows)
        labels.push_back(name);
    return labels;
}

bool HeadlessPlatform::has_window(const std::string& label) const {
    std::lock_guard lock(m_mutex);
    return find(label) != nullptr;
}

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

Result<void> HeadlessPlatform::focus(const std::string& label) {
    std::optional<std::string> lost;
    {
        std::lock_guard lock(m_mutex);
        Window* window = find(label);
        if (window == nullptr)
            return fail(no_window(label));
        if (window->state.focused)
            return {};
        for (auto& [name, other] : m_windows)
            if (other.state.focused) {
                other.state.focused = false;
                lost = name;
            }
        window->state.focused = true;
        window->state.visible = true;
        window->state.minimized = false;
    }
    if (lost)
        send_window_event(*lost, WindowEvent{WindowEventKind::unfocused});
    send_window_event(label, WindowEvent{WindowEventKind::focused});
    return {};
}

Result<void> HeadlessPlatform::show(const std::string& label) {
    std::lock_guard lock(m_mutex);
    Window* window = find(label);
    if (window == nullptr)
        return fail(no_window(label));
    window->state.visible = true;
    return {};
}

Result<void> HeadlessPlatform::hide(const std::string& label) {
    std::lock_guard lock(m_mutex);
    Window* window = find(label);
    if (window == nullptr)
        return fail(no_window(label));
    window->state.visible = false;
    window->state.focused = false;
    return {};
}

Result<void> HeadlessPlatform::unminimize(const std::string& label) {
    std::lock_guard lock(m_mutex);
    Window* window = find(label);
    if (window == nullptr)
        return fail(no_window(label));
    window->state.minimized = false;
    return {};
}

Result<void> HeadlessPlatform::present_invisibly(const std::string& label) {
    std::lock_guard lock(m_mutex);
    Window* window = find(label);
    if (window == nullptr)
        return fail(no_window(label));
    window->state.visible = true;
    window->state.invisible = true;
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

Result<void> HeadlessPlatform::close(const std::string& label) {
    if (!has_window(label))
        return fail(no_window(label));
    const WindowEvent request{WindowEventKind::close_requested};
    deliver(label, request);
    if (!request.prevented && has_window(label))
        return destroy(label);
    return {};
}

Result<void> HeadlessPlatform::destroy(const std::string& label) {
    {
        std::lock_guard lock(m_mutex);
        auto it = std::find_if(m_windows.begin(), m_windows.end(),
                               [&](const auto& entry) { return entry.first == label; });
        if (it == m_windows.end())
            return fail(no_window(label));
        if (m_destroy_failure)
            return fail(*m_destroy_failure);
    }
    deliver(label, WindowEvent{WindowEventKind::destroyed});
    std::lock_guard lock(m_mutex);
    std::erase_if(m_windows, [&](const auto& entry) { return entry.first == label; });
    return {};
}

Result<bool> HeadlessPlatform::is_focused(const std::string& label) const {
    std::lock_guard lock(m_mutex);
    const Window* window = find(label);
    if (window == nullptr)
        return fail(no_window(label));
    return window->state.focused;
}

Result<bool> HeadlessPlatform::is_active_window(const std::string& label) const {
    std::lock_guard lock(m_mutex);
    const Window* window = find(label);
    if (window == nullptr)
        return fail(no_window(label));
    return window->state.focused || window->state.manager_grab;
}

Result<bool> HeadlessPlatform::is_visible(const std::string& label) const {
    std::lock_guard lock(m_mutex);
    const Window* window = find(label);
    if (window == nullptr)
        return fail(no_window(label));
    return window->state.visible;
}

Result<bool> HeadlessPlatform::is_minimized(const std::string& label) const {
    std::lock_guard lock(m_mutex);
    const Window* window = find(label);
    if (window == nullptr)
        return fail(no_window(label));
    return window->state.minimized;
}

bool HeadlessPlatform::is_disabled(const std::string& label) const {
    std::lock_guard lock(m_mutex);
    const Window* window = find(label);
    return window != nullptr && !window->state.enabled;
}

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

// Reads or changes one window's state under the lock, unless window calls
// were told to fail.
template <class Body>
auto HeadlessPlatform::with_window(const std::string& label, Body body) const
    -> decltype(body(std::declval<WindowState&>())) {
    std::lock_guard lock(m_mutex);
    if (m_window_call_failure)
        return fail(*m_window_call_failure);
    Window* window = const_cast<HeadlessPlatform*>(this)->find(label);
    if (window == nullptr)
        return fail(no_window(label));
    return body(window->state);
}

Result<bool> HeadlessPlatform::is_maximized(const std::string& label) const {
    return with_window(label, [](WindowState& state) -> Result<bool> { return state.maximized; });
}

Result<bool> HeadlessPlatform::is_fullscreen(const std::string& label) const {
    return with_window(label, [](WindowState& state) -> Result<bool> { return state.fullscreen; });
}

Result<void> HeadlessPlatform::set_maximized(const std::string& label, bool on) {
    return with_window(label, [&](WindowState& state) -> Result<void> {
        state.maximized = on;
        return {};
    });
}

Result<void> HeadlessPlatform::set_fullscreen(const std::string& label, bool on) {
    return with_window(label, [&](WindowState& state) -> Result<void> {
        state.fullscreen = on;
        return {};
    });
}

Result<void> HeadlessPlatform::minimize(const std::string& label) {
    return with_window(label, [](WindowState& state) -> Result<void> {
        state.minimized = true;
        state.focused = false;
        return {};
    });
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

Result<void> HeadlessPlatform::set_title(const std::string& label, const std::string& title) {
    return with_window(label, [&](WindowState& state) -> Result<void> {
        state.spec.title = title;
        return {};
    });
}

Result<void> HeadlessPlatform::set_opacity(const std::string& label, double alpha) {
    return with_window(label, [&](WindowState& state) -> Result<void> {
        state.opacity = alpha;
        return {};
    });
}

Result<void> HeadlessPlatform::set_input_passthrough(const std::string& label, bool on) {
    return with_window(label, [&](WindowState& state) -> Result<void> {
        state.input_passthrough = on;
        return {};
    });
}

Result<bool> HeadlessPlatform::has_open_dialog(const std::string& label) const {
    return with_window(label, [](WindowState& state) -> Result<bool> { return state.dialog_open; });
}

void HeadlessPlatform::set_dialog_open(const std::string& label, bool open) {
    std::lock_guard lock(m_mutex);
    if (Window* window = find(label))
        window->state.dialog_open = open;
}

void HeadlessPlatform::set_manager_grab(const std::string& label, bool grabbed) {
    std::optional<WindowEventKind> told;
    {
        std::lock_guard lock(m_mutex);
        Window* window = find(label);
        if (window == nullptr)
            return;
        WindowState& state = window->state;
        if (grabbed && state.focused) {
            state.focused = false;
            state.manager_grab = true;
            told = WindowEventKind::unfocused;
        } else if (!grabbed && state.manager_grab) {
            state.manager_grab = false;
            state.focused = true;
            told = WindowEventKind::focused;
        }
    }
    if (told)
        send_window_event(label, WindowEvent{*told});
}

Result<void> HeadlessPlatform::begin_move_drag(const std::string& label) {
    return with_window(label, [](WindowState& state) -> Result<void> {
        ++state.move_drags;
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

void HeadlessPlatform::fail_window_calls(std::optional<std::string> message) {
    std::lock_guard lock(m_mutex);
    m_window_call_failure = std::move(message);
}

void HeadlessPlatform::fail_destroys(std::optional<std::string> message) {
    std::lock_guard lock(m_mutex);
    m_destroy_failure = std::move(message);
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

Result<void> HeadlessPlatform::set_enabled(const std::string& label, bool enabled) {
    std::lock_guard lock(m_mutex);
    Window* window = find(label);
    if (window == nullptr)
        return fail(no_window(label));
    window->state.enabled = enabled;
    return {};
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

void HeadlessPlatform::set_window_geometry(const std::string& label, PhysicalBounds bounds,
                                           double scale) {
    std::lock_guard lock(m_mutex);
    if (Window* window = find(label)) {
        window->state.bounds = bounds;
        window->state.scale = scale;
    }
}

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

void HeadlessPlatform::post(std::function<void()> task) {
    {
        std::lock_guard lock(m_queue_mutex);
        m_queue.push_back(std::move(task));
    }
    m_queue_ready.notify_one();
}

bool HeadlessPlatform::on_main_thread() const {
    return m_main_thread.load() == std::this_thread::get_id();
}

void HeadlessPlatform::finish(int status) {
    if (!m_finished)
        m_finished = status;
}

int HeadlessPlatform::run(std::function<void(RunEvent&)> handler) {
    m_main_thread = std::this_thread::get_id();
    m_run_handler = std::move(handler);
    m_finished.reset();
    {
        RunEvent ready{RunEvent::Kind::ready, std::nullopt, {}, false};
        m_run_handler(ready);
    }
    while (!m_finished) {
        std::function<void()> task;
        {
            std::unique_lock lock(m_queue_mutex);
            m_queue_ready.wait(lock, [&] { return !m_queue.empty(); });
            task = std::move(m_queue.front());
            m_queue.pop_front();
        }
        task();
    }
    RunEvent exit{RunEvent::Kind::exit, m_finished, {}, false};
    m_run_handler(exit);
    m_main_thread = std::thread::id{};
    return *m_finished;
}

void HeadlessPlatform::exit(int status) {
    post([this, status] { finish(*exit_status_after_request(m_run_handler, status)); });
}

void HeadlessPlatform::request_quit() {
    post([this] {
        if (const auto status = exit_status_after_request(m_run_handler, std::nullopt))
            finish(*status);
    });
}

void HeadlessPlatform::open_urls(std::vector<std::string> urls) {
    post([this, urls = std::move(urls)] {
        RunEvent opened{RunEvent::Kind::opened, std::nullopt, urls, false};
        if (m_run_handler)
            m_run_handler(opened);
    });
}

void HeadlessPlatform::reopen() {
    post([this] {
        RunEvent event{RunEvent::Kind::reopen, std::nullopt, {}, false};
        if (m_run_handler)
            m_run_handler(event);
    });
}

void HeadlessPlatform::set_stand_in(const std::string& page, StandInFactory factory) {
    std::lock_guard lock(m_mutex);
    m_stand_ins[page] = std::move(factory);
}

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

void HeadlessPlatform::set_command_menu(CommandMenu menu) {
    std::lock_guard lock(m_mutex);
    m_menu = std::move(menu);
}

void HeadlessPlatform::set_menu_handler(std::function<void(const std::string& id)> handler) {
    std::lock_guard lock(m_mutex);
    m_menu_handler = std::move(handler);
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

std::optional<HeadlessPlatform::WindowState>
HeadlessPlatform::window(const std::string& label) const {
    std::lock_guard lock(m_mutex);
    if (const Window* window = find(label))
        return window->state;
    return std::nullopt;
}

std::vector<std::string> HeadlessPlatform::scripts(const std::string& label) const {
    std::lock_guard lock(m_mutex);
    if (auto it = m_scripts.find(label); it != m_scripts.end())
        return it->second;
    return {};
}

std::vector<std::string> HeadlessPlatform::built_labels() const {
    std::lock_guard lock(m_mutex);
    return m_built;
}

} // namespace kesmo::app
