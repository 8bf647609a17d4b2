/*
 * Lets a window pick a color from the screen and answers with its text, or null when nothing was
 * picked. The command posts a task to the platform and blocks on a future; the task claims the one
 * pending slot in the app's state and starts the platform's picker. Completion, cancel and refusal
 * each fulfil the waiting promise, and the slot is emptied when its pick ends.
 */
#include <kesmo/app/pages/native_services.hpp>
#include <kesmo/app/pages/screen_color.hpp>
#include <kesmo/app/state/app.hpp>
#include <kesmo/app/state/window_labels.hpp>

namespace kesmo::app {

namespace {

bool may_sample(std::string_view label) {
    return label.starts_with("editor-") || parse_pane_label(label).has_value() ||
           label == "backup-preferences" || label == "shell";
}

// The sampler's completion: a pick made after its sample was answered (a
// cancel) finds nothing and is dropped.
void screen_color_to_srgb(App& app, Result<std::optional<ScreenColor>> picked) {
    ScreenSampler& sampler = app.states.add<ScreenSampler>("screen sampler");
    if (!sampler.pending)
        return;
    // The sender is moved out before the reset destroys the pending entry. The slot is also free
    // before the waiting command wakes, so a pick requested right after the answer is not refused
    // as active.
    const ScreenColorSender sender = std::move(sampler.pending->sender);
    sampler.pending.reset();
    if (!picked)
        sender->set_value(std::unexpected(picked.error()));
    else if (!*picked)
        sender->set_value(std::optional<std::string>());
    else
        sender->set_value(
            std::optional(srgb_color_text((*picked)->red, (*picked)->green, (*picked)->blue)));
}

} // namespace

void show_screen_sampler(App& app, const std::string& label, ScreenColorSender sender,
                         bool cancel) {
    ScreenSampler& sampler = app.states.add<ScreenSampler>("screen sampler");
    if (cancel) {
        // Another window's cancel leaves the running pick alone, though the cancelling call itself
        // gets an empty answer either way.
        if (sampler.pending && sampler.pending->label == label) {
            sampler.pending->sender->set_value(std::optional<std::string>());
            sampler.pending.reset();
        }
        sender->set_value(std::optional<std::string>());
        return;
    }
    if (sampler.pending) {
        sender->set_value(fail("The eyedropper is already active"));
        return;
    }
    // The slot is filled before the picker starts, because a completion that finds it empty is
    // dropped and its command would keep waiting.
    sampler.pending = ScreenSampler::Pending{label, std::move(sender)};
    app.platform.pick_screen_color([&app](Result<std::optional<ScreenColor>> picked) {
        screen_color_to_srgb(app, std::move(picked));
    });
}

Result<json::Value> screen_color_body(CommandCall& call) {
    if (!may_sample(call.label))
        return fail("The eyedropper is unavailable in this window");
    const bool cancel = call.get<bool>("cancel").value_or(false);
    auto sender = std::make_shared<std::promise<ScreenColorAnswer>>();
    auto answer = sender->get_future();
    App& app = call.app;
    // The sender is moved into the task so this function keeps no reference to the promise. If the
    // task or the pending entry is destroyed unanswered, the promise breaks and get() throws the
    // future_error caught below instead of blocking for good.
    app.platform.post([&app, label = call.label, sender = std::move(sender), cancel]() mutable {
        show_screen_sampler(app, label, std::move(sender), cancel);
    });
    ScreenColorAnswer color = [&]() -> ScreenColorAnswer {
        try {
            return answer.get();
        } catch (const std::future_error&) {
            return fail("The eyedropper window closed");
        }
    }();
    if (!color)
        return std::unexpected(color.error());
    return *color ? json::Value(**color) : json::Value(nullptr);
}

} // namespace kesmo::app
