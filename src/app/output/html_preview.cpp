#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <kesmo/app/jobs/html_export_run.hpp>
#include <kesmo/app/output/html_preview.hpp>
#include <kesmo/app/state/states.hpp>
#include <kesmo/export/names/url_names.hpp>

namespace kesmo::app {

namespace fs = std::filesystem;
namespace hx = html_export;

PreviewState::~PreviewState() {
    server.reset();
    if (!root.empty()) {
        std::error_code error;
        fs::remove_all(root, error);
    }
}

std::shared_ptr<PreviewState> preview_state_of(App& app, const std::string& key) {
    auto previews = lock_shared(app.states.get<HtmlPreviews>().shared);
    std::shared_ptr<PreviewState>& state = (*previews)[key];
    if (!state)
        state = std::make_shared<PreviewState>();
    return state;
}

void forget_previews(App& app, const std::string& key) {
    std::shared_ptr<PreviewState> released;
    {
        auto previews = lock_shared(app.states.get<HtmlPreviews>().shared);
        if (auto it = previews->find(key); it != previews->end()) {
            released = std::move(it->second);
            previews->erase(it);
        }
    }
    // The folders are removed outside the lock.
}

namespace {

// A new private folder ".tmpXXXXXX" inside `parent`.
Result<fs::path> make_temporary_folder(const fs::path& parent) {
    std::string pattern = (parent / ".tmpXXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        return fail(parent.string() + ": " + std::strerror(errno), ErrorKind::io);
    return fs::path(pattern);
}

void remove_folder(const fs::path& folder) {
    std::error_code error;
    fs::remove_all(folder, error);
}

} // namespace

Result<void> publish_preview(App& app, const PreviewRequest& request) {
    PreviewState& state = *request.state;
    std::lock_guard hold(state.mutex);
    if (!state.server) {
        std::error_code error;
        const fs::path temporary = fs::temp_directory_path(error);
        if (error)
            return fail(error.message(), ErrorKind::io);
        const fs::path root = KESMO_TRY(make_temporary_folder(temporary));
        auto server = start_output_server(root);
        if (!server) {
            remove_folder(root);
            return fail(server.error());
        }
        state.server = std::move(*server);
        state.root = fs::canonical(root, error);
        if (error)
            state.root = root;
    }
    const fs::path folder = KESMO_TRY(make_temporary_folder(state.root));
    HtmlExportRun run;
    run.project = request.project.get();
    run.reading = ProjectReading::direct;
    run.into = HtmlExportInto::new_folder;
    run.project_path = request.project_path;
    run.project_name = request.project_name;
    run.runtime_folder = request.runtime_folder;
    run.output = folder / "preview";
    if (request.related_id)
        run.kind = hx::publish_kind::SymbolPreview{*request.related_id, request.scene_only,
                                                   static_cast<std::uint64_t>(request.scene_id)};
    else
        run.kind = hx::publish_kind::Preview{
            request.scene_only ? std::optional(static_cast<std::uint64_t>(request.scene_id))
                               : std::nullopt};
    run.settings = hx::HtmlSettings{};
    run.sound_start_label = request.preview_label.value_or(std::string(default_sound_start_label));
    auto published = run_html_export(run);
    if (!published) {
        remove_folder(folder);
        return fail(published.error());
    }
    const fs::path relative = published->entry.lexically_relative(state.root);
    if (relative.empty() || *relative.begin() == "..") {
        remove_folder(folder);
        return fail(published->entry.string() + " is not inside " + state.root.string());
    }
    std::string address;
    for (const fs::path& part : relative) {
        if (!address.empty())
            address += '/';
        address += hx::percent_encode(part.string());
    }
    if (state.latest)
        remove_folder(*state.latest);
    state.latest = folder;
    return app.platform.open_in_browser(state.server->url + address);
}

} // namespace kesmo::app
