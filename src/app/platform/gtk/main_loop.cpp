// The main loop: posted tasks, the run, and the ends of the run.

#include <cstdlib>
#include <thread>

#include "gtk_platform.hpp"
#include "test_control.hpp"

namespace kesmo::app::gtk {

namespace {

void on_activate(GApplication*, gpointer data) {
    static_cast<std::function<void()>*>(data)->operator()();
}

} // namespace

void GtkPlatform::post(std::function<void()> task) {
    (void)m_queue.post(std::move(task));
}

bool GtkPlatform::on_main_thread() const {
    return m_main_thread.load() == std::this_thread::get_id();
}

void GtkPlatform::finish(int status) {
    if (m_finished)
        return;
    m_finished = status;
    g_application_quit(G_APPLICATION(m_application));
}

int GtkPlatform::run(std::function<void(RunEvent&)> handler) {
    m_run_handler = std::move(handler);
    m_finished.reset();
    // Only a running application is driven; a second launch hands over first.
    if (const char* control = std::getenv("KESMO_TEST_CONTROL");
        control != nullptr && *control && !m_test_control)
        m_test_control = TestControl::start(*this, control);
    bool started = false;
    std::function<void()> activate = [&] {
        if (std::exchange(started, true))
            return;
        RunEvent ready{RunEvent::Kind::ready, std::nullopt, {}, false};
        m_run_handler(ready);
    };
    const gulong activation =
        g_signal_connect(m_application, "activate", G_CALLBACK(on_activate), &activate);
    // The application lives on while no window is open (between the
    // agreement and the welcome window, after the last document).
    g_application_hold(G_APPLICATION(m_application));
    m_running = true;
    const int status = g_application_run(G_APPLICATION(m_application), 0, nullptr);
    m_running = false;
    g_signal_handler_disconnect(m_application, activation);
    m_queue.close();
    if (!m_finished)
        m_finished = status;
    RunEvent exit{RunEvent::Kind::exit, m_finished, {}, false};
    m_run_handler(exit);
    return *m_finished;
}

void GtkPlatform::exit(int status) {
    post([this, status] { finish(*exit_status_after_request(m_run_handler, status)); });
}

void GtkPlatform::request_quit() {
    post([this] {
        if (const auto status = exit_status_after_request(m_run_handler, std::nullopt))
            finish(*status);
    });
}

} // namespace kesmo::app::gtk
