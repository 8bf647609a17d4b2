#include <kesmo/app/assistant/endpoint/server.hpp>
#include <kesmo/app/platform/headless.hpp>
#include <kesmo/app/startup/running_line.hpp>
#include <kesmo/app/state/settings_store.hpp>
#include <kesmo/userdirs/userdirs.hpp>

namespace kesmo::app {

std::string running_line(App& app) {
    std::string line = std::string(product_name) + ": running";
    line += dynamic_cast<HeadlessPlatform*>(&app.platform) != nullptr ? " headless (no display)"
                                                                      : " with windows";
    const auto ini = settings::settings_ini_path();
    line += "; settings " + (ini ? ini->string() : std::string("not kept (no data folder)"));
    if (auto data = userdirs::app_data_folder())
        line += "; data " + data->string();
    if (const auto endpoint = running_mcp_endpoint(app)) {
        line += "; assistant endpoint http://127.0.0.1:" + std::to_string(endpoint->port()) +
                "/mcp, discovery record ";
        // kesmo-mcp reads the shared record beside the settings file.
        auto support = userdirs::support_folder();
        line += ini && support ? (*support / mcp::discovery_file_name).string()
                               : endpoint->runtime_record().string();
    } else {
        line += "; assistant endpoint off (MCPServer/Enabled in the settings)";
    }
    return line + "; Ctrl-C or SIGTERM quits";
}

} // namespace kesmo::app
