#pragma once

// The eyedropper: screen_color shows the system's colour sampler for one
// window at a time and answers with the picked colour as "#rrggbb", or null
// when the user dismissed it or the window cancelled.

#include <future>
#include <memory>
#include <optional>
#include <string>

#include <kesmo/app/pages/dispatch.hpp>

namespace kesmo::app {

// A sample's answer: the colour text, none, or a message.
using ScreenColorAnswer = Result<std::optional<std::string>>;
using ScreenColorSender = std::shared_ptr<std::promise<ScreenColorAnswer>>;

// The one pending sample of the application; main-thread data.
struct ScreenSampler {
    struct Pending {
        std::string label;
        ScreenColorSender sender;
    };
    std::optional<Pending> pending;
};

// Main thread. With `cancel`: the window's own pending sample (not another
// window's) is answered with none, and so is this request. Without: "The
// eyedropper is already active" while a sample is pending, else this one
// becomes the pending sample and the sampler is shown.
void show_screen_sampler(App& app, const std::string& label, ScreenColorSender sender, bool cancel);

[[nodiscard]] Result<json::Value> screen_color_body(CommandCall& call);

} // namespace kesmo::app
