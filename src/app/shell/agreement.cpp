#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <kesmo/app/shell/agreement.hpp>
#include <kesmo/app/state/settings_store.hpp>
#include <kesmo/project/storage/digest.hpp>

namespace kesmo::app {

namespace fs = std::filesystem;

namespace {

void report(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
}

std::string read_whole(const fs::path& path, std::error_code& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = std::error_code(errno ? errno : ENOENT, std::generic_category());
        return {};
    }
    std::ostringstream text;
    text << in.rdbuf();
    return std::move(text).str();
}

Result<void> store_accepted_digest(App& app, const fs::path& settings_path,
                                   const std::string& digest) {
    const settings::SettingsEntry entry{"AcceptedLicenseDigest", std::vector<std::string>{digest}};
    return settings::update_settings_ini(settings_path, "Kesmo", {&entry, 1}, app.clock());
}

} // namespace

std::string agreement_digest(std::string_view text) {
    std::string normalized;
    normalized.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            normalized += text[i];
    return project::sha256_hex(normalized);
}

Result<std::optional<NextStep>> check_first_launch_agreement(App& app, NextStep next,
                                                             bool accept_unasked) {
    const auto ini = settings::settings_ini_path();
    if (!ini || !app.paths.resources)
        return std::optional<NextStep>(std::move(next));
    const fs::path file = *app.paths.resources / "license.en.txt";
    std::error_code error;
    const std::string text = read_whole(file, error);
    if (error) {
        report("License agreement not found: " + file.string() + ": " + error.message());
        return std::optional<NextStep>(std::move(next));
    }
    const std::string digest = agreement_digest(text);
    if (auto profile = settings::load_settings_ini(ini)) {
        const auto accepted = settings::settings_value(*profile, "Kesmo/AcceptedLicenseDigest");
        if (accepted && accepted->size() == 1 && accepted->front() == digest)
            return std::optional<NextStep>(std::move(next));
    }
    // --accept-agreement: accepted as the window's Accept would, without
    // showing it.
    if (accept_unasked) {
        KESMO_TRY(store_accepted_digest(app, *ini, digest));
        return std::optional<NextStep>(std::move(next));
    }
    auto& gate = app.states.add<Gate>("Gate");
    {
        auto guard = lock_shared(gate.shared);
        if (!*guard)
            *guard = PendingAgreement{std::move(next), digest, *ini};
    }
    WindowSpec spec;
    spec.label = "license-agreement";
    spec.page = "/license-agreement/index.html";
    spec.title = std::string(product_name);
    spec.inner_width = 640;
    spec.inner_height = 520;
    spec.min_width = 400;
    spec.min_height = 300;
    spec.focused = true;
    spec.initialization_script = "window.kesmoLicenseText = " + json::quote(text) + ";";
    KESMO_TRY(app.platform.build_window(spec));
    app.platform.set_window_events("license-agreement",
                                   [&app](const std::string& label, const WindowEvent& event) {
                                       agreement_window_events(app, label, event);
                                   });
    return std::optional<NextStep>();
}

Result<json::Value> answer_license_agreement(App& app, bool accept) {
    Gate* gate = app.states.find<Gate>();
    if (gate == nullptr)
        return json::Value(nullptr);
    std::string digest;
    fs::path settings_path;
    {
        auto guard = lock_shared(gate->shared);
        if (!*guard)
            return json::Value(nullptr);
        digest = (*guard)->digest;
        settings_path = (*guard)->settings_path;
    }
    if (!accept) {
        exit_application(app, 0);
        return json::Value(nullptr);
    }
    KESMO_TRY(store_accepted_digest(app, settings_path, digest));
    std::optional<PendingAgreement> pending;
    {
        auto guard = lock_shared(gate->shared);
        pending.swap(*guard);
    }
    if (pending)
        app.platform.post([&app, next = std::move(pending->next)] {
            (void)app.platform.destroy("license-agreement");
            if (auto started = next(app); !started) {
                report("Kesmo Studio: " + started.error().message);
                exit_application(app, 101);
            }
        });
    return json::Value(nullptr);
}

void agreement_window_events(App& app, const std::string&, const WindowEvent& event) {
    if (event.kind != WindowEventKind::close_requested && event.kind != WindowEventKind::destroyed)
        return;
    Gate* gate = app.states.find<Gate>();
    if (gate != nullptr && lock_shared(gate->shared)->has_value())
        exit_application(app, 0);
}

} // namespace kesmo::app
