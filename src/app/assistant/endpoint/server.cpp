/*
 * Ties the application to its MCP endpoint: reads the settings, then either starts the endpoint or
 * clears discovery records whose server is gone. mcp_endpoint_step drives this; it passes the
 * loaded settings to start_mcp_server and puts the resulting registration in the Mcp state slot,
 * where running_mcp_endpoint finds it. A failure ends the step with a line on stderr and is not
 * passed to the caller.
 */
#include <cstdio>
#include <thread>
#include <vector>

#include <kesmo/app/assistant/endpoint/server.hpp>
#include <kesmo/app/assistant/executor.hpp>
#include <kesmo/app/state/settings_store.hpp>
#include <kesmo/userdirs/userdirs.hpp>

namespace kesmo::app {

namespace {

namespace fs = std::filesystem;

void report(const std::string& message) {
    std::fprintf(stderr, "MCP: %s\n", message.c_str());
}

} // namespace

mcp::DispatchTarget mcp_dispatch_target(App& app) {
    // Built on the first call and shared by later targets; the executor is made anew each time.
    static const auto catalogue =
        std::make_shared<const mcp::ToolCatalogue>(mcp::load_tool_catalogue(mcp::tool_groups()));
    return {std::make_shared<McpExecutor>(app), catalogue};
}

Result<std::shared_ptr<mcp::EndpointRegistration>> start_mcp_server(App& app,
                                                                    const McpSettings& settings) {
    const fs::path data_folder = KESMO_TRY(userdirs::app_data_folder());
    const auto ini = settings::settings_ini_path();
    mcp::EndpointStart start;
    // With an ini the port is read again under the settings lock, and start_port stores a default
    // if none is usable; settings.port counts only without an ini.
    start.port = ini ? KESMO_TRY(start_port(app.clock(), *ini)) : settings.port;
    start.token = settings.token;
    start.target = mcp_dispatch_target(app);
    start.data_folder = data_folder;
    if (ini)
        start.shared_record = KESMO_TRY(userdirs::support_folder()) / mcp::discovery_file_name;
    auto registration = KESMO_TRY(mcp::start_endpoint(std::move(start)));
    return std::shared_ptr<mcp::EndpointRegistration>(std::move(registration));
}

std::shared_ptr<mcp::EndpointRegistration> running_mcp_endpoint(App& app) {
    std::shared_ptr<mcp::EndpointRegistration> running;
    (void)app.states.get<Mcp>().registration.with([&](std::shared_ptr<void>& slot) {
        // The cast relies on the slot holding an EndpointRegistration. The copy keeps it alive
        // after the slot is released.
        running = std::static_pointer_cast<mcp::EndpointRegistration>(slot);
    });
    return running;
}

void mcp_endpoint_step(App& app) {
    auto config_folder = userdirs::app_data_folder();
    if (!config_folder)
        return report(config_folder.error().message);
    const auto ini = settings::settings_ini_path();
    auto settings = load_mcp_settings(app.clock(), ini, *config_folder);
    if (!settings)
        return report(settings.error().message);
    if (settings->enabled) {
        auto started = start_mcp_server(app, *settings);
        if (!started)
            return report(started.error().message);
        // Outlives the callback, so the replaced endpoint is destroyed after the slot is released;
        // its destructor may join a thread.
        std::shared_ptr<void> previous;
        const bool stored = app.states.get<Mcp>().registration.with(
            [&](std::shared_ptr<void>& slot) { previous = std::exchange(slot, *started); });
        if (!stored) {
            started->reset();
            return report(Poisonable<int>::poisoned_message);
        }
        return;
    }
    std::vector<fs::path> records{*config_folder / mcp::discovery_file_name};
    if (ini) {
        auto support = userdirs::support_folder();
        if (!support)
            return report(support.error().message);
        records.push_back(*support / mcp::discovery_file_name);
    }
    // A probe can wait three seconds, so this runs on its own thread, which owns the paths.
    std::thread([records = std::move(records)] { mcp::clean_discovery_files(records); }).detach();
}

} // namespace kesmo::app
