#include <algorithm>
#include <cstdio>
#include <filesystem>

#include <sys/stat.h>

#include <kesmo/app/documents/pending_edits.hpp>
#include <kesmo/app/mcp/domain.hpp>
#include <kesmo/app/mcp/executor.hpp>
#include <kesmo/app/shell/labels.hpp>

namespace kesmo::app {

namespace {

namespace fs = std::filesystem;

using Outcome = mcp::ToolOutcome;

Outcome failure(std::string text) {
    return fail(std::move(text));
}

Outcome answer(const json::Value& value) {
    return mcp::tool_result(json::write_compact(value), false);
}

bool extension_is(const std::string& path, std::string_view extension) {
    const std::string name = fs::path(path).filename().string();
    const auto dot = name.rfind('.');
    if (dot == std::string::npos)
        return false;
    const std::string_view found = std::string_view(name).substr(dot + 1);
    return found.size() == extension.size() &&
           std::equal(found.begin(), found.end(), extension.begin(), [](char a, char b) {
               return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
           });
}

// The group's own text for a tool whose handler is not built yet.
Outcome not_built(std::string_view name) {
    switch (mcp::tool_group_of(name).value_or(mcp::ToolGroup::view_and_scene)) {
    case mcp::ToolGroup::file:
    case mcp::ToolGroup::document:
        return failure("Unknown project operation");
    case mcp::ToolGroup::resource:
        return failure("Unknown resource operation");
    case mcp::ToolGroup::speech:
        return failure("Unknown speech tool");
    default:
        return failure("Unknown domain tool " + std::string(name));
    }
}

Outcome open_project(App& app, const json::Value& arguments) {
    const json::Value* path_value = arguments.find("path");
    const std::string path =
        path_value != nullptr && path_value->is_string() ? path_value->as_string() : "";
    if (extension_is(path, "kesmopack"))
        return failure("open_project failed: a package needs a person to choose where it is "
                       "extracted. Ask the user to open it in Kesmo Studio, then continue with "
                       "the project they opened.");
    if (!extension_is(path, "kesmo"))
        return failure("open_project failed: " + path +
                       " is not a Kesmo Studio project. Give a .kesmo file.");
    if (path_value == nullptr || !path_value->is_string())
        return failure("Missing output path");
    if (!path.starts_with('/'))
        return failure("path must be a local absolute path, such as /Users/name/Projects/name");
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return failure("open_project failed: " + path + " does not exist. Check the path.");
    std::error_code error;
    const fs::path canonical = fs::canonical(path, error);
    if (error)
        return failure(error.message());
    fs::path backup = canonical;
    backup.replace_extension(".kesmobak");
    if (fs::exists(backup, error))
        return failure("open_project failed: " + path +
                       " has a backup from a session that closed unexpectedly, and opening it "
                       "asks whether to open the backup, the last saved project or both. Ask the "
                       "user to open it in Kesmo Studio, then continue with the project they "
                       "opened.");
    if (auto opened = app.hooks.open_project_request(app, canonical.string()); !opened)
        return failure(opened.error().message);
    // Opening documents and describing them come with the document sessions.
    return not_built("open_project");
}

Outcome new_project(const json::Value& arguments) {
    if (arguments.find("width") == nullptr)
        return failure("Missing width");
    if (arguments.find("height") == nullptr)
        return failure("Missing height");
    return not_built("new_project");
}

struct TargetDocument {
    std::string label;
    std::string document;
    std::string page;
};

// The session the call acts on: the most recently used window with a
// session, else the only session.
Result<TargetDocument> target_document(App& app) {
    const std::vector<std::string> recent = *lock_shared(app.states.get<Mcp>().recent_documents);
    TargetDocument target;
    {
        auto sessions = lock_shared(app.states.get<SessionMap>().shared);
        for (auto it = recent.rbegin(); it != recent.rend() && target.label.empty(); ++it)
            if (sessions->contains(*it))
                target.label = *it;
        if (target.label.empty() && sessions->size() == 1)
            target.label = sessions->begin()->first;
        if (target.label.empty())
            return fail(std::string(no_project_text));
        const Session& session = sessions->at(target.label);
        if (!session.page_token)
            return fail("Editor is loading");
        target.document = session.document_id;
        target.page = *session.page_token;
    }
    if (!app.platform.has_window(target.label))
        return fail("Editor closed");
    return target;
}

Outcome domain_call(App& app, const TargetDocument& target, std::string_view name,
                    const json::Value& arguments) {
    KESMO_TRY(finish_label_pending_edits(app, target.label, target.document, target.page));
    json::Value result;
    {
        auto sessions = lock_shared(app.states.get<SessionMap>().shared);
        auto it = sessions->find(target.label);
        if (it == sessions->end())
            return failure("Editor closed");
        KESMO_TRY(check_page_route(it->second, target.label, target.document, target.page));
        result = KESMO_TRY(run_domain_tool(it->second, name, arguments));
    }
    if (!name.starts_with("list_") && !name.starts_with("get_")) {
        // The change is made: a failed refresh is reported, not answered.
        if (auto refreshed = app.platform.evaluate(target.label, "window.refreshEditor?.()");
            !refreshed)
            std::fprintf(stderr, "Cannot refresh the editor: %s\n",
                         refreshed.error().message.c_str());
        refresh_document_windows(app, target.label);
    }
    return answer(result);
}

bool dialog_open(App& app) {
    for (const std::string& label : app.platform.window_labels())
        if ((label == "shell" || label.starts_with("editor-")) && app.platform.is_disabled(label))
            return true;
    return false;
}

} // namespace

json::Value video_export_status(App& app) {
    // No export has been built yet, so none ever runs.
    (void)app;
    return json::Object{{"status", "idle"}};
}

void note_document_used(App& app, const std::string& label) {
    auto labels = lock_shared(app.states.get<Mcp>().recent_documents);
    std::erase(*labels, label);
    labels->push_back(label);
}

mcp::ToolOutcome McpExecutor::execute_tool(std::string_view name, const json::Value& arguments) {
    if (name == "get_video_export_status")
        return answer(video_export_status(m_app));
    const json::Value status = video_export_status(m_app);
    if (const json::Value* state = status.find("status");
        state != nullptr && state->is_string() && state->as_string() == "running")
        return failure("Kesmo Studio is busy: a video export is running. Wait until "
                       "get_video_export_status reports that it ended.");
    if (dialog_open(m_app))
        // The check knows no dialog's name.
        return failure("Kesmo Studio has a dialog open. Wait until it closes, or ask the user to "
                       "answer it if it asks a question, then call the tool again.");
    if (name == "new_project")
        return new_project(arguments);
    if (name == "open_project")
        return open_project(m_app, arguments);
    if (name == "list_speech_voices")
        return not_built(name);
    auto target = target_document(m_app);
    if (!target)
        return failure(target.error().message);
    const auto group = mcp::tool_group_of(name);
    if (group == mcp::ToolGroup::view_and_scene || group == mcp::ToolGroup::timeline_and_behaviour)
        return domain_call(m_app, *target, name, arguments);
    return not_built(name);
}

json::Value McpExecutor::list_resources() {
    return list_mcp_resources(*this);
}

json::Value McpExecutor::resource_templates() {
    return mcp_resource_templates();
}

std::expected<json::Value, mcp::RpcError> McpExecutor::read_resource(const json::Value& params) {
    return read_mcp_resource(*this, params);
}

} // namespace kesmo::app
