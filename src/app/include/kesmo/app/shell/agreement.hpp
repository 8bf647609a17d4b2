#pragma once

// The first-launch agreement: asked in a window of its own until its text's
// digest is stored as accepted; start-up goes on only after that.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <kesmo/app/state/app.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::app {

using NextStep = std::function<Result<void>(App&)>;

// SHA-256 of the text with every CR before an LF removed, in lower-case hex.
[[nodiscard]] std::string agreement_digest(std::string_view text);

// Gives the next step back when nothing needs asking (also after storing
// the digest when `accept_unasked`, the command line's --accept-agreement,
// accepts it); otherwise opens the agreement window and parks the step in
// Gate.
[[nodiscard]] Result<std::optional<NextStep>> check_first_launch_agreement(App& app, NextStep next,
                                                                           bool accept_unasked);

// The agreement window's answer: acceptance stores the digest as
// "Kesmo/AcceptedLicenseDigest" and goes on with the start-up; refusal ends
// the application with status 0. Null when nothing is pending.
[[nodiscard]] Result<json::Value> answer_license_agreement(App& app, bool accept);
void agreement_window_events(App& app, const std::string& label, const WindowEvent& event);

} // namespace kesmo::app
