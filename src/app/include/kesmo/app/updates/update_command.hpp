#pragma once

// The update slot's command and the automatic check after start-up: the
// check's outcome goes to the release slot of `Product`, a release is
// taken up in the browser, and nothing is downloaded or installed here.

#include <string_view>

#include <kesmo/app/state/app.hpp>
#include <kesmo/app/state/update_release.hpp>
#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::app {

inline constexpr std::string_view show_update_script = "window.kesmoProduct?.showUpdate()";

// "check" and "status" (and unknown actions) block: never on the main thread.
[[nodiscard]] Result<json::Value> run_update_query(App& app, std::string_view action);
[[nodiscard]] Result<json::Value> open_update_link(App& app,
                                                   const std::optional<UpdateRelease>& release);
[[nodiscard]] bool has_modified_projects(App& app);
[[nodiscard]] json::Value update_failure(std::string_view message, std::string_view detail);
[[nodiscard]] Result<json::Value> product_update(App& app, std::string_view label,
                                                 std::string_view action);

// The automatic check: once, after the start-up delay (30 s, or
// KESMO_TEST_UPDATE_DELAY_MS), when automatic updates are on.
void update_thread(App& app);

} // namespace kesmo::app
