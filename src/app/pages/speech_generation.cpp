#include <kesmo/app/documents/pending_edits.hpp>
#include <kesmo/app/documents/related_snapshot.hpp>
#include <kesmo/app/documents/snapshot_commit.hpp>
#include <kesmo/app/pages/snapshot.hpp>
#include <kesmo/app/pages/speech_generation.hpp>
#include <kesmo/app/speech/mp3_duration.hpp>
#include <kesmo/app/speech/speech_services.hpp>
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
#include <kesmo/project/resources/speech_resources.hpp>
#include <kesmo/project/storage/base64.hpp>
#include <kesmo/project/storage/containers.hpp>

namespace kesmo::app::speech {

namespace {

constexpr std::uint64_t sample_limit = 16ull << 20;
constexpr std::string_view sample_failure =
    "The sample could not be played. Check the network connection, then try again.";

// Collects a sample's body while the status is a success and the bytes
// stay within the limit.
class SampleReader final : public http::Receiver {
public:
    Next head(const http::Head& head) override {
        accepted = head.status >= 200 && head.status <= 299 &&
                   !(head.content_length && *head.content_length > sample_limit);
        return accepted ? Next::more : Next::stop;
    }
    Next body(std::string_view piece) override {
        if (bytes.size() + piece.size() > sample_limit) {
            accepted = false;
            return Next::stop;
        }
        bytes.append(piece);
        return Next::more;
    }
    bool accepted = false;
    std::string bytes;
};

Result<std::string> fetch_sample(const ProviderClient& client, const std::string& url,
                                 const CancelToken& token) {
    http::Request request;
    request.url = url;
    request.headers.push_back({"User-Agent", std::string(user_agent)});
    SampleReader reader;
    const auto sent = client.sample_client->send(request, reader, token.transfer_cancel());
    if (token.cancelled())
        return fail(std::string(speech_canceled));
    if (!sent || !reader.accepted)
        return fail(std::string(sample_failure));
    return std::move(reader.bytes);
}

json::Value mp3_answer(const std::string& mp3) {
    return json::Object{{"mp3", project::base64_encode(mp3)}};
}

json::Value preview_answer(const std::string& mp3, std::uint32_t duration_ms) {
    return json::Object{{"mp3", project::base64_encode(mp3)},
                        {"duration", json::Value::integer(duration_ms)}};
}

struct Mp3 {
    SharedMp3 bytes;
    std::uint32_t duration_ms = 0;
};

// The length of saved audio as its frames give it.
Result<std::uint32_t> measured_duration(std::string_view bytes) {
    const auto length = mp3_duration(bytes);
    if (!length)
        return fail("Invalid saved MP3");
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*length).count();
    if (ms < 0 || ms >= (std::int64_t{1} << 32))
        return fail("Invalid duration");
    return static_cast<std::uint32_t>(ms);
}

Result<Mp3> read_saved_mp3(const project::ProjectState& project, const std::filesystem::path& path,
                           const std::string& file_name) {
    auto source = KESMO_TRY(project::open_project_resources(path));
    auto bytes = KESMO_TRY(project::read_project_file(project, source, file_name));
    const std::uint32_t duration = KESMO_TRY(measured_duration(bytes));
    return Mp3{std::make_shared<const std::string>(std::move(bytes)), duration};
}

// Synthesis for one request: credentials on the blocking pool, then the
// provider's answer, both ended by a cancel.
Result<Mp3> generate(App& app, Provider provider, const project::SpeechInfo& info,
                     CancelToken& token) {
    if (token.cancelled())
        return fail(std::string(speech_canceled));
    const ProviderClient client = KESMO_TRY(token.await_blocking<ProviderClient>(
        app.runtime, [&app, provider] { return connect_provider(app, provider); }));
    if (token.cancelled())
        return fail(std::string(speech_canceled));
    // Audio that arrived is kept for the dialog even when a stop came since.
    SynthesizedSpeech speech = KESMO_TRY(synthesize(client, info, token.transfer_cancel()));
    return Mp3{std::make_shared<const std::string>(std::move(speech.mp3)), speech.duration_ms};
}

struct AudioRequest {
    std::string label;
    std::string key; // the session's
    std::string document;
    std::string page;
    Provider provider = Provider::elevenlabs;
    std::int64_t scene = 0;
    std::string dialog;
    std::string request;
    std::uint32_t time = 0;
    std::optional<std::int64_t> element;
    std::optional<std::int64_t> resource;
    project::SpeechInfo info;
    bool preview = false;
    std::optional<std::string> name;
};

Result<json::Value> voice_sample(App& app, const AudioRequest& request,
                                 const std::optional<std::string>& sample_url, CancelToken& token) {
    if (!request.preview || request.info.provider != provider_id(request.provider))
        return fail("Invalid voice sample request");
    if (token.cancelled())
        return fail(std::string(speech_canceled));
    const ProviderClient client = KESMO_TRY(token.await_blocking<ProviderClient>(
        app.runtime, [&app, &request] { return connect_provider(app, request.provider); }));
    if (sample_url)
        return mp3_answer(KESMO_TRY(fetch_sample(client, *sample_url, token)));
    const SynthesizedSpeech speech =
        KESMO_TRY(synthesize(client, request.info, token.transfer_cancel()));
    return mp3_answer(speech.mp3);
}

// What the request saw before generating: compared after it.
struct Before {
    std::optional<Mp3> audio; // remembered or saved audio; none to generate
    bool generated_here = false;
    std::string manifest;
    std::vector<ElementPair> selection;
};

Result<Before> look_before(App& app, const AudioRequest& request,
                           const std::optional<RelatedSnapshot>& context) {
    auto sessions = lock_shared(app.states.get<SessionMap>().shared);
    Session& session = *KESMO_TRY(require_session(*sessions, request.key));
    const bool single_selected = request.element && session.selection.size() == 1 &&
                                 session.selection.front() == ElementPair{*request.element, 0};
    if (session.current_scene != request.scene || session.playhead_ms != request.time ||
        (!request.preview && request.element && !single_selected))
        return fail("Speech target has changed");
    Before before;
    if (const SpeechPreview* remembered =
            find_speech_preview(session.speech_previews, request.dialog, request.info))
        before.audio = Mp3{remembered->mp3, remembered->duration_ms};
    std::optional<project::SpeechMp3> saved;
    if (request.resource) {
        saved = KESMO_TRY(project::speech_resource_info(context->project, *request.resource));
    } else if (request.element) {
        saved = KESMO_TRY(
            project::speech_mp3_of_element(session.project(), request.scene, *request.element));
        if (!saved)
            return fail("Select a speech audio element");
    }
    if (request.preview && !before.audio && saved) {
        project::SpeechInfo unchanged = saved->info;
        unchanged.voice_name = request.info.voice_name;
        if (unchanged == request.info) {
            if (request.resource)
                before.audio = KESMO_TRY(
                    read_saved_mp3(context->project, context->project_path, saved->file_name));
            else
                before.audio = KESMO_TRY(read_saved_mp3(
                    session.project(), session.project_location(), saved->file_name));
        }
    }
    before.manifest = KESMO_TRY(project::write_manifest_text(session.project()));
    before.selection = session.selection;
    return before;
}

// The checks after generation, under the lock: the same request still
// runs and the document is as it was.
Result<void> check_unchanged(const Session& session, const AudioRequest& request,
                             const Before& before) {
    if (!speech_request_current(session.speech_requests, request.request))
        return fail(std::string(speech_canceled));
    if (session.selection != before.selection || session.current_scene != request.scene ||
        session.playhead_ms != request.time ||
        KESMO_TRY(project::write_manifest_text(session.project())) != before.manifest)
        return fail(std::string(project_changed_during_speech));
    return {};
}

Result<json::Value> regenerate_resource(App& app, const AudioRequest& request,
                                        const RelatedSnapshot& context, const Mp3& audio) {
    const std::string owner = owner_document_label(app, request.key);
    const std::filesystem::path files = context.project_path;
    project::Project changed = KESMO_TRY(project::store_speech_resource(
        context.project, files, *request.resource, request.info, *audio.bytes, audio.duration_ms));
    auto replaced = replacement_outcome(context.project, std::move(changed));
    project::EditOutcome<json::Value> outcome{std::move(replaced.changed), json::Value(),
                                              std::move(replaced.base),
                                              std::move(replaced.splices)};
    if (outcome.changed)
        KESMO_TRY(apply_related_resource_import(app, owner, context, outcome, "Regenerate Speech"));
    refresh_document_windows(app, request.label);
    auto sessions = lock_shared(app.states.get<SessionMap>().shared);
    const Session& session = *KESMO_TRY(require_session(*sessions, request.key));
    return snapshot_answer(KESMO_TRY(build_editor_snapshot(session, request.label, app.platform)));
}

Result<json::Value> finish_audio(App& app, const AudioRequest& request, const Before& before,
                                 const Mp3& audio, const std::optional<RelatedSnapshot>& context) {
    const std::string root = root_document_label(app, request.key);
    json::Value answer;
    {
        auto sessions = lock_shared(app.states.get<SessionMap>().shared);
        const std::filesystem::path root_files =
            KESMO_TRY(require_session(*sessions, root))->project_location();
        Session& session = *KESMO_TRY(require_session(*sessions, request.key));
        KESMO_TRY(check_page_route(session, request.label, request.document, request.page));
        // Audio made here stays with its dialog, whatever the checks below say.
        if (before.generated_here) {
            keep_dialog_previews(session.speech_previews, request.dialog);
            session.speech_previews.push_back(
                SpeechPreview{request.dialog, request.info, audio.bytes, audio.duration_ms});
        }
        KESMO_TRY(check_unchanged(session, request, before));
        if (request.preview)
            return preview_answer(*audio.bytes, audio.duration_ms);
        if (!request.resource) {
            const std::int64_t active = KESMO_TRY(session_scene(session, request.scene));
            project::SpeechAudioRequest edit;
            edit.scene_id = request.scene;
            edit.start_ms = request.time;
            edit.regenerate = request.element;
            edit.info = request.info;
            edit.mp3 = *audio.bytes;
            edit.duration_ms = audio.duration_ms;
            edit.timeline_id = active;
            if (!request.element)
                edit.resource_name = request.name;
            edit.project_path = root_files;
            project::SpeechAudioResult applied =
                KESMO_TRY(project::apply_speech_audio(session.project(), edit));
            SessionEdit step{replacement_outcome(session.project(), std::move(applied.project)),
                             request.scene, std::move(applied.element_ids)};
            (void)KESMO_TRY(commit_session_edit(
                session, std::move(step), request.element ? "Regenerate Speech" : "Insert Speech",
                false, 0));
            answer = snapshot_answer(
                KESMO_TRY(build_editor_snapshot(session, request.label, app.platform)));
        }
    }
    if (request.resource)
        return regenerate_resource(app, request, *context, audio);
    refresh_document_windows(app, request.label);
    return answer;
}

} // namespace

Result<json::Value> speech_audio(CommandCall& call) {
    App& app = call.app;
    AudioRequest request;
    request.label = call.label;
    request.key = session_label(call.label);
    request.document = *call.get<std::string>("document");
    request.page = *call.get<std::string>("page");
    request.provider = *provider_from_id(*call.get<std::string>("provider"));
    request.scene = *call.get<std::int64_t>("scene");
    request.dialog = *call.get<std::string>("dialogId");
    request.request = *call.get<std::string>("requestId");
    request.time = static_cast<std::uint32_t>(*call.get<std::uint64_t>("time"));
    request.element = call.get<std::int64_t>("element");
    request.resource = call.get<std::int64_t>("resource");
    request.info = *call.get<project::SpeechInfo>("info");
    request.preview = *call.get<bool>("preview");
    request.name = call.get<std::string>("name");
    const bool sample = call.get<bool>("sample").value_or(false);

    KESMO_TRY(check_editable_session(app, request.label, request.document, request.page));
    std::optional<std::string> sample_url;
    std::shared_ptr<CancelToken> token;
    {
        auto sessions = lock_shared(app.states.get<SessionMap>().shared);
        Session& session = *KESMO_TRY(require_session(*sessions, request.key));
        if (request.provider == Provider::elevenlabs && sample)
            if (const auto it = session.voice_samples.find(request.info.voice_id);
                it != session.voice_samples.end())
                sample_url = it->second;
        token = KESMO_TRY(begin_speech_request(session.speech_requests, request.request));
    }
    if (sample)
        return voice_sample(app, request, sample_url, *token);

    if (!request.preview)
        KESMO_TRY(
            finish_document_pending_edits(app, request.label, request.document, request.page));
    KESMO_TRY(check_synthesis_request(request.provider, request.info));
    if (request.element && request.resource)
        return fail("Choose one speech target");
    std::optional<RelatedSnapshot> context;
    if (request.resource)
        context =
            KESMO_TRY(related_documents_of_label(app, owner_document_label(app, request.key)));
    Before before = KESMO_TRY(look_before(app, request, context));
    Mp3 audio;
    if (before.audio) {
        audio = *before.audio;
    } else {
        audio = KESMO_TRY(generate(app, request.provider, request.info, *token));
        before.generated_here = true;
    }
    return finish_audio(app, request, before, audio, context);
}

Result<json::Value> speech_stop(CommandCall& call) {
    App& app = call.app;
    auto sessions = lock_shared(app.states.get<SessionMap>().shared);
    Session& session = *KESMO_TRY(require_session(*sessions, session_label(call.label)));
    KESMO_TRY(check_page_route(session, call.label, *call.get<std::string>("document"),
                               *call.get<std::string>("page")));
    stop_speech_request(session.speech_requests, *call.get<std::string>("requestId"));
    return json::Value(nullptr);
}

} // namespace kesmo::app::speech
