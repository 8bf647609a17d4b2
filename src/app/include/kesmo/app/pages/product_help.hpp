#pragma once

// The help menu, the about dialog's records and the credits links: what
// they open is handed to the browser or to the file's default application.
// Beside them the update slot's command, `product_update`.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <kesmo/app/state/app.hpp>
#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::app {

struct CommandCall;

inline constexpr std::string_view release_date = "2026.12.11";

// The built-in credits list: groups of {"items": [[{"text", "href"?}...]...]}.
[[nodiscard]] Result<json::Value> credits_list();

// Opens an existing regular file with its default application; otherwise
// "Could not open <path>.".
[[nodiscard]] Result<void> open_local_file(App& app, const std::filesystem::path& path);

// Topics: "about", "about-details" (objects), "manual", the six web pages
// and "credit-link" (null). Only "shell" and "editor-<id>" may ask.
[[nodiscard]] Result<json::Value> product_help(App& app, std::string_view label,
                                               std::string_view topic,
                                               const std::optional<std::string>& language,
                                               const std::optional<std::string>& link);
[[nodiscard]] Result<json::Value> product_help_body(CommandCall& call);
[[nodiscard]] Result<json::Value> product_update_body(CommandCall& call);

} // namespace kesmo::app
