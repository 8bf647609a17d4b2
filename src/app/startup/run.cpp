#include <cstdio>

#include <kesmo/app/platform/headless.hpp>
#include <kesmo/app/run.hpp>
#include <kesmo/app/shell/app.hpp>
#include <kesmo/app/shell/headless_pages.hpp>
#include <kesmo/app/shell/startup.hpp>
#include <kesmo/mcp/protocol/snapshot.hpp>

namespace kesmo::app {

namespace {

void report(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
}

int refuse(const StartupRefusal& refusal) {
    report(refusal.exit_status == 101 ? "Kesmo Studio: " + refusal.message : refusal.message);
    return refusal.exit_status;
}

} // namespace

int run(const CommandLine& command_line) {
    if (const auto* refusal = std::get_if<StartupRefusal>(&command_line))
        return refuse(*refusal);
    if (const auto* information = std::get_if<InformationRequest>(&command_line)) {
        const std::string text =
            information->what == Information::version
                ? std::string(product_name) + " " + std::string(application_version) + "\n"
                : usage_text();
        std::fputs(text.c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (const auto* snapshot = std::get_if<SnapshotRequest>(&command_line)) {
        if (auto written = mcp::write_mcp_snapshot(snapshot->path); !written)
            return refuse(StartupRefusal{"write MCP snapshot: " + written.error().message, 101});
        return 0;
    }
    // Until a windowing platform is built in, Kesmo runs headless.
    HeadlessPlatform platform;
    const auto& context = std::get<StartupContext>(command_line);
    install_headless_pages(platform, context.accept_agreement);
    watch_exit_signals(platform);
    return run_application(platform, context);
}

} // namespace kesmo::app
