#pragma once

// The loading indicator of an exported page and the custom preloader. An
// ordinary project keeps the choice in `document.loaderType` (0 the built-in
// spinner, 1 the custom preloader), `document.hasCustomLoader` (a preloader
// document was created) and the spinner's `document.defaultLoadingIndicatorProps`.
// The custom preloader is a document of its own, saved beside the project as
// "preloader/preloader.kesmo"; edited as a child document, it keeps
// `useLoadingIndicator` and `loadingIndicatorProps` at the top level of its
// manifest. A symbol document has no preloader.

#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>

namespace kesmo::project {

// Where the created custom preloader document is kept in `file_set`.
inline constexpr std::string_view preloader_document_path = "preloader/preloader.kesmo";

// The settings as the pages and tools show them: {child, symbol, custom,
// enabled, properties}. `child`: this is a preloader document (its role says
// so, or its manifest has a top-level `useLoadingIndicator`). `enabled`: that
// member if boolean, else true. `properties`: the stored members over the
// defaults diameter 60, density 9, speed 1, range 1, shape 0, color
// -14642970. Fails with the manifest writer's or reader's error.
[[nodiscard]] Result<json::Value> loading_indicator_settings(const Project& project);

// Applies a change and gives the new project (a copy with empty history
// lists when nothing changed); the caller commits it. Actions: "properties"
// (an object with integers diameter 50..400, density 5..160, speed 1..50,
// shape 0..4, an opaque colour -16777216..-1 and a number range 0.1..2.0;
// further members are stored too), "custom" (a boolean, ordinary projects;
// the first switch to custom creates the preloader document, kept in
// `file_set`) and "enabled" (a boolean, child documents). Any other action or
// value, and any action on a symbol document, fails with "Invalid loading
// indicator setting"; the writer's, reader's and driver's errors pass
// through.
[[nodiscard]] Result<Project> update_preloader(const Project& project, std::string_view action,
                                               const json::Value& value);

// The undo name a change is recorded under: "Change Loading Indicator
// Properties" for "properties", "Change Preloader Type" for "custom", else
// "Use Loading Indicator".
[[nodiscard]] std::string_view preloader_undo_name(std::string_view action);

} // namespace kesmo::project
