#include <map>

#include <kesmo/app/documents/pending_edits.hpp>
#include <kesmo/app/pages/snapshot.hpp>
#include <kesmo/app/pages/speech_generation.hpp>
#include <kesmo/app/speech/speech_services.hpp>
#include <kesmo/app/speech/speech_sources.hpp>
#include <kesmo/app/speech/synthesis.hpp>
#include <kesmo/app/state/document_relations.hpp>
#include <kesmo/app/state/page_routes.hpp>
#include <kesmo/app/state/session.hpp>
#include <kesmo/app/state/session_lookups.hpp>
#include <kesmo/app/state/states.hpp>
#include <kesmo/app/state/window_labels.hpp>
#include <kesmo/app/state/window_refreshes.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/resources/speech_audio.hpp>

namespace kesmo::app::speech {

namespace {

struct Row {
    args::SourceTake take;
    std::string name;
    std::string text; // the element's text now
    std::uint32_t start = 0;
    std::optional<std::int64_t> audio; // the speech audio element it has
    project::SpeechInfo info;
};

struct Audio {
    SharedMp3 mp3;
    std::uint32_t duration_ms = 0;
};

struct Generated {
    project::SpeechInfo info;
    Audio audio;
};

// What the start checks hand to the run.
struct Run {
    std::vector<Row> rows;
    project::Project copy;
    std::string manifest;
    std::int64_t timeline = 0;
    std::filesystem::path root_files;
    std::shared_ptr<CancelToken> token;
    std::map<std::string, Audio> reuse; // text to audio
};

struct BatchCall {
    std::string label;
    std::string key;
    std::string document;
    std::string page;
    std::string dialog;
    std::string request;
    std::int64_t scene = 0;
    std::uint32_t time = 0;
    project::SpeechInfo info;
    std::vector<args::SourceTake> takes;
    std::optional<std::int64_t> audio;
};

std::optional<std::int64_t> integer_member(const json::Value& row, std::string_view key) {
    const json::Value* value = row.find(key);
    return value ? value->as_integer() : std::nullopt;
}

Result<std::vector<Row>> match_rows(const json::Array& sources, const BatchCall& call,
                                    Provider provider) {
    if (sources.size() != call.takes.size())
        return fail("The speech sources changed");
    std::vector<Row> rows;
    for (const json::Value& source : sources) {
        const auto element = integer_member(source, "element");
        const auto layer = integer_member(source, "layer");
        const auto take =
            std::find_if(call.takes.begin(), call.takes.end(), [&](const args::SourceTake& t) {
                return t.element == element && t.layer == layer;
            });
        if (take == call.takes.end())
            return fail("Unknown speech source");
        const json::Value* text = source.find("text");
        if (text == nullptr || !text->is_string() || text->as_string() != take->original)
            return fail("The speech source text changed");
        Row row;
        row.take = *take;
        row.text = text->as_string();
        if (const json::Value* name = source.find("name"); name && name->is_string())
            row.name = name->as_string();
        row.start = static_cast<std::uint32_t>(integer_member(source, "start").value_or(0));
        row.audio = integer_member(source, "audio");
        row.info = call.info;
        row.info.text = take->text;
        KESMO_TRY(check_synthesis_request(provider, row.info));
        rows.push_back(std::move(row));
    }
    return rows;
}

Result<Run> start_run(App& app, const BatchCall& call, Provider provider) {
    const std::string root = root_document_label(app, call.key);
    auto sessions = lock_shared(app.states.get<SessionMap>().shared);
    Run run;
    run.root_files = KESMO_TRY(require_session(*sessions, root))->project_location();
    Session& session = *KESMO_TRY(require_session(*sessions, call.key));
    if (session.current_scene != call.scene || session.playhead_ms != call.time)
        return fail("Speech target has changed");
    std::vector<ElementPair> pairs;
    for (const args::SourceTake& take : call.takes)
        pairs.emplace_back(take.element, take.layer);
    const json::Array sources = KESMO_TRY(speech_sources_of_selection(session, pairs, call.audio));
    run.rows = KESMO_TRY(match_rows(sources, call, provider));
    keep_dialog_previews(session.speech_previews, call.dialog);
    for (const SpeechPreview& preview : session.speech_previews) {
        project::SpeechInfo wanted = call.info;
        wanted.text = preview.info.text;
        if (preview.info == wanted)
            run.reuse.try_emplace(preview.info.text, Audio{preview.mp3, preview.duration_ms});
    }
    run.manifest = KESMO_TRY(project::write_manifest_text(session.project()));
    run.copy = project::clone_project(session.project());
    run.timeline = KESMO_TRY(session_scene(session, call.scene));
    run.token = KESMO_TRY(begin_speech_request(session.speech_requests, call.request));
    return run;
}

json::Value source_link(const Row& row) {
    const json::Value id = json::Value::integer(row.take.element);
    return json::Object{{"element_id", row.take.layer == 1 ? json::Value(json::Array{id}) : id},
                        {"text", row.text}};
}

// The provider, opened by the first row that needs it and shared by the rest.
class LazyProvider {
public:
    LazyProvider(App& app, Provider provider) : m_app(app), m_provider(provider) {}
    Result<const ProviderClient*> get(CancelToken& token) {
        if (!m_client)
            m_client = token.await_blocking<ProviderClient>(
                m_app.runtime, [this] { return connect_provider(m_app, m_provider); });
        if (!*m_client)
            return std::unexpected(m_client->error());
        return &**m_client;
    }

private:
    App& m_app;
    Provider m_provider;
    std::optional<Result<ProviderClient>> m_client;
};

struct Progress {
    std::vector<Generated> generated;
    std::vector<std::int64_t> inserted;
    std::vector<ElementPair> completed;
};

void report_progress(App& app, const BatchCall& call, const Row& row, std::size_t at) {
    const json::Value step = json::Object::from_unsorted({
        {"request", call.request},
        {"name", row.name},
        {"at", json::Value::integer(static_cast<std::int64_t>(at))},
        {"total", json::Value::integer(static_cast<std::int64_t>(call.takes.size()))},
    });
    (void)app.platform.evaluate(call.label,
                                "window.kesmoSpeechProgress?.(" + json::write_compact(step) + ")");
}

// Every row in order on the run's copy; the message that ended it early.
std::optional<Error> run_rows(App& app, const BatchCall& call, Provider provider, Run& run,
                              Progress& progress) {
    LazyProvider client(app, provider);
    const Error canceled{std::string(speech_canceled)};
    for (std::size_t index = 0; index < run.rows.size(); ++index) {
        const Row& row = run.rows[index];
        if (run.token->cancelled())
            return canceled;
        report_progress(app, call, row, index + 1);
        Audio audio;
        if (const auto it = run.reuse.find(row.info.text); it != run.reuse.end()) {
            audio = it->second;
        } else {
            auto opened = client.get(*run.token);
            if (!opened)
                return opened.error();
            auto speech = synthesize(**opened, row.info, run.token->transfer_cancel());
            if (!speech)
                return run.token->cancelled() ? canceled : speech.error();
            audio = Audio{std::make_shared<const std::string>(std::move(speech->mp3)),
                          speech->duration_ms};
            run.reuse.emplace(row.info.text, audio);
            // Kept for the dialog even when the run stops here.
            progress.generated.push_back(Generated{row.info, audio});
            if (run.token->cancelled())
                return canceled;
        }
        project::SpeechAudioRequest edit;
        edit.scene_id = call.scene;
        edit.start_ms = row.start;
        edit.regenerate = row.audio;
        edit.info = row.info;
        edit.mp3 = *audio.mp3;
        edit.duration_ms = audio.duration_ms;
        if (row.take.adopt)
            edit.speech_source = source_link(row);
        edit.timeline_id = run.timeline;
        if (!row.audio)
            edit.resource_name = row.take.name;
        edit.project_path = run.root_files;
        auto applied = project::apply_speech_audio(run.copy, edit);
        if (!applied)
            return applied.error();
        run.copy = std::move(applied->project);
        if (!row.audio)
            progress.inserted.insert(progress.inserted.end(), applied->element_ids.begin(),
                                     applied->element_ids.end());
        progress.completed.emplace_back(row.take.element, row.take.layer);
    }
    return std::nullopt;
}

Result<json::Value> finish_run(App& app, const BatchCall& call, Run& run, Progress& progress,
                               const std::optional<Error>& stopped) {
    json::Value answer;
    {
        auto sessions = lock_shared(app.states.get<SessionMap>().shared);
        Session& session = *KESMO_TRY(require_session(*sessions, call.key));
        KESMO_TRY(check_page_route(session, call.label, call.document, call.page));
        // The audio of this run stays with its dialog even when nothing lands.
        keep_dialog_previews(session.speech_previews, call.dialog);
        for (const Generated& entry : progress.generated)
            session.speech_previews.push_back(
                SpeechPreview{call.dialog, entry.info, entry.audio.mp3, entry.audio.duration_ms});
        if (session.current_scene != call.scene || session.playhead_ms != call.time ||
            KESMO_TRY(session_scene(session, call.scene)) != run.timeline ||
            KESMO_TRY(project::write_manifest_text(session.project())) != run.manifest)
            return fail(std::string(project_changed_during_speech));
        if (!progress.completed.empty()) {
            const bool inserted = !progress.inserted.empty();
            SessionEdit step{replacement_outcome(session.project(), std::move(run.copy)),
                             call.scene, progress.inserted};
            (void)KESMO_TRY(commit_session_edit(session, std::move(step),
                                                inserted ? "Insert Speech" : "Regenerate Speech",
                                                !inserted, 0));
        }
        json::Array completed;
        for (const auto& [element, layer] : progress.completed)
            completed.push_back(
                json::Array{json::Value::integer(element), json::Value::integer(layer)});
        const EditorSnapshot snapshot =
            KESMO_TRY(build_editor_snapshot(session, call.label, app.platform));
        answer = json::Object{{"editor", snapshot_value(snapshot)},
                              {"completed", std::move(completed)},
                              {"error", stopped ? json::Value(stopped->message) : json::Value()}};
    }
    refresh_document_windows(app, call.label);
    return answer;
}

} // namespace

Result<json::Value> speech_batch(CommandCall& command) {
    App& app = command.app;
    BatchCall call;
    call.label = command.label;
    call.key = session_label(command.label);
    call.document = *command.get<std::string>("document");
    call.page = *command.get<std::string>("page");
    call.dialog = *command.get<std::string>("dialogId");
    call.request = *command.get<std::string>("requestId");
    call.scene = *command.get<std::int64_t>("scene");
    call.time = static_cast<std::uint32_t>(*command.get<std::uint64_t>("time"));
    call.info = *command.get<project::SpeechInfo>("info");
    const std::vector<std::any> takes = *command.get<std::vector<std::any>>("takes");
    for (const std::any& take : takes)
        call.takes.push_back(std::any_cast<args::SourceTake>(take));
    call.audio = command.get<std::int64_t>("audio");

    KESMO_TRY(check_editable_session(app, call.label, call.document, call.page));
    KESMO_TRY(finish_document_pending_edits(app, call.label, call.document, call.page));
    const auto provider = provider_from_id(call.info.provider);
    if (!provider)
        return fail("Invalid speech provider");
    if (call.takes.empty())
        return fail("No speech sources");
    Run run = KESMO_TRY(start_run(app, call, *provider));
    Progress progress;
    const std::optional<Error> stopped = run_rows(app, call, *provider, run, progress);
    return finish_run(app, call, run, progress, stopped);
}

} // namespace kesmo::app::speech
