#pragma once

// The GTK platform's road onto the main thread, shared by its files: a call
// made elsewhere posts itself to the main queue and waits for its answer.

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include <kesmo/app/platform/main_thread_waits.hpp>

#include "gtk_platform.hpp"
#include "window_record.hpp"

namespace kesmo::app::gtk {

inline Error no_window(const std::string& label) {
    return Error("No window labelled " + label, ErrorKind::not_found);
}

template <class T>
Result<T> GtkPlatform::on_main(std::function<Result<T>()> task) const {
    if (on_main_thread())
        return task();
#ifndef NDEBUG
    // A main-thread command may be waiting for the session map now.
    if (held_values_forbidding_main_waits() > 0) {
        std::fprintf(stderr,
                     "Kesmo Studio: a thread waits for the main thread holding the session map\n");
        std::abort();
    }
#endif
    auto promise = std::make_shared<std::promise<Result<T>>>();
    auto future = promise->get_future();
    if (!m_queue.post([promise, task = std::move(task)] { promise->set_value(task()); }))
        return fail("The application is ending");
    try {
        return future.get();
    } catch (const std::future_error&) { // dropped: the loop has ended
        return fail("The application is ending");
    }
}

template <class T>
Result<T> GtkPlatform::with_window(const std::string& label,
                                   std::function<Result<T>(WindowRecord&)> body) const {
    return on_main<T>([&]() -> Result<T> {
        WindowRecord* window = find(label);
        if (window == nullptr)
            return fail(no_window(label));
        return body(*window);
    });
}

} // namespace kesmo::app::gtk
