#include <algorithm>

#include <kesmo/app/documents/related_snapshot.hpp>
#include <kesmo/app/documents/snapshot_commit.hpp>
#include <kesmo/app/pages/arguments.hpp>
#include <kesmo/app/pages/web_font_actions.hpp>
#include <kesmo/app/stage/stage_sources.hpp>
#include <kesmo/app/state/document_relations.hpp>
#include <kesmo/app/state/page_routes.hpp>
#include <kesmo/app/state/session.hpp>
#include <kesmo/app/state/session_lookups.hpp>
#include <kesmo/app/state/states.hpp>
#include <kesmo/app/state/window_labels.hpp>
#include <kesmo/app/web_fonts/font_service.hpp>
#include <kesmo/app/web_fonts/font_styles.hpp>
#include <kesmo/project/document/uuid.hpp>
#include <kesmo/project/model/resources/file_facts.hpp>
#include <kesmo/project/model/resources/resource_file_location.hpp>
#include <kesmo/project/model/resources/resource_files.hpp>
#include <kesmo/project/properties/element_update.hpp>
#include <kesmo/project/resources/web_fonts.hpp>
#include <kesmo/project/storage/base64.hpp>

namespace kesmo::app {

namespace {

FontChanges& font_changes(App& app) {
    return app.states.add<FontChanges>("font changes");
}

std::string text_arg(const json::Value& args, std::string_view key) {
    const json::Value* value = args.is_object() ? args.find(key) : nullptr;
    return value && value->is_string() ? value->as_string() : std::string();
}

Result<std::vector<std::string>> text_list_arg(const json::Value& args, std::string_view key) {
    const json::Value* value = args.is_object() ? args.find(key) : nullptr;
    const std::string text = value ? json::write_compact(*value) : std::string("null");
    json::Cursor cursor(text);
    const std::any list = KESMO_TRY(args::read_list<args::read_text>(cursor));
    std::vector<std::string> texts;
    for (const std::any& element : std::any_cast<const std::vector<std::any>&>(list))
        texts.push_back(std::any_cast<std::string>(element));
    return texts;
}

const json::Value* find_font_row(const json::Array& rows, std::string_view family) {
    for (const json::Value& row : rows)
        if (const json::Value* name = row.find("family");
            name && name->is_string() && name->as_string() == family)
            return &row;
    return nullptr;
}

std::vector<std::string> font_row_families(const json::Array& rows) {
    std::vector<std::string> families;
    for (const json::Value& row : rows)
        if (const json::Value* name = row.find("family"); name && name->is_string())
            families.push_back(name->as_string());
    return families;
}

void report_font_progress(App& app, const std::string& window, const std::string& token,
                          std::uint64_t done, std::uint64_t total) {
    (void)app.platform.evaluate(window, font_progress_script(token, done, total));
}

// The stored file of a family the document has, when the preview asks for its stored style.
std::optional<std::string> stored_font_file(const RelatedSnapshot& snapshot,
                                            const json::Value& row) {
    const json::Value* id = row.find("resource_id");
    const json::Value* file = row.find("file_name");
    if (!id || !id->as_integer() || !file || !file->is_string())
        return std::nullopt;
    const auto location = project::resource_file_path(snapshot.project, snapshot.project_path,
                                                      *id->as_integer(), file->as_string());
    if (!location)
        return std::nullopt;
    std::optional<std::string> bytes;
    if (location->unsaved)
        if (const auto it = snapshot.project.renamed_files.find(location->file_name);
            it != snapshot.project.renamed_files.end())
            if (auto read = it->second.read())
                bytes = std::move(*read);
    auto data =
        project::read_resource_file(location->file_name, location->project_path, std::move(bytes));
    return data ? std::optional(std::move(*data)) : std::nullopt;
}

Result<json::Value> preview_font(const RelatedSnapshot& snapshot, const json::Array& rows,
                                 const json::Value& args) {
    const json::Value* family = args.find("family");
    if (!family || !family->is_string())
        return fail("Missing font family");
    const json::Value* variant = args.find("variant");
    if (!variant || !variant->is_string())
        return fail("Missing font style");
    if (const json::Value* row = find_font_row(rows, family->as_string())) {
        const std::string stored = KESMO_TRY(default_font_variant(*row));
        if (stored == variant->as_string())
            if (const auto bytes = stored_font_file(snapshot, *row))
                return json::Value(project::base64_encode(*bytes));
    }
    const json::Array catalogue = KESMO_TRY(shared_font_catalogue().rows());
    const json::Value* entry = find_font_row(catalogue, family->as_string());
    if (entry == nullptr)
        return fail("Unknown font family");
    const FamilyDownload download = KESMO_TRY(download_font_family(*entry, variant->as_string()));
    return json::Value(project::base64_encode(download.bytes));
}

Result<json::Value> begin_change(App& app, const std::string& label) {
    const std::string token = project::new_uuid_text();
    auto changes = lock_shared(font_changes(app).shared);
    if (const auto it = changes->find(label); it != changes->end())
        it->second.stop->store(true);
    (*changes)[label] = FontChangeSession{token};
    return json::Value(token);
}

Result<json::Value> cancel_change(App& app, const std::string& label, const std::string& token) {
    auto changes = lock_shared(font_changes(app).shared);
    const auto it = changes->find(label);
    if (it == changes->end() || it->second.token != token)
        return json::Value(false);
    it->second.stop->store(true);
    changes->erase(it);
    return json::Value(true);
}

// The selected text gets the family, when the editor still shows what the page saw.
Result<std::optional<project::Project>> apply_family_to_selection(App& app,
                                                                  const std::string& owner,
                                                                  const json::Value& args,
                                                                  project::Project changed) {
    const json::Value* family = args.find("family");
    const auto selected = KESMO_TRY(text_list_arg(args, "selected"));
    if (!family || !family->is_string() ||
        std::find(selected.begin(), selected.end(), family->as_string()) == selected.end())
        return fail("Select an added font");
    auto sessions = lock_shared(app.states.get<SessionMap>().shared);
    const Session& session = *KESMO_TRY(require_session(*sessions, owner));
    if (!session.current_scene)
        return fail("No active scene");
    const json::Value* target = args.find("target");
    const json::Value* scene = target && target->is_object() ? target->find("scene") : nullptr;
    const json::Value* time = target && target->is_object() ? target->find("time") : nullptr;
    const json::Value* elements =
        target && target->is_object() ? target->find("elements") : nullptr;
    json::Array shown;
    for (const auto& [id, layer] : session.selection)
        shown.push_back(json::Array{json::Value::integer(id), json::Value::integer(layer)});
    const bool same = scene && scene->is_number() &&
                      scene->as_integer() == *session.current_scene && time && time->is_number() &&
                      time->as_double() == static_cast<double>(session.playhead_ms) && elements &&
                      *elements == json::Value(shown);
    if (!same)
        return fail("The text selection or playhead changed");
    const std::int64_t timeline = KESMO_TRY(session_scene(session, *session.current_scene));
    for (const auto& [id, layer] : session.selection) {
        project::ElementUpdate update;
        update.scene_id = *session.current_scene;
        update.across = layer == 1;
        update.element_id = id;
        update.timeline_id = timeline;
        update.time_ms = session.playhead_ms;
        update.changes =
            json::Object{{"text_format", json::Object{{"font_family", family->as_string()}}}};
        auto outcome = KESMO_TRY(project::update_element_properties(changed, update));
        if (outcome.changed)
            changed = std::move(*outcome.changed);
    }
    return std::optional(std::move(changed));
}

Result<json::Value> change_fonts(App& app, const std::string& label, const std::string& key,
                                 const std::string& owner, const RelatedSnapshot& snapshot,
                                 const json::Array& rows, const std::string& token,
                                 const json::Value& args) {
    const auto previous = KESMO_TRY(text_list_arg(args, "previous"));
    const auto selected = KESMO_TRY(text_list_arg(args, "selected"));
    std::shared_ptr<std::atomic<bool>> stop;
    {
        auto changes = lock_shared(font_changes(app).shared);
        const auto it = changes->find(label);
        if (it == changes->end() || it->second.token != token || !it->second.waiting)
            return fail("Canceled");
        it->second.waiting = false;
        stop = it->second.stop;
    }
    const http::Cancel cancelled = [stop] { return stop->load(); };
    std::vector<std::string> wanted;
    for (const std::string& family : selected)
        if (!find_font_row(rows, family))
            wanted.push_back(family);

    std::map<std::string, project::FontDownload> downloads;
    const auto download_all = [&]() -> Result<void> {
        report_font_progress(app, label, token, 0, wanted.size());
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            if (stop->load())
                return fail("Canceled");
            const json::Array catalogue = KESMO_TRY(shared_font_catalogue().rows(cancelled));
            const json::Value* row = find_font_row(catalogue, wanted[i]);
            if (row == nullptr)
                return fail("Unknown font family");
            FamilyDownload download =
                KESMO_TRY(download_font_family(*row, std::nullopt, cancelled));
            downloads[wanted[i]] = project::FontDownload{
                download.file_name, project::FileBytes(std::move(download.bytes)),
                std::move(download.row)};
            report_font_progress(app, label, token, i + 1, wanted.size());
        }
        return {};
    };
    const Result<void> downloaded = download_all();
    {
        auto changes = lock_shared(font_changes(app).shared);
        if (const auto it = changes->find(label); it != changes->end() && it->second.token == token)
            changes->erase(it);
    }
    if (stop->load())
        return fail("Canceled");
    KESMO_TRY(downloaded);

    auto outcome = KESMO_TRY(project::apply_font_selection(snapshot.project, snapshot.project_path,
                                                           previous, selected, downloads));
    if (!outcome.changed)
        return json::Value(json::Object{{"applied", false}});
    bool applied = false;
    project::Project changed = std::move(*outcome.changed);
    // A related document's window (a symbol being edited) changes only the resources.
    if (args.find("target") && key == owner) {
        changed = *KESMO_TRY(apply_family_to_selection(app, owner, args, std::move(changed)));
        applied = true;
    }
    auto replaced = replacement_outcome(snapshot.project, std::move(changed));
    project::EditOutcome<json::Value> commit{std::move(replaced.changed), json::Value(),
                                             std::move(replaced.base), std::move(replaced.splices)};
    KESMO_TRY(apply_related_resource_import(
        app, owner, snapshot, commit, applied ? "Change Font Family" : "Change Font Resources"));
    KESMO_TRY(refresh_owner_windows(app, owner));
    return json::Value(json::Object{{"applied", applied}});
}

} // namespace

std::string font_progress_script(std::string_view token, std::uint64_t done, std::uint64_t total) {
    return "window.kesmoGoogleFonts?.progress(" + json::write_compact(json::Value(token)) + "," +
           std::to_string(done) + "," + std::to_string(total) + ")";
}

Result<json::Value> run_google_font_action(App& app, const std::string& label,
                                           const std::string& document, const std::string& page,
                                           const std::string& action, const json::Value& given) {
    const json::Value args = given.is_object() ? given : json::Value(json::Object{});
    const std::string key = session_label(label);
    const std::string owner = owner_document_label(app, key);
    {
        auto sessions = lock_shared(app.states.get<SessionMap>().shared);
        Session& session = *KESMO_TRY(require_session(*sessions, key));
        KESMO_TRY(check_page_route(session, label, document, page));
    }
    if (action == "begin_google_font_change")
        return begin_change(app, label);
    const std::string token = text_arg(args, "token");
    if (action == "cancel_google_font_change")
        return cancel_change(app, label, token);

    const RelatedSnapshot snapshot = KESMO_TRY(related_documents_of_label(app, owner));
    const json::Array rows = KESMO_TRY(project::list_web_font_resources(snapshot.project));
    if (action == "list_google_fonts")
        return json::Value(KESMO_TRY(shared_font_catalogue().rows()));
    if (action == "project_google_fonts")
        return json::Value(rows);
    if (action == "project_font_families") {
        json::Array google, system;
        for (const std::string& family : font_row_families(rows))
            google.push_back(family);
        for (const std::string& family : list_system_font_families())
            system.push_back(family);
        return json::Value(
            json::Object{{"google", std::move(google)}, {"system", std::move(system)}});
    }
    if (action == "preview_google_font")
        return preview_font(snapshot, rows, args);
    if (action == "change_google_fonts")
        return change_fonts(app, label, key, owner, snapshot, rows, token, args);
    return fail("Unknown resource command");
}

} // namespace kesmo::app
