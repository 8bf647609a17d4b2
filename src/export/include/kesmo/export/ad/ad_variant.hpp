#pragma once

// What makes a published page an HTML5 ad: the ad-size declaration and the
// click tag in its head, and the ad platforms' rules checked against the
// document (outside addresses, exits, running time, responsive layouts).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <kesmo/export/records.hpp>
#include <kesmo/export/settings/html_settings.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::html_export {

// The ad-size meta element and, for the targets with a click tag, the
// script that defines it.
[[nodiscard]] std::string ad_head_snippet(const HtmlSettings& settings, std::uint32_t width,
                                          std::uint32_t height);

// The page with the snippet on a line of its own after the opening head,
// html or doctype tag (the first found, in that order), else in front.
[[nodiscard]] std::string insert_into_head(std::string_view page, std::string_view snippet);

// The offset after the first tag `tag` (lower case, "<head") of the
// lower-cased page that is followed by white space or ">".
[[nodiscard]] std::optional<std::size_t> find_tag_end(std::string_view lowered_page,
                                                      std::string_view tag);

// Appends the ad checks' findings for the working document and the player
// document that the page loads. Nothing for the web target.
void prepare_ad_export(const json::Value& document, const json::Value& player_document,
                       std::string_view page, const HtmlSettings& settings,
                       std::vector<CheckFinding>& checks);

} // namespace kesmo::html_export
