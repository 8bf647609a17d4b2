/*
 * Makes the head snippet of an ad creative, places it in a page, and adds findings about an ad
 * export to a list of checks. For the findings, prepare_ad_export gathers external addresses from
 * the page text, the resources and the player document, walks `document` to fill an AdScan, and
 * measures scene lengths in the player document. The snippet side works apart from that:
 * ad_head_snippet makes the text, and insert_into_head places it at the position find_tag_end
 * gives.
 */
#include <algorithm>
#include <map>
#include <set>

#include <kesmo/export/ad/ad_variant.hpp>
#include <kesmo/export/page/export_page.hpp>
#include <kesmo/export/player/scan_helpers.hpp>
#include <kesmo/json/json_members.hpp>
#include <kesmo/project/records/saturating.hpp>
#include <kesmo/text/ascii.hpp>
#include <kesmo/text/unicode.hpp>

namespace kesmo::html_export {

namespace {

constexpr std::string_view web_font_host = "https://fonts.googleapis.com";

// Where a Google Ads creative may load from: the web-font service's
// stylesheets and files, the public jQuery copies, the network's cached
// libraries.
constexpr std::string_view google_ads_allowed[] = {"fonts.googleapis.com/", "fonts.gstatic.com/",
                                                   "ajax.googleapis.com/ajax/libs/jquery/",
                                                   "s0.2mdn.net/ads/studio/cached_libs/"};

bool has_click_tag(HtmlTarget target) {
    return target == HtmlTarget::google_ad_manager || target == HtmlTarget::campaign_manager_360;
}

bool is_true_at(const json::Value& object, std::string_view key) {
    const json::Value* value = object.find(key);
    return value != nullptr && value->is_true();
}

// Keeps the order in which addresses were first seen, so the finding lists them in page, resource,
// widget order.
void add_unique(std::vector<std::string>& list, std::string address) {
    if (std::find(list.begin(), list.end(), address) == list.end())
        list.push_back(std::move(address));
}

// Walks the value depth first. An object's address is taken when `useresource` is missing or not
// true; outer white space is cut off first, and an address left empty is dropped.
void collect_widget_urls(const json::Value& value, std::vector<std::string>& urls) {
    if (value.is_array()) {
        for (const json::Value& item : value.as_array())
            collect_widget_urls(item, urls);
        return;
    }
    if (!value.is_object())
        return;
    if (json::integer_at(value, "k") == 3 && !is_true_at(value, "useresource"))
        if (const json::Value* url = value.find("url"); url != nullptr && url->is_string()) {
            const std::string_view trimmed = text::trim_white_space(url->as_string());
            if (!trimmed.empty())
                add_unique(urls, std::string(trimmed));
        }
    // A match does not end the descent, so objects nested inside a matching one are searched too.
    for (const auto& [key, member] : value.as_object())
        collect_widget_urls(member, urls);
}

std::vector<std::string> external_addresses(const json::Value& document,
                                            const json::Value& player_document,
                                            std::string_view page) {
    std::vector<std::string> addresses;
    if (const std::size_t start = page.find(web_font_host); start != std::string_view::npos) {
        // Without a closing quote, `end` is npos and the address runs to the end of the page.
        const std::size_t end = page.find('"', start);
        std::string address(page.substr(start, end == std::string_view::npos ? end : end - start));
        // The search resumes one past the "&" just written, so each entity is decoded once:
        // "a&amp;amp;b" becomes "a&amp;b", not "a&b".
        for (std::size_t at = address.find("&amp;"); at != std::string::npos;
             at = address.find("&amp;", at + 1))
            address.replace(at, 5, "&");
        add_unique(addresses, std::move(address));
    }
    if (const json::Array* resources = json::array_at(&document, "resources"))
        for (const json::Value& entry : *resources) {
            // Both are optional; a missing or non-integer member equals none of the numbers below,
            // so such an entry is skipped.
            const auto type = json::integer_at(entry, "type");
            const auto kind = json::integer_at(entry, "resourceType");
            const json::Value* file_name = entry.find("fileName");
            if (!is_true_at(entry, "deleted") && is_true_at(entry, "includeHeader") &&
                (type == 5 || type == 6) && (kind == 1 || kind == 3) && file_name != nullptr &&
                file_name->is_string())
                add_unique(addresses, file_name->as_string());
        }
    collect_widget_urls(player_document, addresses);
    return addresses;
}

// Compares what follows the first "//", in lower case, with the allowed prefixes, so the scheme
// and letter case do not matter. Each prefix has a "/" after the host, so a longer host name that
// merely begins the same way does not match.
bool allowed_for_google_ads(std::string_view address) {
    const std::size_t slashes = address.find("//");
    const std::string rest = text::ascii_lowercase(
        slashes == std::string_view::npos ? address : address.substr(slashes + 2));
    return std::any_of(std::begin(google_ads_allowed), std::end(google_ads_allowed),
                       [&](std::string_view prefix) { return rest.starts_with(prefix); });
}

// What one walk over the document collects; scan_ad_actions passes the same object through its
// whole recursion.
struct AdScan {
    std::uint64_t exit_count = 0;
    std::uint64_t click_tag_uses = 0;
    bool loops_to_scene = false;
    // Pairs of (timeline holding the action, timeline it targets), both as compact JSON text;
    // has_timeline_cycle reads them as edges of a graph.
    std::vector<std::pair<std::string, std::string>> timeline_links;
};

// The caller must have checked that `action_data` exists, since it is dereferenced here untested.
// Exits count wherever they stand; the loop and link facts need a `context`, the id of the
// timeline whose triggers lead to the action.
void note_ad_action(const json::Value& action, const std::optional<std::string>& context,
                    AdScan& scan) {
    const std::int64_t code = json::integer_at(action, "action").value_or(0);
    const json::Value& data = *action.find("action_data");
    if (code == 101) {
        ++scan.exit_count;
        if (is_true_at(data, "use_click_tag"))
            ++scan.click_tag_uses;
    }
    if (!context)
        return;
    if (code == 100)
        scan.loops_to_scene = true;
    // The target is written the same way as timeline_id_text writes ids, so equal ids give equal
    // text. The number 5 and the string "5" stay different, as the string keeps its quotes.
    if (code == 1 || code == 3 || code == 7)
        if (const json::Value* target = data.find("timeline_id");
            target != nullptr && !target->is_null())
            scan.timeline_links.emplace_back(*context, json::write_compact(*target));
}

std::optional<std::string> timeline_id_text(const json::Value& timeline) {
    const json::Value* id = timeline.find("id");
    if (id == nullptr)
        return std::nullopt;
    return json::write_compact(*id);
}

// `context` is what the value inherits; `in_timelines` marks items of a
// `timelines` array.
// `current` is the nearest enclosing timeline's id.
void scan_ad_actions(const json::Value& value, const std::optional<std::string>& context,
                     const std::optional<std::string>& current, bool in_timelines, AdScan& scan,
                     int depth) {
    // Each array and each object adds one level. Values nested deeper than 512 are left out of the
    // scan, which bounds the recursion.
    if (depth > 512)
        return;
    if (value.is_array()) {
        for (const json::Value& item : value.as_array())
            scan_ad_actions(item, context, current, in_timelines, scan, depth + 1);
        return;
    }
    if (!value.is_object())
        return;
    // An object counts as a timeline by its place in a `timelines` array or by having `triggers`.
    // If it has no id, `own` is empty rather than the outer timeline's id, so its actions are not
    // credited to the wrong timeline.
    const bool is_timeline = in_timelines || value.find("triggers") != nullptr;
    const std::optional<std::string> own = is_timeline ? timeline_id_text(value) : current;
    if (const json::Value* data = value.find("action_data");
        data != nullptr && data->is_object() && value.find("action") != nullptr) {
        // An action outside of triggers normally has no context. With event 153 it takes the
        // nearest timeline's id instead, so its links join the graph as well.
        std::optional<std::string> action_context = context;
        if (!action_context && json::integer_at(value, "event") == 153)
            action_context = own;
        note_ad_action(value, action_context, scan);
    }
    // Only `triggers` switches the context to this timeline; other members inherit it unchanged.
    // The `timelines` flag passes through the array to its items but not on to their members.
    for (const auto& [key, member] : value.as_object()) {
        if (key == "triggers")
            scan_ad_actions(member, is_timeline ? own : context, own, false, scan, depth + 1);
        else
            scan_ad_actions(member, context, own, key == "timelines", scan, depth + 1);
    }
}

// Depth-first search for a way back to a timeline on the current path. Links 1 to 2 and 2 to 1
// give true; 1 to 2, 1 to 3, 2 to 4 and 3 to 4 give false, because 4 is reached twice but has left
// the path in between.
bool has_timeline_cycle(const std::vector<std::pair<std::string, std::string>>& links) {
    std::map<std::string, std::vector<std::string>> graph;
    for (const auto& [from, to] : links)
        graph[from].push_back(to);
    std::set<std::string> visited;
    std::set<std::string> path;
    const auto search = [&](const auto& self, const std::string& node) -> bool {
        // This test must come before the `visited` one: a node on the path has been visited too,
        // so in the other order a cycle would return false.
        if (path.contains(node))
            return true;
        // `visited` is shared by the searches from every start. A node finished without a cycle
        // need not be followed again.
        if (!visited.insert(node).second)
            return false;
        path.insert(node);
        if (const auto found = graph.find(node); found != graph.end())
            for (const std::string& next : found->second)
                if (self(self, next))
                    return true;
        path.erase(node);
        return false;
    };
    for (const auto& [start, targets] : graph) {
        path.clear();
        if (search(search, start))
            return true;
    }
    return false;
}

void check_duration(const json::Value& player_document, std::vector<CheckFinding>& checks) {
    const json::Array* scenes = json::array_at(&player_document, "scenes");
    if (scenes == nullptr || scenes->empty())
        return;
    // The run is the first scene plus each following one whose predecessor has "aa" set. With
    // flags true, true, false, true it is 3: the third scene joins through the second, and its own
    // false ends the run.
    std::size_t run = 1;
    while (run < scenes->size() && is_true_at((*scenes)[run - 1], "aa"))
        ++run;
    std::uint64_t run_length = 0, longest = 0;
    for (std::size_t i = 0; i < scenes->size(); ++i) {
        const std::uint64_t length = exported_scene_length((*scenes)[i]);
        longest = std::max(longest, length);
        // Saturating, so huge lengths stay at the maximum instead of wrapping to a small total
        // that would pass.
        if (i < run)
            run_length = project::saturating::add_sizes(run_length, length);
    }
    // Two joined scenes of 60% of the limit each pass alone but make a run of 120%, which is
    // reported. A length equal to the limit is accepted.
    const bool run_counts = run >= 2 && run_length >= longest_ad_scene_ms + 1;
    const std::uint64_t total = run_counts ? std::max(run_length, longest) : longest;
    if (total > longest_ad_scene_ms)
        checks.push_back({CheckRule::duration, true, longest_ad_scene_ms, total,
                          long_scene_names(*scenes, run_counts, run)});
}

} // namespace

std::string ad_head_snippet(const HtmlSettings& settings, std::uint32_t width,
                            std::uint32_t height) {
    std::string snippet = "<meta name=\"ad.size\" content=\"width=" + std::to_string(width) +
                          ",height=" + std::to_string(height) + "\">";
    // The quoted address goes in without quotes added here, so script_safe_quote has to give a
    // complete script literal.
    if (has_click_tag(settings.target))
        snippet += "\n<script type=\"text/javascript\">var clickTag = " +
                   script_safe_quote(text::trim_white_space(settings.click_url)) + ";</script>";
    return snippet;
}

// Expects the page and the tag in lower case. Gives the position just after the tag's ">".
std::optional<std::size_t> find_tag_end(std::string_view lowered_page, std::string_view tag) {
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = lowered_page.find(tag, from);
        if (at == std::string_view::npos)
            return std::nullopt;
        const std::size_t after = at + tag.size();
        if (after < lowered_page.size()) {
            const char next = lowered_page[after];
            // The name must end here, so "<head" does not match "<header>"; the search then goes
            // on behind it.
            if (next == '\t' || next == '\n' || next == '\r' || next == ' ' || next == '>') {
                const std::size_t close = lowered_page.find('>', after);
                if (close != std::string_view::npos)
                    return close + 1;
            }
        }
        from = after;
    }
}

std::string insert_into_head(std::string_view page, std::string_view snippet) {
    const std::string lowered = text::ascii_lowercase(page);
    // Lowering ASCII letters keeps every byte position, so `end` is valid in the original page.
    // The tags are tried from the best place outwards; with none found, the snippet goes in front
    // of the page.
    for (const std::string_view tag : {"<head", "<html", "<!doctype"})
        if (const auto end = find_tag_end(lowered, tag))
            return std::string(page.substr(0, *end)) + "\n" + std::string(snippet) +
                   std::string(page.substr(*end));
    return std::string(snippet) + "\n" + std::string(page);
}

void prepare_ad_export(const json::Value& document, const json::Value& player_document,
                       std::string_view page, const HtmlSettings& settings,
                       std::vector<CheckFinding>& checks) {
    if (settings.target == HtmlTarget::web)
        return;
    std::vector<std::string> addresses = external_addresses(document, player_document, page);
    // Only this target has an allowed list; for the others each address found is reported.
    if (settings.target == HtmlTarget::google_ads)
        std::erase_if(addresses, allowed_for_google_ads);
    if (!addresses.empty())
        checks.push_back({CheckRule::external_url,
                          settings.target == HtmlTarget::campaign_manager_360, std::nullopt,
                          std::nullopt, addresses});

    AdScan scan;
    scan_ad_actions(document, std::nullopt, std::nullopt, false, scan, 0);
    if (settings.target == HtmlTarget::google_ads) {
        if (scan.exit_count > 0)
            checks.push_back({CheckRule::google_ads_exit, true, std::nullopt, scan.exit_count, {}});
    } else {
        if (text::trim_white_space(settings.click_url).empty())
            checks.push_back({CheckRule::click_tag, false, std::nullopt, std::nullopt, {}});
        // A click on the whole banner makes the click tag useful without an action, so its absence
        // from the actions matters only when that setting is off.
        if (!settings.click_whole_banner && scan.click_tag_uses == 0)
            checks.push_back({CheckRule::click_tag_unused, false, std::nullopt, std::nullopt, {}});
    }
    check_duration(player_document, checks);
    // Going back to a scene or a ring of timelines may repeat without end, so the lengths summed
    // by check_duration do not settle how long the ad plays.
    if (scan.loops_to_scene || has_timeline_cycle(scan.timeline_links))
        checks.push_back({CheckRule::unknown_duration, true, std::nullopt, std::nullopt, {}});
    if (const json::Value* layouts = player_document.find("b");
        layouts != nullptr && layouts->is_object() && !layouts->as_object().empty())
        checks.push_back({CheckRule::responsive, true, std::nullopt, std::nullopt, {}});
}

} // namespace kesmo::html_export
