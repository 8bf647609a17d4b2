/*
 * Turns a command call from a page into decoded arguments, a body to run and a reply. A static
 * table gives each command its thread and its ordered inputs; dispatch_invoke looks the name up
 * there, then runs the command in place or spawns it on the runtime. run_command decodes the JSON
 * arguments against the table entry, picks the body stored in App::command_bodies and passes the
 * outcome to the invocation's responder. Bodies are installed separately through set_command_body,
 * so a command can be listed before it has one and still gets a readable rejection.
 */
#include <array>

#include <kesmo/app/pages/dispatch.hpp>

namespace kesmo::app {

namespace {

using namespace args;
using Kind = CommandInput::Kind;

// These three inputs do not come from the page, so they carry no key and no decoder.
// decode_command tests the kind before it uses read, which is why the null decoder is not called.
constexpr CommandInput W{Kind::window, {}, nullptr, false};
constexpr CommandInput A{Kind::app, {}, nullptr, false};
constexpr CommandInput S{Kind::session_map, {}, nullptr, false};
// Makes a required argument: a missing key fails the whole call, and a null value goes to the
// decoder like any other value.
constexpr CommandInput arg(std::string_view key, Decoder read) {
    return {Kind::argument, key, read, false};
}
// Makes an optional argument: a missing key and an explicit null are both stored as an empty
// std::any, so the body sees no value in either case. The decoder still runs on other values, and
// its error fails the call.
constexpr CommandInput opt(std::string_view key, Decoder read) {
    return {Kind::argument, key, read, true};
}
// Decoding reads these two as text and no more. Whether they match the calling window's session is
// not tested in decode_command, so a body that depends on it has to check.
constexpr CommandInput document = arg("document", read_text);
constexpr CommandInput page = arg("page", read_text);

// The table is built on first use and const from then on, so pointers to its elements stay valid;
// by_length, find_command and spawned tasks rely on that. The order of inputs matters, because
// decode_command reads them left to right and reports the first failure: edit sent without
// document and page names document in its error. A key that a body asks for must be listed here,
// since other keys sent by the page are ignored.
const std::vector<CommandSpec>& specs() {
    constexpr auto main = CommandThread::main;
    constexpr auto task = CommandThread::task;
    static const std::vector<CommandSpec> table = {
        // Run at once on the main thread.
        {"acknowledge_page", main, {W, S, document, page, arg("sceneIds", read_list<read_int>)}},
        {"answer_file_prompt",
         main,
         {W, arg("token", read_text), arg("choice", read_text),
          opt("destination", read_project_destination)}},
        {"canvas_move", main, {W, S, document, page, arg("command", read_any)}},
        {"canvas_text", main, {W, S, document, page, arg("command", read_any)}},
        {"document_tabs", main, {W}},
        {"edit_action", main, {W, arg("action", read_text)}},
        {"editor_info", main, {W, S, document, page}},
        {"fit_project_prompt",
         main,
         {W, arg("height", read_u32), opt("width", read_u32), arg("pixelRatio", read_number),
          arg("title", read_text)}},
        {"forward_editor_command", main, {W, arg("id", read_text)}},
        {"get_project_prompt", main, {W}},
        {"interface_settings", main, {W, arg("preferred", read_text)}},
        {"new_project_location", main, {A}},
        {"read_canvas_clipboard", main, {W, S, document, page, arg("scene", read_int)}},
        {"read_text_clipboard", main, {arg("action", read_text)}},
        {"related_documents", main, {W, document, page}},
        {"select_elements",
         main,
         {W, S, document, page, arg("scene", read_int), arg("elements", read_list<read_pair>),
          opt("timelineCurve", read_any), opt("timelineEffects", read_any)}},
        {"select_time",
         main,
         {W, S, document, page, arg("scene", read_int), opt("sceneSelection", read_list<read_int>),
          opt("time", read_u32), opt("keyElement", read_int), opt("extend", read_boolean),
          opt("canvasFocus", read_boolean)}},
        {"speech_sources_for_selection",
         main,
         {W, document, page, opt("audio", read_int), opt("sources", read_list<read_pair>)}},
        {"speech_stop", main, {W, document, page, arg("requestId", read_text)}},
        {"symbol_stack", main, {W, document, page}},
        {"sync_command_menu", main, {W, arg("groups", read_list<read_group>)}},
        {"timeline_finished",
         main,
         {W, document, page, arg("token", read_text), arg("valid", read_boolean),
          opt("unavailable", read_text)}},
        {"timeline_values",
         main,
         {W, S, document, page, arg("scene", read_int), arg("timeline", read_int),
          arg("time", read_u32), arg("revision", read_u64)}},
        // Run as tasks.
        {"answer_license_agreement", task, {W, arg("accept", read_boolean)}},
        {"audio_peaks", task, {W, document, page, arg("resource", read_int)}},
        {"backup_preferences", task, {W}},
        {"choose_appearance", task, {W, opt("language", read_language), opt("theme", read_theme)}},
        {"choose_project_folder", task, {W, arg("location", read_path), opt("title", read_text)}},
        {"choose_recovery", task, {W, arg("choice", read_text)}},
        {"close_project", task, {W, document, page}},
        {"connect_ai_agent", task, {W, arg("operation", read_text), opt("port", read_u16)}},
        {"create_project",
         task,
         {W, A, arg("options", read_new_options), opt("overwriteRevision", read_text)}},
        {"document_tab_action",
         task,
         {W, arg("label", read_text), arg("action", read_text), opt("command", read_text)}},
        {"edit",
         task,
         {W,
          S,
          document,
          page,
          arg("action", read_text),
          opt("history", read_list<read_text>),
          opt("elements", read_list<read_pair>),
          opt("scene", read_int),
          opt("name", read_text),
          opt("element", read_int),
          opt("time", read_u32),
          opt("opacity", read_number),
          opt("organize", read_any),
          opt("changes", read_any),
          opt("keyEdit", read_scalar_edit),
          opt("autoKey", read_boolean),
          opt("position", read_position),
          opt("pastePoint", read_number_pair),
          opt("pasteViewport", read_number_quad),
          opt("canvasWrite", read_boolean),
          opt("merge", read_text)}},
        {"editor_behavior",
         task,
         {W, S, document, page, arg("operation", read_text), arg("args", read_any),
          opt("scene", read_int), arg("elements", read_list<read_pair>),
          opt("canvasWrite", read_boolean)}},
        {"editor_profile",
         task,
         {W, arg("operation", read_text), opt("color", read_text),
          opt("changes", read_list<read_dialog_color_edit>), opt("provider", read_text),
          opt("voiceId", read_text), opt("language", read_text)}},
        {"export_functions",
         task,
         {W, document, page, opt("ids", read_list<read_int>), opt("draft", read_draft),
          opt("title", read_text)}},
        {"export_project",
         task,
         {W, document, page, arg("format", read_text), opt("packageLabels", read_text_pair),
          opt("previewLabel", read_text)}},
        {"html_export_dialog",
         task,
         {W, document, page, arg("operation", read_text), opt("path", read_text),
          opt("options", read_any)}},
        {"import_package",
         task,
         {W, opt("destination", read_project_destination), opt("abort", read_boolean)}},
        {"layout_command",
         task,
         {W, document, page, arg("action", read_text), arg("args", read_any)}},
        {"open_owner_event_handlers",
         task,
         {W, document, page, opt("owner", read_text), opt("timeMs", read_u32),
          opt("groupIndex", read_usize)}},
        {"open_project",
         task,
         {W, arg("source", read_text), opt("document", read_text), opt("page", read_text),
          opt("path", read_text), opt("pickerLabels", read_text_quad)}},
        {"open_related_document", task, {W, document, page, opt("id", read_int)}},
        {"open_symbol_level", task, {W, document, page, arg("depth", read_usize)}},
        {"product_help",
         task,
         {W, arg("topic", read_text), opt("language", read_text), opt("link", read_text)}},
        {"product_update", task, {W, arg("action", read_text)}},
        {"quit_application", task, {W}},
        {"recent_project_info", task, {W, arg("path", read_text), opt("thumbnailTime", read_u64)}},
        {"recent_projects", task, {W, opt("forMenu", read_boolean)}},
        {"resource_action",
         task,
         {W, document, page, arg("action", read_text), arg("args", read_any)}},
        {"save_workspace_preference", task, {W, arg("preference", read_preference)}},
        {"screen_color", task, {W, arg("cancel", read_boolean), arg("dialog", read_boolean)}},
        {"set_backup_preferences",
         task,
         {W, opt("settings", read_preferences_record), opt("applyOnly", read_boolean),
          opt("shortcutDefaults", read_object), opt("selectedTab", read_preferences_tab)}},
        {"set_code_feature", task, {W, arg("key", read_text), arg("enabled", read_boolean)}},
        {"show_backup_preferences", task, {W, opt("tab", read_preferences_tab)}},
        {"show_recent_folder", task, {W, arg("path", read_text)}},
        {"speech_accounts", task, {W, document, page}},
        {"speech_audio",
         task,
         {W, document, page, arg("provider", read_speech_provider), arg("scene", read_int),
          arg("dialogId", read_text), arg("requestId", read_text), opt("sample", read_boolean),
          arg("time", read_u32), opt("element", read_int), opt("resource", read_int),
          arg("info", read_speech_info), arg("preview", read_boolean), opt("name", read_text)}},
        {"speech_batch",
         task,
         {W, document, page, arg("dialogId", read_text), arg("requestId", read_text),
          arg("scene", read_int), arg("time", read_u32), arg("info", read_speech_info),
          arg("takes", read_list<read_source_take>), opt("audio", read_int)}},
        {"speech_voices", task, {W, document, page, arg("provider", read_speech_provider)}},
        {"toggle_timeline",
         task,
         {W, S, document, page, opt("operation", read_text), opt("bounds", read_any)}},
        {"toolbar_window",
         task,
         {W, arg("name", read_text), arg("operation", read_text), opt("data", read_any)}},
        {"update_recent",
         task,
         {W, arg("paths", read_list<read_text>), arg("action", read_recent_action)}},
        {"video_dialog",
         task,
         {W, document, page, arg("operation", read_text), opt("path", read_text),
          opt("options", read_any)}},
        {"voice_preference",
         task,
         {W, arg("operation", read_text), opt("provider", read_speech_provider),
          opt("draft", read_voice_draft)}},
        {"welcome_preferences", task, {W, opt("change", read_preference_change)}},
        {"window_frame",
         task,
         {W, arg("action", read_text), opt("width", read_number), opt("height", read_number),
          opt("x", read_number), opt("y", read_number), opt("ratio", read_number)}},
        {"workspace_window",
         task,
         {W, document, page, arg("name", read_text), arg("operation", read_text),
          opt("data", read_any)}},
    };
    return table;
}

// Bounds of the command name lengths, from edit (4) to speech_sources_for_selection (28). Change
// them together with the table: by_length indexes longest + 1 slots without a bounds check, so a
// 29-character name would write past the end, and a name under 4 characters would be indexed but
// refused by find_command.
constexpr std::size_t shortest = 4;
constexpr std::size_t longest = 28;

// The commands of each name length, so a name costs one branch on its
// length and a few comparisons.
const std::array<std::vector<const CommandSpec*>, longest + 1>& by_length() {
    // Slot n holds the commands whose names have n characters, in table order, and slots 0 to 3
    // stay empty. A function-local static is initialised once even when several threads arrive
    // together, so lookups from tasks need no lock.
    static const auto index = [] {
        std::array<std::vector<const CommandSpec*>, longest + 1> lengths;
        for (const CommandSpec& spec : specs())
            lengths[spec.name.size()].push_back(&spec);
        return lengths;
    }();
    return index;
}

// Shared start of the decoding errors, to which the caller adds the cause. For key time and
// command edit it gives "invalid args `time` for command `edit`: ".
std::string prefix(std::string_view key, std::string_view command) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: ";
}

// The argument object's members by name (the last of a repeated name), as
// spans of its text.
struct ArgumentMembers {
    // Must be the same text the spans were measured in, because decode_command builds its cursors
    // from the two together. It is a view, so the characters have to outlive this struct.
    std::string_view text;
    // Kept in the order read, repeats included. The names are views into the buffer passed to
    // argument_members.
    std::vector<std::pair<std::string_view, json::Span>> members;

    [[nodiscard]] const json::Span* find(std::string_view key) const {
        // Searching from the back meets a later duplicate first: for {"scene":1,"scene":2} the
        // span of 2 is returned.
        for (auto it = members.rbegin(); it != members.rend(); ++it)
            if (it->first == key)
                return &it->second;
        return nullptr;
    }
};

// Walks the object once and records where each value lies without decoding it. The caller owns
// names and must keep it alive and unchanged while the result is in use, because the returned
// member names are views into it.
ArgumentMembers argument_members(std::string_view text, std::string& names) {
    ArgumentMembers found{text, {}};
    json::Cursor cursor(text);
    // Names are kept in one buffer; offsets become views once it stops growing.
    std::vector<std::tuple<std::size_t, std::size_t, json::Span>> spans;
    auto read = cursor.read_object([&](std::string_view name, json::Cursor& c) -> Result<void> {
        const json::Span span = KESMO_TRY(c.skip_value());
        // The offset is taken before the name is appended, so it marks where that name starts. The
        // names scene and time give offsets 0 and 5, sizes 5 and 4, and a buffer holding
        // scenetime.
        spans.emplace_back(names.size(), name.size(), span);
        names += name;
        return {};
    });
    // No error is raised here. The empty member list makes decode_command report the first
    // required key as missing, while a command with optional arguments alone goes ahead with none
    // of them set.
    if (!read || !cursor.finish())
        return found; // the shell sends objects; anything else has no members
    for (const auto& [at, size, span] : spans)
        found.members.emplace_back(std::string_view(names).substr(at, size), span);
    return found;
}

// Used by body_of when no body is installed. It runs after decoding, so bad arguments are reported
// ahead of this message.
Result<json::Value> not_available(CommandCall& call) {
    return fail(call.command + " is not available yet");
}

// Returned by value, so a body that replaces its own map entry while it runs does not destroy the
// one in use.
CommandBody body_of(App& app, std::string_view name) {
    if (auto it = app.command_bodies.find(name); it != app.command_bodies.end())
        return it->second;
    return not_available;
}

// The page receives just the error's message; anything else the error carries stops here.
void answer(const Invocation& invocation, const Result<json::Value>& result) {
    if (result)
        invocation.responder->resolve(*result);
    else
        invocation.responder->reject(result.error().message);
}

// Runs on the thread dispatch_invoke picked. A decoding failure rejects at once, before a body is
// looked up, so a body can count on its required arguments being present.
void run_command(App& app, const CommandSpec& spec, const Invocation& invocation) {
    auto call = decode_command(app, spec, invocation);
    if (!call) {
        invocation.responder->reject(call.error().message);
        return;
    }
    CommandBody body = body_of(app, spec.name);
    Result<json::Value> result;
    // A std::exception from the body becomes an ordinary failure, so the page still gets its
    // answer and the exception does not travel on to the caller or the task. The message has the
    // form "edit failed: " followed by the text of what().
    try {
        result = body(*call);
    } catch (const std::exception& error) {
        result = fail(std::string(spec.name) + " failed: " + error.what());
    }
    answer(invocation, result);
}

} // namespace

// An absent optional argument and a key the command does not list both give the shared empty
// value, so a body cannot tell them apart. A found value is returned by reference into this call
// and lasts no longer than the call's argument list.
const std::any& CommandCall::argument(std::string_view key) const {
    static const std::any none;
    for (const auto& [name, value] : arguments)
        if (name == key)
            return value;
    return none;
}

// A view of the static table, not a copy, so it can be kept without an owner.
std::span<const CommandSpec> command_specs() {
    return specs();
}

// The length test has to come first, as it keeps the index into by_length within its array; a
// 40-character name is refused before any slot is read. The name edit goes to slot 4, where it is
// the sole entry and takes one comparison. Null means that the name is not a command.
const CommandSpec* find_command(std::string_view name) {
    if (name.size() < shortest || name.size() > longest)
        return nullptr;
    for (const CommandSpec* spec : by_length()[name.size()])
        if (spec->name == name)
            return spec;
    return nullptr;
}

// Fills the call in table order with one entry for each argument input: a decoded value, or an
// empty any for an optional one that was not given. The first failing input ends the decoding with
// its error, so no partly filled call is returned.
Result<CommandCall> decode_command(App& app, const CommandSpec& spec,
                                   const Invocation& invocation) {
    CommandCall call{app, std::string(spec.name), invocation.label, {}};
    // Declared before members, whose names are views into it, so that it is destroyed after them.
    std::string names;
    const ArgumentMembers members =
        invocation.arguments ? argument_members(*invocation.arguments, names) : ArgumentMembers{};
    for (const CommandInput& input : spec.inputs) {
        if (input.kind == Kind::session_map) {
            (void)app.states.get<SessionMap>(); // never registered: a programming error
            continue;
        }
        // Window and app inputs need no decoding, since the call already holds app and label.
        if (input.kind != Kind::argument)
            continue;
        // Tested at each argument rather than up front, so that a command without any, such as
        // quit_application, works without an argument object. Optional arguments fail here too,
        // because this comes before the lookup.
        if (!invocation.arguments)
            return fail(prefix(input.key, spec.name) + "command " + std::string(spec.name) +
                        " expected a value for key " + std::string(input.key) +
                        " but the IPC call used a bytes payload");
        const json::Span* span = members.find(input.key);
        // With page left out, close_project is rejected with "invalid args `page` for command
        // `close_project`: command close_project missing required key page".
        if (span == nullptr) {
            if (input.optional) {
                call.arguments.emplace_back(input.key, std::any());
                continue;
            }
            return fail(prefix(input.key, spec.name) + "command " + std::string(spec.name) +
                        " missing required key " + std::string(input.key));
        }
        // Members exist only if argument_members has read the whole text without an error, so the
        // text is not checked a second time.
        json::Cursor cursor(members.text, *span, json::TextCheck::Done);
        if (input.optional) {
            // An error from take_null is not reported; the value goes on to the decoder, which
            // then accepts it or gives its own error.
            auto null = cursor.take_null();
            if (null && *null) {
                call.arguments.emplace_back(input.key, std::any());
                continue;
            }
        }
        auto value = input.read(cursor);
        if (!value)
            return fail(prefix(input.key, spec.name) + value.error().message);
        call.arguments.emplace_back(input.key, std::move(*value));
    }
    return call;
}

// A second call for the same name replaces the earlier body. The name is not compared with the
// table, and a body under a name the table lacks is not reached through dispatch_invoke.
void set_command_body(App& app, std::string_view name, CommandBody body) {
    app.command_bodies.insert_or_assign(std::string(name), std::move(body));
}

// False means the name is unknown and the responder has not been used, so answering is left to the
// caller. True means the call was taken over: a main command has finished by then, while a task
// may still be waiting or running.
bool dispatch_invoke(App& app, Invocation invocation) {
    const CommandSpec* spec = find_command(invocation.command);
    if (spec == nullptr)
        return false;
    // Runs on the calling thread without switching, so this function has to be called on the main
    // thread for such commands to run there.
    if (spec->thread == CommandThread::main) {
        run_command(app, *spec, invocation);
        return true;
    }
    // The task owns the invocation through the move, since this function's parameter is gone once
    // it returns. app is captured by reference and must outlive the task; spec points into the
    // static table and stays valid.
    app.runtime.spawn(
        [&app, spec, invocation = std::move(invocation)] { run_command(app, *spec, invocation); });
    return true;
}

} // namespace kesmo::app
