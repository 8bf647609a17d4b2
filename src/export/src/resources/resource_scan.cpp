/*
 * Walks the JSON of a project document to find the resource ids it uses, the images that actions
 * swap in and the images marked as inline SVG, and picks free file names in a folder. The action
 * and SVG walks add to a result the caller passes in, so several calls can build up one answer.
 * For names, folder_names gives the starting set and unique_file_name adds what it hands out, so
 * calls for one folder must share that set.
 */
#include <sys/stat.h>

#include <kesmo/export/images/image_reduction.hpp>
#include <kesmo/export/player/player_document.hpp>
#include <kesmo/export/resources/resource_scan.hpp>
#include <kesmo/json/json_members.hpp>
#include <kesmo/project/records/element_record.hpp>
#include <kesmo/text/normalization.hpp>

namespace kesmo::html_export {

namespace fs = std::filesystem;
using project::ElementType;

namespace {

constexpr std::int64_t change_image_action = 104;
constexpr std::int64_t inline_svg_image = 2;

// Doesn't follow a symbol into its content; collect_resource_ids reaches that through the
// `resources` list.
void collect_element_ids(const json::Value& element, std::set<std::int64_t>& ids) {
    if (std::optional<std::int64_t> id = json::integer_at(element, "resourceId"))
        ids.insert(*id);
    for (const json::Value& child : json::array_at_key(&element, "children"))
        collect_element_ids(child, ids);
}

void collect_document_ids(const json::Value& document, std::set<std::int64_t>& ids) {
    for (std::string_view layer : {"scenes", "acrossScenes"})
        for (const json::Value& scene : json::array_at_key(&document, layer))
            collect_element_ids(scene, ids);
}

// An `element_id` may be a number or a list: 12 and [12, 15] both give 12, and an empty list gives
// nothing.
std::optional<std::int64_t> first_integer_or_integer(const json::Value* value) {
    if (value == nullptr)
        return std::nullopt;
    if (value->is_array())
        return value->as_array().empty() ? std::nullopt : value->as_array().front().as_integer();
    return value->as_integer();
}

// The pointer leads into `resources`, so it holds only while that value is left unchanged. Null
// means that no entry has the id.
const json::Value* symbol_entry(const json::Value& resources, std::int64_t id) {
    if (resources.is_array())
        for (const json::Value& entry : resources.as_array())
            if (json::integer_at(entry, "id") == id)
                return &entry;
    return nullptr;
}

// `depth` counts symbols entered, not element nesting: children go on with the same depth, and the
// scenes of a symbol get one more.
void collect_inline(const json::Value& element, const json::Value& resources,
                    InlineSvgImages& found, int depth) {
    if (std::optional<std::int64_t> resource = json::integer_at(element, "resourceId")) {
        const std::optional<ElementType> type = project::element_type_of(element);
        if (type == ElementType::Image &&
            json::integer_at(element, "imageType") == inline_svg_image) {
            found.image_ids.insert(*resource);
            if (std::optional<std::int64_t> id = json::integer_at(element, "id"))
                found.element_ids.insert(*id);
        } else if (type == ElementType::Symbol && depth < max_symbol_depth &&
                   found.visited_symbols.insert(*resource).second) {
            // The insert above fails for a symbol already seen, so one that contains itself ends
            // the walk and one placed twice is read once. The depth is tested before the insert,
            // so a symbol met at the limit isn't marked and can still be entered from a shallower
            // place.
            if (const json::Value* entry = symbol_entry(resources, *resource))
                for (const json::Value& scene :
                     json::array_at_key(json::member_at(entry, "symbolData"), "scenes"))
                    collect_inline(scene, resources, found, depth + 1);
        }
    }
    for (const json::Value& child : json::array_at_key(&element, "children"))
        collect_inline(child, resources, found, depth);
}

} // namespace

// The content of a symbol in the `resources` list counts even if no scene places that symbol.
std::set<std::int64_t> collect_resource_ids(const json::Value& document) {
    std::set<std::int64_t> ids;
    collect_document_ids(document, ids);
    for (const json::Value& entry : json::array_at_key(&document, "resources"))
        if (const json::Value* data = entry.find("symbolData"))
            collect_document_ids(*data, ids);
    return ids;
}

void collect_change_image_actions(const json::Value& value, std::vector<ChangeImagePair>& pairs) {
    if (value.is_array()) {
        for (const json::Value& item : value.as_array())
            collect_change_image_actions(item, pairs);
        return;
    }
    if (!value.is_object())
        return;
    if (json::integer_at(value, "action") == change_image_action) {
        const json::Value* data = value.find("action_data");
        std::optional<std::int64_t> element =
            first_integer_or_integer(json::member_at(data, "element_id"));
        std::optional<std::int64_t> resource = json::integer_at(data, "resourceId");
        if (element && resource)
            pairs.push_back({*element, *resource});
    }
    // The members of a matching action are searched too, so actions nested inside its data are
    // found. Pairs keep the order of the walk, and duplicates stay.
    for (const auto& [key, member] : value.as_object())
        collect_change_image_actions(member, pairs);
}

// `found` also remembers the visited symbols, so passing the same one for several scenes reads a
// shared symbol once.
void collect_inline_svg_images(const json::Value& element, const json::Value& resources,
                               InlineSvgImages& found) {
    collect_inline(element, resources, found, 0);
}

// A folder that can't be opened gives an empty set, and an error on the way ends the list with the
// names read so far; neither is reported.
TakenNames folder_names(const fs::path& folder) {
    TakenNames names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.insert(text::unicode_lowercase(it->path().filename().string()));
    return names;
}

// If "logo.png" is taken, tries "logo_1.png", then "logo_2.png". Only the last dot splits the
// name, so "a.tar.gz" becomes "a.tar_1.gz", and a leading dot doesn't count, so ".rules" becomes
// ".rules_1".
std::string unique_file_name(const fs::path& folder, std::string_view name, TakenNames& taken) {
    const std::size_t dot = name.rfind('.');
    const bool has_extension = dot != std::string_view::npos && dot > 0;
    const std::string_view stem = has_extension ? name.substr(0, dot) : name;
    const std::string_view suffix = has_extension ? name.substr(dot) : std::string_view();
    auto is_taken = [&](const std::string& candidate) {
        struct stat metadata {};
        // lstat doesn't follow links, so a link whose target is gone still makes its name taken.
        // The set holds lowercase names, so "Logo.png" clashes with "logo.png" even where the file
        // system tells them apart.
        return ::lstat((folder / candidate).c_str(), &metadata) == 0 ||
               taken.contains(text::unicode_lowercase(candidate));
    };
    std::string candidate(name);
    for (std::uint64_t n = 1; is_taken(candidate); ++n)
        candidate = std::string(stem) + "_" + std::to_string(n) + std::string(suffix);
    // Reserved at once, so the next call can't return this name even if the file isn't written
    // yet.
    taken.insert(text::unicode_lowercase(candidate));
    return candidate;
}

void add_report_file(PublishContext& context, const fs::path& file, std::uint64_t source_bytes,
                     std::uint64_t webp_bytes) {
    context.webp.push_back({report_path(context.export_folder, file), source_bytes, webp_bytes});
}

} // namespace kesmo::html_export
