/*
 * Reads and changes the loading indicator settings of a project. The reading side scans the
 * manifest text, turns just the needed members into trees and lays the stored properties over
 * built-in defaults. The updating side calls the reading side first, to learn whether the project
 * is a symbol, a child document or neither, because that decides where a setting is written and
 * which actions are accepted. Symbols are refused outright. Switching on a custom loader for the
 * first time also adds a new preloader document to the file set of the changed project.
 */
#include <array>
#include <cassert>
#include <cmath>
#include <string>
#include <utility>

#include <kesmo/json/embedded_json.hpp>
#include <kesmo/json/json_members.hpp>
#include <kesmo/project/document/container_id.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/document/output_settings.hpp>
#include <kesmo/project/document/timeline_display.hpp>
#include <kesmo/project/editing/edit.hpp>
#include <kesmo/project/history/history.hpp>
#include <kesmo/project/preloader/preloader.hpp>
#include <kesmo/project/records/built_in_data.hpp>

namespace kesmo::project {

namespace {

constexpr std::string_view refused = "Invalid loading indicator setting";

// Both ends are allowed values: a diameter of 50 or 400 passes, 49 or 401 does not.
struct IntegerBounds {
    std::string_view name;
    std::int64_t low;
    std::int64_t high;
};

// The `range` property is missing here because it may be a fraction; valid_properties checks it
// separately as a double.
constexpr std::array<IntegerBounds, 5> integer_properties{{
    {"diameter", 50, 400},
    {"density", 5, 160},
    {"speed", 1, 50},
    {"shape", 0, 4},
    {"color", -16777216, -1}, // opaque colours, 0xFF000000 to 0xFFFFFFFF
}};

// Colours are signed 32-bit numbers with the alpha byte on top: -14642970 is 0xFF2090E6, an opaque
// blue. These six members are the same ones valid_properties demands.
json::Value default_properties() {
    return json::Object{
        {"color", json::Value::integer(-14642970)}, {"density", json::Value::integer(9)},
        {"diameter", json::Value::integer(60)},     {"range", json::Value::integer(1)},
        {"shape", json::Value::integer(0)},         {"speed", json::Value::integer(1)},
    };
}

// All six properties must be present, so a partial object is refused even though
// loading_indicator_settings could fill its gaps. Members with other names are not looked at, and
// update_preloader then stores them with the rest.
bool valid_properties(const json::Value& value) {
    if (!value.is_object())
        return false;
    for (const IntegerBounds& bounds : integer_properties) {
        const json::Value* member = value.find(bounds.name);
        auto number = member ? member->as_integer() : std::nullopt;
        if (!number || *number < bounds.low || *number > bounds.high)
            return false;
    }
    const json::Value* range = value.find("range");
    auto number = range ? range->as_double() : std::nullopt;
    // A NaN fails here too, since both comparisons with it are false.
    return number && *number >= 0.1 && *number <= 2.0;
}

// A member of a raw object read as a tree, or nothing.
Result<std::optional<json::Value>>
member_value(std::string_view text, const json::RawObject& object, std::string_view name) {
    const json::Span* span = object.find(name);
    if (!span)
        return std::optional<json::Value>();
    // Just the member's own stretch of text is parsed. A missing member is a success holding an
    // empty optional, while malformed text is a failure, so callers can tell the two apart.
    return std::optional<json::Value>(KESMO_TRY(json::parse(span->of(text))));
}

// A fresh custom preloader: the new-project document sized to the project's
// stage, with a transparent scene and the spinner on.
std::string new_preloader_document(const json::Value& project_document) {
    auto parsed = json::parse(json::read_embedded_json(embedded::new_document_data_stream()));
    assert(parsed && "the new-project document is part of the program");
    json::Value manifest = std::move(*parsed);
    // Object members live in one sorted vector: references into the manifest
    // are taken only after its top-level members are in place.
    json::Value props;
    // The stored properties are copied out before the set calls below, which may move the members
    // that `stored` points into.
    if (const json::Value* stored = manifest.at_pointer("/document/defaultLoadingIndicatorProps"))
        props = *stored;
    manifest.as_object().set("loadingIndicatorProps", std::move(props));
    manifest.as_object().set("useLoadingIndicator", true);

    json::Value& document = manifest.as_object()["document"];
    set_pixel_per_second(document);
    document.as_object().set("containerID", new_container_id());
    const json::Value* width = project_document.find("width");
    const json::Value* height = project_document.find("height");
    // Copies are taken because each size is written twice, to the document and to its first
    // scene's box. A project without a width or height passes on a default-constructed value in
    // both places.
    json::Value stage_width = width ? *width : json::Value();
    json::Value stage_height = height ? *height : json::Value();
    document.as_object().set("width", stage_width);
    document.as_object().set("height", stage_height);
    // This pointer is looked up after the document's own members are set, because adding a member
    // could move `scenes` and leave the pointer dangling.
    json::Value* values = document.at_pointer("/scenes/0/respProps/0/values");
    assert(values && values->is_object() && "the new-project document has a scene layout");
    object_member(*values, "path").set("w", std::move(stage_width));
    object_member(*values, "path").set("h", std::move(stage_height));
    // Zero has no alpha, hence transparent; opaque black would be -16777216.
    object_member(*values, "background").set("fillStyle", json::Value::integer(0));
    return json::write_compact(manifest);
}

// A child document keeps its settings at the top level of its manifest,
// beside `document`.
Result<Project> update_child_document(const Project& project, std::string_view member,
                                      const json::Value& value) {
    auto outcome =
        KESMO_TRY(apply_manifest_members_edit(project, [&](json::Value& manifest) -> Result<void> {
            manifest.as_object().set(member, value);
            return {};
        }));
    // With no changed project in the outcome, the caller still needs a Project to carry on with,
    // so it gets a snapshot of the current one.
    if (!outcome.changed)
        return history_snapshot(project);
    return std::move(*outcome.changed);
}

} // namespace

Result<json::Value> loading_indicator_settings(const Project& project) {
    std::string text = KESMO_TRY(write_manifest_text(project));
    json::RawObject top = KESMO_TRY(json::read_raw_object(text));
    json::RawObject document;
    // If `document` is missing or is not an object, the raw object stays empty. The lookups below
    // then find nothing and the defaults apply, instead of the whole read failing.
    if (const json::Span* span = top.find("document"); span && text[span->start] == '{')
        document = KESMO_TRY(json::read_raw_object(text, *span));

    auto use_indicator = KESMO_TRY(member_value(text, top, "useLoadingIndicator"));
    // The mere presence of `useLoadingIndicator` marks a child document, whatever its value, even
    // when the role says otherwise.
    bool child = project.document_role == DocumentRole::Preloader || use_indicator.has_value();
    auto loader_type = KESMO_TRY(member_value(text, document, "loaderType"));
    auto stored = child ? KESMO_TRY(member_value(text, top, "loadingIndicatorProps"))
                        : KESMO_TRY(member_value(text, document, "defaultLoadingIndicatorProps"));

    json::Value properties = default_properties();
    // Stored members replace defaults one by one: a stored {"speed": 5} gives speed 5 and leaves
    // the other five at their defaults. The stored values are not range-checked here.
    if (stored && stored->is_object())
        for (auto& [name, member] : stored->as_object())
            properties.as_object().set(name, std::move(member));

    json::Object settings;
    settings.set("child", child);
    settings.set("custom", loader_type && loader_type->as_integer() == 1);
    // A project that is not a child has no `useLoadingIndicator` by the test above, so it reports
    // true here. A child whose value is not a boolean does too.
    settings.set("enabled",
                 use_indicator && use_indicator->is_bool() ? use_indicator->as_bool() : true);
    settings.set("properties", std::move(properties));
    settings.set("symbol", project.document_role == DocumentRole::Symbol);
    return json::Value(std::move(settings));
}

Result<Project> update_preloader(const Project& project, std::string_view action,
                                 const json::Value& value) {
    json::Value settings = KESMO_TRY(loading_indicator_settings(project));
    // The lookups of `symbol` and `child` are dereferenced unchecked because
    // loading_indicator_settings sets both on every successful return.
    if (settings.find("symbol")->is_true())
        return fail(std::string(refused));
    if (action == "properties" && !valid_properties(value))
        return fail(std::string(refused));

    // A child document accepts `enabled` and `properties`; `custom` is refused. The manifest edit
    // further down takes `custom` and `properties` and refuses `enabled`.
    if (settings.find("child")->is_true()) {
        if (action == "enabled" && value.is_bool())
            return update_child_document(project, "useLoadingIndicator", value);
        if (action == "properties")
            return update_child_document(project, "loadingIndicatorProps", value);
        return fail(std::string(refused));
    }

    // The new document is a file of its own, not part of the manifest, so the edit just hands it
    // out here. It joins the file set after the edit has succeeded.
    std::optional<std::string> created;
    auto outcome =
        KESMO_TRY(apply_manifest_edit(project, [&](json::Value& document) -> Result<void> {
            if (!document.is_object())
                return fail(std::string(refused));
            json::Object& record = document.as_object();
            if (action == "custom" && value.is_bool()) {
                record.set("loaderType", json::Value::integer(value.as_bool() ? 1 : 0));
                // Looked up after `loaderType` is set, since that call may move the record's
                // members. Switching off writes 0 but keeps `hasCustomLoader` and the file, so
                // switching on again reuses the existing preloader and creates nothing.
                const json::Value* has_loader = record.find("hasCustomLoader");
                if (value.as_bool() && !(has_loader && has_loader->is_true())) {
                    created = new_preloader_document(document);
                    record.set("hasCustomLoader", true);
                }
                return {};
            }
            if (action == "properties") {
                record.set("defaultLoadingIndicatorProps", value);
                return {};
            }
            return fail(std::string(refused));
        }));
    if (!outcome.changed)
        return history_snapshot(project);
    Project changed = std::move(*outcome.changed);
    // An entry already stored under this path is replaced.
    if (created)
        changed.file_set.insert_or_assign(std::string(preloader_document_path),
                                          FileSetEntry{std::move(*created), std::nullopt, false});
    return changed;
}

// Every other action, `enabled` included, gets the last name.
std::string_view preloader_undo_name(std::string_view action) {
    if (action == "properties")
        return "Change Loading Indicator Properties";
    if (action == "custom")
        return "Change Preloader Type";
    return "Use Loading Indicator";
}

} // namespace kesmo::project
