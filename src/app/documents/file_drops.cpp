#include <chrono>
#include <cmath>
#include <filesystem>

#include <kesmo/app/documents/file_drops.hpp>
#include <kesmo/app/state/states.hpp>
#include <kesmo/project/document/uuid.hpp>
#include <kesmo/text/utf8.hpp>

namespace kesmo::app {

namespace {

constexpr Clock::Duration drop_lifetime = std::chrono::seconds(30);

// 12 for 12.0, 12.5 for 12.5: the page reads a number either way.
std::string shortest_decimal(double value) {
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
        return std::to_string(static_cast<std::int64_t>(value));
    return json::number_text(value);
}

} // namespace

void drop_files_on_workspace(App& app, const std::string& window,
                             const std::vector<std::string>& paths, double x, double y) {
    if (!app.platform.has_window(window))
        return;
    const std::string token = project::new_uuid_text();
    const Clock::Duration now = app.clock().now();
    {
        auto drops = lock_shared(app.states.get<DroppedFiles>().shared);
        std::erase_if(*drops, [&](const auto& entry) {
            return now - entry.second.dropped_at >= drop_lifetime;
        });
        (*drops)[window] = ParkedDrop{token, paths, now};
    }
    json::Array names;
    for (const std::string& path : paths) {
        const std::string last = std::filesystem::path(path).filename().string();
        if (last.empty())
            continue;
        std::string name;
        text::append_lossy_utf8(name, last);
        names.push_back(std::move(name));
    }
    (void)app.platform.evaluate(window, "window.kesmoDropFiles?.('" + token + "'," +
                                            shortest_decimal(x) + "," + shortest_decimal(y) + "," +
                                            json::write_compact(names) + ")");
}

Result<std::vector<std::string>> take_dropped_files(App& app, const std::string& window,
                                                    const std::string& token) {
    ParkedDrop drop;
    {
        auto drops = lock_shared(app.states.get<DroppedFiles>().shared);
        const auto it = drops->find(window);
        if (it == drops->end())
            return fail("No files were dropped");
        drop = std::move(it->second);
        drops->erase(it);
    }
    if (drop.token != token || app.clock().now() - drop.dropped_at > drop_lifetime)
        return fail("The file drop expired");
    return std::move(drop.paths);
}

} // namespace kesmo::app
