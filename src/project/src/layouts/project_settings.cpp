/*
 * Writes project settings into the document and keeps the selected breakpoints in step with the
 * container size. update_project switches the responsive mode first, then applies the other
 * settings one by one, then selects breakpoints from the sizes now in the document. That order
 * matters, since the last step reads what the earlier ones wrote.
 */
#include <array>
#include <utility>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/layouts/project_settings.hpp>
#include <kesmo/project/records/breakpoints.hpp>

namespace kesmo::project {

namespace {

// Settings stored as they are given, by their document member.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> copied_settings{{
    {"author", "author"},
    {"auto_fit", "autofit"},
    {"autoplay", "autoplay"},
    {"description", "description"},
    {"embed_system_fonts", "embedSytemFont"},
    {"keywords", "keywords"},
    {"title", "title"},
}};

// `center` is the sum of the two single-axis codes: 4 + 128 = 132.
constexpr std::array<std::pair<std::string_view, std::int64_t>, 4> alignments{{
    {"none", 0},
    {"horizontal", 4},
    {"vertical", 128},
    {"center", 132},
}};

// Tries the dimensions, then the alignment, then the table of copied settings. A name found in
// none of them is an error.
Result<void> apply_setting(json::Value& document, std::string_view name, const json::Value& value) {
    json::Object& members = document.as_object();
    if (name == "width" || name == "height") {
        const std::optional<std::int64_t> size = value.as_integer();
        // Both limits are themselves allowed, and a value that is not an integer fails the same
        // way.
        if (!size || *size < min_container_size || *size > max_container_size)
            return fail("Invalid project dimension");
        members.set(name, value);
        return {};
    }
    if (name == "alignment") {
        for (const auto& [text, code] : alignments)
            if (value.is_string() && value.as_string() == text) {
                members.set("align", json::Value::integer(code));
                return {};
            }
        return fail("Invalid alignment");
    }
    for (const auto& [setting, member] : copied_settings)
        if (name == setting) {
            members.set(member, value);
            return {};
        }
    return fail("Unknown project setting");
}

} // namespace

Result<json::Value> update_project(json::Value& document, const BreakpointState& state,
                                   const json::Value& arguments) {
    // 1.
    const json::Value* changes = arguments.find("changes");
    if (!changes || !changes->is_object())
        return fail("Missing project changes");

    // 2. The responsive switch comes first, so that sizes given with it win.
    bool select_by_size = true;
    // A mode equal to the present one changes nothing, and the selection by size still runs. After
    // a real switch it runs only if a width or height came along; otherwise the selection written
    // here stands.
    if (const json::Value* mode = changes->find("responsive_mode");
        mode && mode->is_bool() && mode->as_bool() != state.responsive) {
        write_breakpoint_state(document, state, state.current, mode->as_bool());
        select_by_size = changes->find("width") || changes->find("height");
    }

    // 3, 4.
    for (const auto& [name, value] : changes->as_object())
        if (name != "responsive_mode")
            KESMO_TRY(apply_setting(document, name, value));

    // 5. The selected layout follows the container size.
    if (select_by_size && is_responsive_mode(document.find("layoutBreakpoints"))) {
        // The mode was read again from the document because `state` still holds the one from
        // before the switch. Its breakpoint lists are still used here, as the settings do not
        // alter them.
        json::Object& record = json::object_member(document, "layoutBreakpoints");
        // An axis without a stored container size is looked up as 0.
        auto covering = [&](BreakpointAxis axis) {
            return json::Value::integer(breakpoint_covering(
                state.list(axis), document_container_size(document, axis).value_or(0)));
        };
        record.set("hCurrentId", covering(BreakpointAxis::Horizontal));
        record.set("vCurrentId", covering(BreakpointAxis::Vertical));
    }
    return describe_breakpoints(document);
}

} // namespace kesmo::project
