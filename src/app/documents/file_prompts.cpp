#include <algorithm>
#include <condition_variable>
#include <initializer_list>

#include <kesmo/app/documents/destinations.hpp>
#include <kesmo/app/documents/file_prompts.hpp>
#include <kesmo/app/state/document_relations.hpp>
#include <kesmo/app/state/states.hpp>
#include <kesmo/app/state/window_labels.hpp>
#include <kesmo/project/files/project_lock.hpp>

namespace kesmo::app {

namespace {

struct PromptSlot {
    std::mutex mutex;
    std::condition_variable answered;
    std::optional<PromptAnswer> answer;
    bool closed = false;
};

// A Save As destination that names an existing project, waiting for the
// user's "Yes" or "No" to the overwrite.
struct PendingOverwrite {
    json::Value destination;
    std::string backup_path;
    std::string revision;
};

struct PendingPrompt {
    std::shared_ptr<PromptSlot> reply;
    std::string token;
    std::string kind;
    std::optional<PendingOverwrite> pending_overwrite;
};

struct Accepted {
    std::string_view kind;
    std::initializer_list<std::string_view> choices;
};

constexpr std::string_view yes_no[] = {"Yes", "No"};

bool accepts(std::string_view kind, std::string_view choice) {
    static const std::vector<std::pair<std::string_view, std::vector<std::string_view>>> table = {
        {"close", {"Yes", "No"}},
        {"preloader-close", {"Yes", "No"}},
        {"backup-close", {"Yes", "No"}},
        {"canvas-close", {"Retry", "Close Without Saving"}},
        {"upgrade", {"Yes", "No"}},
        {"overwrite", {"Yes", "No"}},
        {"recent-missing", {"Yes", "No"}},
        {"missing-resources", {"Yes", "No"}},
        {"resource-exported", {"Yes", "No"}},
        {"export-overwrite", {"Yes", "No", "Yes to All", "No to All"}},
        {"video-exported", {"Open", "Open Folder", "Close"}},
        {"script-exported", {"Open Folder", "Close"}},
        {"function-exported", {"Open Folder", "Close"}},
        {"functions-exported", {"Open Folder", "Close"}},
        {"video-error", {"OK"}},
        {"incompatible", {"OK"}},
        {"invalid-project", {"OK"}},
        {"open-error", {"OK"}},
        {"save-failed", {"OK"}},
        {"resource-export-error", {"OK"}},
        {"function-write-error", {"OK"}},
    };
    (void)yes_no;
    for (const auto& [name, choices] : table)
        if (name == kind)
            return std::find(choices.begin(), choices.end(), choice) != choices.end();
    return false;
}

// "Cancel" unless an answer came first.
void cancel(PromptSlot& slot) {
    std::lock_guard lock(slot.mutex);
    if (slot.closed || slot.answer)
        return;
    slot.answer = PromptAnswer{"Cancel", std::nullopt, std::nullopt, std::nullopt};
    slot.answered.notify_all();
}

Shared<std::map<std::string, std::any>>& registry(App& app) {
    return app.states.get<Prompts>().pending;
}

} // namespace

Result<PromptAnswer>
ask_in_new_window(App& app, const std::string& window, const std::string& kind,
                  const std::function<Result<void>(const json::Value& question)>& show) {
    auto slot = std::make_shared<PromptSlot>();
    const std::string token = new_page_token();
    {
        auto pending = lock_shared(registry(app));
        if (pending->contains(window))
            return fail("A file confirmation is already open");
        pending->emplace(window, PendingPrompt{slot, token, kind, std::nullopt});
    }
    auto forget = [&] { lock_shared(registry(app))->erase(window); };
    if (auto shown = show(json::Object{{"kind", kind}, {"token", token}}); !shown) {
        forget();
        return fail(shown.error().message);
    }
    // Three events end the wait: the answer, the window's destruction (the
    // application's window events cancel the question) and the runtime
    // stopping. A window already gone as it was shown is looked at once:
    // its destruction may have come before the question was there to cancel.
    const StopWatch stopping = app.runtime.watch_stop([slot] { cancel(*slot); });
    if (!app.platform.has_window(window))
        cancel(*slot);
    PromptAnswer answer = [&] {
        std::unique_lock lock(slot->mutex);
        slot->answered.wait(lock, [&] { return slot->answer.has_value(); });
        slot->closed = true;
        return std::move(*slot->answer);
    }();
    forget();
    return answer;
}

Result<PromptAnswer> show_file_question(App& app, const std::string& window,
                                        const std::string& kind, json::Object members) {
    return ask_in_new_window(app, window, kind, [&](const json::Value& question) -> Result<void> {
        for (const auto& [name, value] : question.as_object())
            members.set(name, value);
        return app.platform.evaluate(window, "window.kesmoFileQuestion(" +
                                                 json::write_compact(members) + ")");
    });
}

Result<std::string> ask_file_question(App& app, const std::string& window, const std::string& kind,
                                      const std::string& name) {
    json::Object members;
    members.set("name", name);
    return KESMO_TRY(show_file_question(app, window, kind, std::move(members))).choice;
}

namespace {

Result<json::Value> deliver(PendingPrompt& prompt, PromptAnswer answer) {
    std::lock_guard lock(prompt.reply->mutex);
    if (prompt.reply->closed)
        return fail("sending on a closed channel");
    prompt.reply->answer = std::move(answer);
    prompt.reply->answered.notify_all();
    return json::Value(nullptr);
}

// The first answer of Save As: a place for the project.
Result<json::Value> answer_destination(PendingPrompt& prompt, const std::string& choice,
                                       const json::Value& destination) {
    if (prompt.kind != "project-destination" || choice != "OK")
        return fail("Invalid answer");
    prompt.pending_overwrite.reset();
    const ProjectDestination place = KESMO_TRY(read_destination(destination));
    const std::filesystem::path file = KESMO_TRY(check_project_path(place));
    std::error_code error;
    const bool exists = std::filesystem::exists(file, error);
    if (error)
        return fail(error.message());
    if (!exists)
        return deliver(prompt, PromptAnswer{"OK", destination, std::nullopt, std::nullopt});
    // What the user agrees to replace; a save checks it is still that.
    auto revision = project::disk_state_token(file);
    if (!revision)
        return fail(revision.error().message);
    prompt.pending_overwrite =
        PendingOverwrite{destination, project::backup_file_path(file).string(), *revision};
    return json::Value("confirm-overwrite");
}

// "Yes" to overwriting the project the destination names.
Result<json::Value> confirm_overwrite(App& app, const std::string& window, PendingPrompt& prompt) {
    if (!prompt.pending_overwrite)
        return fail("Expired file confirmation");
    PendingOverwrite overwrite = std::move(*prompt.pending_overwrite);
    prompt.pending_overwrite.reset();
    const ProjectDestination place = KESMO_TRY(read_destination(overwrite.destination));
    const std::filesystem::path file = KESMO_TRY(check_project_path(place));
    if (auto target = KESMO_TRY(loose_project_path(file))) {
        const std::string own = owner_document_label(app, session_label(window));
        if (session_of_project(*lock_shared(app.states.get<SessionMap>().shared), *target, own))
            return fail("Cannot overwrite a project that is currently open.");
    }
    return deliver(prompt,
                   PromptAnswer{"Yes", std::move(overwrite.destination),
                                std::move(overwrite.backup_path), std::move(overwrite.revision)});
}

} // namespace

void cancel_file_question(App& app, const std::string& window) {
    auto pending = lock_shared(registry(app));
    auto it = pending->find(window);
    if (it == pending->end())
        return;
    if (auto* prompt = std::any_cast<PendingPrompt>(&it->second))
        cancel(*prompt->reply);
}

Result<json::Value> answer_file_prompt(App& app, const std::string& label, const std::string& token,
                                       const std::string& choice,
                                       const std::optional<json::Value>& destination) {
    auto pending = lock_shared(registry(app));
    auto it = pending->find(label);
    if (it == pending->end())
        return fail("Expired file confirmation");
    auto* prompt = std::any_cast<PendingPrompt>(&it->second);
    if (!prompt || prompt->token != token)
        return fail("Expired file confirmation");
    if (destination && !destination->is_null())
        return answer_destination(*prompt, choice, *destination);
    if (choice == "Cancel")
        return deliver(*prompt, PromptAnswer{choice, std::nullopt, std::nullopt, std::nullopt});
    if (prompt->kind == "project-destination") {
        if (choice == "No") {
            prompt->pending_overwrite.reset();
            return json::Value(nullptr);
        }
        if (choice == "Yes")
            return confirm_overwrite(app, label, *prompt);
        return fail("Invalid answer");
    }
    if (!accepts(prompt->kind, choice))
        return fail("Invalid answer");
    return deliver(*prompt, PromptAnswer{choice, std::nullopt, std::nullopt, std::nullopt});
}

} // namespace kesmo::app
