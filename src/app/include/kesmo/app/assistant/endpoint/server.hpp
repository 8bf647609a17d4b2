#pragma once

// The application's side of the assistant endpoint: starting it from the
// loaded settings, the start-up step that starts it or cleans stale
// discovery records, and the slot in Mcp that keeps it running.

#include <memory>

#include <kesmo/app/assistant/endpoint/settings.hpp>
#include <kesmo/app/state/app.hpp>
#include <kesmo/mcp/endpoint/discovery.hpp>

namespace kesmo::app {

// The dispatch target the endpoint serves for this application.
[[nodiscard]] mcp::DispatchTarget mcp_dispatch_target(App& app);

// Starts the endpoint: the port from the INI file (repaired there when
// unreadable), the token of the settings, the records in the application
// data folder and, with an INI file, in the support folder.
[[nodiscard]] Result<std::shared_ptr<mcp::EndpointRegistration>>
start_mcp_server(App& app, const McpSettings& settings);

// The running endpoint in Mcp, or null.
[[nodiscard]] std::shared_ptr<mcp::EndpointRegistration> running_mcp_endpoint(App& app);

// Start-up: the endpoint when enabled, else the cleaner on its own thread;
// failures are printed as "MCP: <message>" and start-up goes on.
void mcp_endpoint_step(App& app);

} // namespace kesmo::app
