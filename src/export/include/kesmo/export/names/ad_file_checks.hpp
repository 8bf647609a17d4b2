#pragma once

// What the ad networks refuse in the files of an ad: characters in file
// names, file types, and scripts that keep data in the browser.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <kesmo/export/settings/html_settings.hpp>

namespace kesmo::html_export {

// The first character of a file name (read as UTF-8) that the target
// refuses, or nothing: for Google Ads anything but ASCII letters, digits,
// "-", ".", "/" and "_"; for Campaign Manager 360 the "%"; web pages and
// Google Ad Manager refuse none. An ill-formed UTF-8 sequence offends as
// the replacement character U+FFFD.
[[nodiscard]] std::optional<std::string> ad_name_character(HtmlTarget target,
                                                           std::string_view name);

// Whether the networks refuse a file of this type: true unless the
// extension, in any ASCII case, is html, htm, css, js, gif, png, jpg, jpeg
// or svg. A path without an extension, or with one that is not UTF-8, is
// refused.
[[nodiscard]] bool ad_file_type_refused(const std::filesystem::path& path);

// Whether the script or page folder/name keeps data in the browser: its
// name ends with ".js", ".html" or ".htm" (exact case) and its text holds
// "localStorage", "sessionStorage", "indexedDB" or "openDatabase" (exact
// case). A file that cannot be read, or of another type, does not.
[[nodiscard]] bool uses_browser_storage(const std::filesystem::path& folder, std::string_view name);

} // namespace kesmo::html_export
