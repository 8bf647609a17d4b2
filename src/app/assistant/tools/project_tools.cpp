#include <chrono>
#include <filesystem>

#include <kesmo/app/assistant/tools/export_tools.hpp>
#include <kesmo/app/assistant/tools/project_tools.hpp>
#include <kesmo/app/assistant/tools/save_target.hpp>
#include <kesmo/app/documents/document_state.hpp>
#include <kesmo/app/documents/saving.hpp>
#include <kesmo/app/shell/labels.hpp>
#include <kesmo/mcp/protocol/semantic_check.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/records/breakpoints.hpp>
#include <kesmo/project/storage/temp_file.hpp>
#include <kesmo/text/ascii.hpp>

namespace kesmo::app {

namespace {

namespace fs = std::filesystem;

json::Value copy_of(const json::Value& document, std::string_view key) {
    const json::Value* member = document.find(key);
    return member ? *member : json::Value();
}

std::string alignment_of(const json::Value& document) {
    const json::Value* align = document.find("align");
    const auto code = align ? align->as_integer() : std::nullopt;
    if (!code)
        return "horizontal";
    switch (*code) {
    case 0:
        return "none";
    case 4:
        return "horizontal";
    case 128:
        return "vertical";
    case 132:
        return "center";
    default:
        return "";
    }
}

bool extension_matches(const std::string& path, std::string_view extension) {
    const std::string name = fs::path(path).filename().string();
    const auto dot = name.rfind('.');
    return dot != std::string::npos &&
           text::equals_ignoring_ascii_case(std::string_view(name).substr(dot + 1), extension);
}

// The state a file tool starts from, copied under the lock.
struct DocumentState {
    fs::path path; // empty without a file of its own
    std::uint32_t format = 4;
    bool modified = false;
    std::string page;
};

Result<DocumentState> document_state(App& app, const std::string& label) {
    auto sessions = lock_shared(app.states.get<SessionMap>().shared);
    auto it = sessions->find(label);
    if (it == sessions->end())
        return fail("Project closed");
    const Session& session = it->second;
    return DocumentState{session.project_path, session.format_code, has_unsaved_changes(session),
                         session.page_token.value_or("")};
}

bool older_format(const DocumentState& state) {
    return !state.path.empty() && state.format != 0 && state.format < 4;
}

bool flag(const json::Value& arguments, std::string_view key) {
    const json::Value* value = arguments.find(key);
    return value && value->is_true();
}

bool same_file(const fs::path& a, const fs::path& b) {
    std::error_code error;
    const fs::path first = fs::canonical(a, error);
    if (error)
        return false;
    const fs::path second = fs::canonical(b, error);
    return !error && first == second;
}

Result<json::Value> save_project(App& app, const std::string& label, const DocumentState& state,
                                 const json::Value& arguments) {
    std::string target;
    if (arguments.find("path")) {
        auto path = read_path_argument(arguments, "path", "kesmo");
        if (!path)
            return fail("save_project failed: " + path.error().message);
        target = *path;
    } else if (state.path.empty()) {
        return fail("save_project failed: the project has no file yet. Call save_project with "
                    "an absolute .kesmo path.");
    } else {
        target = state.path.string();
    }
    if (older_format(state) && !flag(arguments, "upgrade_format"))
        return fail("save_project failed: the project uses an older file format, and saving "
                    "converts it, so older versions of Kesmo Studio cannot open it afterwards. "
                    "Ask the user, then call save_project with upgrade_format true.");
    KESMO_TRY(check_save_target("save_project", target));
    const bool in_place = !state.path.empty() && same_file(target, state.path);
    const bool overwrite = flag(arguments, "overwrite");
    std::error_code error;
    if (!in_place && fs::exists(target, error) && !overwrite)
        return fail("save_project failed: " + target +
                    " already exists. Ask the user, then call save_project with overwrite true, "
                    "or use another path.");
    if (auto saved = save_related_document(
            app, label, in_place ? SaveKind::save : SaveKind::project, target, overwrite);
        !saved)
        return std::unexpected(save_failure("save_project", target, saved.error()));
    return json::Value(json::Object{{"path", target}});
}

Result<json::Value> save_package(App& app, const std::string& label, const DocumentState& state,
                                 const json::Value& arguments) {
    auto path = read_path_argument(arguments, "path", "kesmopack");
    if (!path)
        return fail("save_package failed: " + path.error().message);
    const std::string target = *path;
    if (older_format(state))
        return fail("This project uses an older format. Confirm the format upgrade before saving.");
    KESMO_TRY(check_save_target("save_package", target));
    std::error_code error;
    const bool exists = fs::exists(target, error);
    if (exists && !flag(arguments, "overwrite"))
        return fail("save_package failed: " + target +
                    " already exists. Ask the user, then call save_package with overwrite true, "
                    "or use another path.");
    auto written = [&]() -> Result<void> {
        if (!exists)
            return save_related_document(app, label, SaveKind::package, target, false);
        // An existing package is replaced by one rename of a finished copy.
        const fs::path folder = fs::path(target).parent_path();
        if (folder.empty())
            return fail("Missing package directory");
        const fs::path staging = KESMO_TRY(project::create_temp_directory(folder));
        const TemporaryFolder cleanup(staging);
        const fs::path copy = staging / "package.kesmopack";
        KESMO_TRY(save_related_document(app, label, SaveKind::package, copy, false));
        fs::rename(copy, target, error);
        if (error)
            return fail("failed to persist temporary file path: " + error.message());
        return {};
    }();
    if (!written)
        return std::unexpected(save_failure("save_package", target, written.error()));
    return json::Value(json::Object{{"path", target}});
}

Result<json::Value> close_project(App& app, const TargetDocument& target,
                                  const json::Value& arguments) {
    // A related document closes with the project that owns it.
    const std::string label = owner_document_label(app, target.label);
    bool modified = false;
    bool has_file = false;
    {
        auto sessions = lock_shared(app.states.get<SessionMap>().shared);
        auto it = sessions->find(label);
        if (it == sessions->end())
            return fail("Editor closed");
        if (!app.platform.has_window(label))
            return fail("Editor closed");
        if (!it->second.page_token)
            return fail("Editor is loading");
        modified = has_unsaved_changes(it->second);
        has_file = !it->second.project_path.empty();
    }
    const DocumentState state = KESMO_TRY(document_state(app, label));
    bool saved = false;
    if (modified) {
        const json::Value* save = arguments.find("save_changes");
        if (!save || !save->is_bool())
            return fail("close_project failed: the project has unsaved changes and stays open. "
                        "Ask the user, then call close_project with save_changes true to save "
                        "them or false to discard them.");
        if (save->as_bool()) {
            if (!has_file)
                return fail("close_project failed: the project has no file yet and stays open. "
                            "Call save_project with a path, then close_project, or call "
                            "close_project with save_changes false to discard it.");
            if (older_format(state))
                return fail("close_project failed: the project uses an older file format, and "
                            "saving converts it, so older versions of Kesmo Studio cannot open "
                            "it afterwards. The project stays open. Ask the user, then call "
                            "save_project with upgrade_format true before close_project.");
            KESMO_TRY(save_related_document(app, label, SaveKind::save, state.path, false));
            saved = true;
        }
    }
    {
        auto sessions = lock_shared(app.states.get<SessionMap>().shared);
        auto it = sessions->find(label);
        if (it == sessions->end())
            return fail("Editor closed");
        it->second.closing = true;
    }
    // The window goes without the quit question: the answer was given here.
    if (auto closed = app.platform.destroy(label); !closed) {
        auto sessions = lock_shared(app.states.get<SessionMap>().shared);
        if (auto it = sessions->find(label); it != sessions->end())
            it->second.closing = false;
        return fail(closed.error());
    }
    using namespace std::chrono;
    Clock& clock = app.clock();
    const auto start = clock.now();
    for (;;) {
        if (!lock_shared(app.states.get<SessionMap>().shared)->contains(label))
            break;
        if (clock.now() - start > duration_cast<Clock::Duration>(seconds(8)))
            return fail("The editor is still closing");
        clock.sleep_for(milliseconds(20));
    }
    return json::Value(json::Object{{"closed", true}, {"saved", saved}});
}

} // namespace

json::Array breakpoint_rows(const json::Value* layout_breakpoints, std::string_view axis) {
    json::Array rows;
    const json::Value* list = layout_breakpoints ? layout_breakpoints->find(axis) : nullptr;
    if (!list || !list->is_array())
        return rows;
    for (const json::Value& pair : list->as_array()) {
        if (!pair.is_array())
            continue;
        const json::Array& items = pair.as_array();
        rows.push_back(json::Object{{"breakpoint_id", items.size() > 0 ? items[0] : json::Value()},
                                    {"value", items.size() > 1 ? items[1] : json::Value()}});
    }
    return rows;
}

Result<json::Value> describe_project(const Session& session) {
    const json::Value manifest = KESMO_TRY(project::read_manifest(session.project()));
    const json::Value* found = manifest.find("document");
    const json::Value document = found ? *found : json::Value();
    const json::Value* layout = document.find("layoutBreakpoints");
    const json::Value view = project::describe_breakpoints(document);
    const json::Value* current = view.find("current");

    json::Object info;
    const fs::path& path = session.project_path;
    // A lone ".." has no stem of its own but is the name all the same.
    info.set("name", path.filename() == ".." ? std::string("..") : path.stem().string());
    info.set("path", path.empty() ? json::Value() : json::Value(path.string()));
    info.set("width", copy_of(document, "width"));
    info.set("height", copy_of(document, "height"));
    info.set("scene_count", json::Value::integer(std::int64_t(session.project().scenes.size())));
    info.set("modified", has_unsaved_changes(session) || session.opened_from_backup);
    info.set("autoplay", copy_of(document, "autoplay"));
    for (std::string_view key : {"title", "description", "keywords", "author"})
        info.set(key, copy_of(document, key));
    info.set("alignment", alignment_of(document));
    info.set("auto_fit", copy_of(document, "autofit"));
    info.set("embed_system_fonts", copy_of(document, "embedSytemFont"));
    info.set("responsive_mode", project::is_responsive_mode(layout));
    info.set("breakpoints", json::Object{{"current", current ? *current : json::Value()},
                                         {"horizontal", breakpoint_rows(layout, "h")},
                                         {"vertical", breakpoint_rows(layout, "v")}});
    info.set("editing", json::Array{});
    return json::Value(std::move(info));
}

Result<json::Value> run_document_operation(Session& session, std::string_view name,
                                           const json::Value&) {
    if (name == "get_project_info")
        return describe_project(session);
    // The layout operations come with the layout tools.
    return fail("Unknown project operation");
}

Result<std::string> read_path_argument(const json::Value& arguments, std::string_view key,
                                       std::optional<std::string_view> extension) {
    const json::Value* value = arguments.find(key);
    if (!value || !value->is_string())
        return fail("Missing output path");
    const std::string& path = value->as_string();
    if (!path.starts_with('/') || (path.size() > 1 && path.starts_with("//")))
        return fail(mcp::absolute_path_refusal(key));
    if (extension && !extension_matches(path, *extension))
        return fail(path + " does not end in ." + std::string(*extension) + ". Give a ." +
                    std::string(*extension) + " path.");
    return path;
}

Result<json::Value> run_file_tool(App& app, const TargetDocument& target, std::string_view name,
                                  const json::Value& arguments) {
    const std::string label = resolve_document_label(app, target.label);
    const DocumentState state = KESMO_TRY(document_state(app, label));
    if (name == "save_project")
        return save_project(app, label, state, arguments);
    if (name == "save_package")
        return save_package(app, label, state, arguments);
    if (name == "close_project")
        return close_project(app, target, arguments);
    if (name == "export_html")
        return export_html_tool(app, label, arguments);
    return fail("Unknown project operation");
}

} // namespace kesmo::app
