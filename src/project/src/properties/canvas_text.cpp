/*
 * Applies a text edit made on the canvas, handed over as a JSON record of two actions, to the text
 * of the project's manifest. The manifest is first read as spans, so that just the scenes the
 * command needs are parsed, and the record is checked against itself, the project and the current
 * layout. The element is then rewritten in a copy of its layer, and the difference is spliced back
 * into the text. A second edit on top of that result adds animation keys where they are needed.
 * The outcome joins both edits, with splices that lead from the original text to the final one.
 */
#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/document/diff.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/model/animation/animated_values.hpp>
#include <kesmo/project/model/geometry/element_rect.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/properties/canvas_text.hpp>
#include <kesmo/project/properties/property_changes_at_time.hpp>
#include <kesmo/project/properties/text_format.hpp>
#include <kesmo/project/records/element_record.hpp>
#include <kesmo/project/records/overrides.hpp>
#include <kesmo/project/records/scene_layer.hpp>

namespace kesmo::project {

namespace {

// The two commands have a fixed order in the record: formatting first, unit counts second.
// check_record refuses them the other way round.
constexpr std::int64_t format_cmd = 1008;
constexpr std::int64_t units_cmd = 118;

// Parameter types of the stage's actions.
constexpr std::int64_t integer_param = 1; // or null
constexpr std::int64_t boolean_param = 4;
constexpr std::int64_t text_param = 5;
constexpr std::int64_t array_param = 8;

// Entry i is the type that parameter i must carry, and the length of the table is also the exact
// number of parameters expected. The leading array holds the element id and then the layer, so
// check_record can read it as an array without testing its kind again.
constexpr std::array<std::int64_t, 18> format_types = {
    array_param,   text_param,    boolean_param, boolean_param, boolean_param, boolean_param,
    integer_param, text_param,    integer_param, integer_param, integer_param, integer_param,
    integer_param, integer_param, integer_param, integer_param, integer_param, integer_param};
// A text that itself holds JSON describing the element, then the word count and the letter count.
constexpr std::array<std::int64_t, 3> units_types = {text_param, integer_param, integer_param};

// The value of one typed parameter; null is kept for integers.
Result<json::Value> read_typed_param(const json::Value& param, std::int64_t type) {
    const json::Value* value = param.find("value");
    bool fits = false;
    // The type stated by the parameter must equal the expected one before the value is looked at,
    // so a fitting value under another type is refused as well.
    if (value != nullptr && json::integer_at(param, "type") == type) {
        switch (type) {
        case integer_param:
            // Null passes here and stays null in the result, so a caller that needs a number has
            // to test for one, as check_record does for the unit counts.
            fits = value->is_null() || value->as_integer().has_value();
            break;
        case boolean_param:
            fits = value->is_bool();
            break;
        case text_param:
            fits = value->is_string();
            break;
        case array_param:
            fits = value->is_array();
            break;
        // A type not listed above leaves fits false, so it ends in the failure below.
        default:
            break;
        }
    }
    if (!fits)
        return fail("Invalid Canvas text parameters");
    return *value;
}

Result<std::vector<json::Value>> read_canvas_action_params(const json::Value& action,
                                                           std::span<const std::int64_t> types) {
    const json::Array* params = json::array_at(&action, "params");
    if (params == nullptr)
        return fail("Invalid Canvas action");
    // An action marked as undo is refused. A missing isUndoCmd, or one that is anything but true,
    // lets the action through.
    const json::Value* undo = action.find("isUndoCmd");
    if ((undo != nullptr && undo->is_true()) || params->size() != types.size())
        return fail("Invalid Canvas text operation");
    std::vector<json::Value> values;
    values.reserve(types.size());
    // The two lists were found equally long above, so one index serves both. The first parameter
    // that does not fit ends the whole read.
    for (std::size_t i = 0; i < types.size(); ++i)
        values.push_back(KESMO_TRY(read_typed_param((*params)[i], types[i])));
    return values;
}

// What the command reads of the manifest: the scene lists as spans of the
// text, and the few settings it needs parsed.
struct ManifestParts {
    // The spans below are positions in this very text and must not be applied to another one, such
    // as the text after the splice.
    SharedText text;
    std::vector<json::Span> scenes;
    std::vector<json::Span> across_scenes;
    // Holds a default value when the document has no such member; the later lookups in it then
    // find nothing.
    json::Value layout_breakpoints;
    bool auto_keyframe_mode = false;
    bool auto_keyframe_range = false;
};

// The project's text was checked whole when it was parsed, so its
// containers are read without a second check.
Result<std::vector<json::Span>> array_items(std::string_view text, const json::Span* span) {
    // A missing member and one that is not an array both read as an empty list. The caller notices
    // later, when the scene it looks for has no place in the list.
    if (span == nullptr)
        return std::vector<json::Span>{};
    json::Cursor cursor(text, *span, json::TextCheck::Done);
    if (KESMO_TRY(cursor.peek()) != json::Kind::array)
        return std::vector<json::Span>{};
    return json::read_raw_array_of_checked_text(text, *span);
}

// An absent member is not a failure but gives a default value. A member that is there but cannot
// be parsed does fail.
Result<json::Value> parse_member(std::string_view text, const json::RawObject& object,
                                 std::string_view name) {
    const json::Span* span = object.find(name);
    return span != nullptr ? json::parse(span->of(text)) : Result<json::Value>(json::Value());
}

Result<ManifestParts> read_manifest_parts(const Project& project) {
    ManifestParts parts;
    parts.text = KESMO_TRY(current_manifest_text(project));
    const std::string_view text = parts.text;
    // Reading the object raw gives the place of each member without building values for the
    // scenes, which would be wasted work for an edit of one element.
    const json::RawObject manifest =
        KESMO_TRY(json::read_raw_object_of_checked_text(text, json::Span{0, text.size()}));
    const json::Span* document_span = manifest.find("document");
    if (document_span == nullptr)
        return fail("Missing document");
    const json::RawObject document =
        KESMO_TRY(json::read_raw_object_of_checked_text(text, *document_span));
    parts.scenes = KESMO_TRY(array_items(text, document.find("scenes")));
    parts.across_scenes = KESMO_TRY(array_items(text, document.find("acrossScenes")));
    parts.layout_breakpoints = KESMO_TRY(parse_member(text, document, "layoutBreakpoints"));
    // Only a JSON true switches the setting on; a missing member or another kind of value counts
    // as off.
    parts.auto_keyframe_mode =
        KESMO_TRY(parse_member(text, document, "autoKeyframeMode")).is_true();
    parts.auto_keyframe_range =
        KESMO_TRY(parse_member(text, document, "autoKeyframeRange")).is_true();
    return parts;
}

// The scene at a place of a list, parsed from its stored text; nothing when
// there is none.
Result<std::optional<json::Value>> parse_scene_at(std::string_view text,
                                                  std::span<const json::Span> scenes,
                                                  std::optional<std::size_t> index) {
    // Covers both an unknown scene and a project list that is longer than the manifest's, so the
    // subscript below stays in range.
    if (!index || *index >= scenes.size())
        return std::nullopt;
    return KESMO_TRY(json::parse(scenes[*index].of(text)));
}

// Gives the place of the scene in the project's own list, which the caller then uses as the place
// in the manifest's scenes. That relies on both lists having the same order, which is why the main
// layer's id is compared again once its scene is parsed.
std::optional<std::size_t> scene_index(const Project& project, std::int64_t scene_id) {
    const std::vector<SceneEntry>& scenes = *project.scenes;
    for (std::size_t i = 0; i < scenes.size(); ++i)
        if (scenes[i].id == scene_id)
            return i;
    return std::nullopt;
}

// The two actions, checked as far as the record alone allows.
struct CheckedRecord {
    // Keeps all eighteen values, including the leading array from which the id and the layer below
    // were taken.
    std::vector<json::Value> format; // the formatting command's values
    std::int64_t element_id = 0;
    // 0 is the scene's own layer and 1 the across-scene layer. Other numbers get through
    // check_record and are refused when the command picks its span.
    std::int64_t layer = 0;
    TextUnits counts;
};

Result<CheckedRecord> check_record(const json::Value& record, std::int64_t scene_id) {
    // 2. The context.
    const json::Array* actions = json::array_at(&record, "actions");
    if (actions == nullptr)
        return fail("Missing Canvas text command");
    // The size is tested before the two subscripts, and the short-circuit keeps a record with
    // fewer actions from being indexed past its end. The symbol id must be present and equal to
    // -1.
    if (json::integer_at(record, "sceneId") != scene_id ||
        json::integer_at(record, "symbolResourceId") != -1 || actions->size() != 2 ||
        json::integer_at((*actions)[0], "cmd") != format_cmd ||
        json::integer_at((*actions)[1], "cmd") != units_cmd)
        return fail("Invalid Canvas text command context");

    // 3. The parameters, 4. the element.
    CheckedRecord checked;
    checked.format = KESMO_TRY(read_canvas_action_params((*actions)[0], format_types));
    const std::vector<json::Value> units =
        KESMO_TRY(read_canvas_action_params((*actions)[1], units_types));
    const json::Array& element = checked.format[0].as_array();
    // The length is tested first because the type check covered just the outer array, which may be
    // empty or hold other kinds of values.
    const std::optional<std::int64_t> id =
        element.size() > 0 ? element[0].as_integer() : std::nullopt;
    if (!id)
        return fail("Missing text element");
    const std::optional<std::int64_t> layer =
        element.size() > 1 ? element[1].as_integer() : std::nullopt;
    if (!layer)
        return fail("Missing text layer");
    checked.element_id = *id;
    checked.layer = *layer;

    // 5. The text units name the same element.
    const json::Value described = KESMO_TRY(json::parse(units[0].as_string()));
    // An optional is empty here when the parameter was null, which read_typed_param allows for
    // integers. The test below refuses that together with negative counts.
    const std::optional<std::int64_t> words = units[1].as_integer();
    const std::optional<std::int64_t> letters = units[2].as_integer();
    if (json::integer_at(described, "id") != *id ||
        json::integer_at(described, "sceneLayer") != *layer || !words || *words < 0 || !letters ||
        *letters < 0)
        return fail("Invalid Canvas text unit counts");
    // Both counts are known to be zero or more at this point, so the casts to an unsigned type
    // keep their values.
    checked.counts = {static_cast<std::size_t>(*words), static_cast<std::size_t>(*letters)};
    return checked;
}

// Whether any timeline of the scene holds a track of one of the codes in an
// animation entry of the element. Without one, and with auto-keyframe mode
// off, keying at the editor's time finds nothing to write (text channels
// keep their units), so its run of the edit driver, which reads the whole
// document, is left out.
bool has_tracks_of(const json::Value& scene, std::int64_t element_id,
                   std::span<const std::int64_t> codes) {
    // Entries are compared with the id as a JSON value, so an entry whose element_id is missing or
    // of another kind is passed over.
    const json::Value owner = json::Value::integer(element_id);
    for (const json::Value& timeline : json::array_at_key(scene.find("timelines"), "timelines"))
        for (const json::Value& layout : json::array_at_key(&timeline, "respAnims"))
            for (const json::Value& animation : json::array_at_key(&layout, "animations")) {
                const json::Value* id = animation.find("element_id");
                if (id == nullptr || *id != owner)
                    continue;
                // A track without an integer type is skipped, and the search stops at the first
                // track with a wanted code.
                for (const json::Value& track : json::array_at_key(&animation, "keyframes"))
                    if (const auto type = json::integer_at(track, "type");
                        type && std::find(codes.begin(), codes.end(), *type) != codes.end())
                        return true;
            }
    return false;
}

// The keys at the editor's time, as one run of the edit driver.
Result<EditOutcome<NoResult>> text_change_edit(const Project& project,
                                               const PropertyChangeAtTime& change) {
    // The driver hands over a parsed document and the change is made in it in place; there is no
    // result to report beyond whether the project changed.
    return apply_manifest_edit(project, [&](json::Value& document) {
        return apply_property_changes_at_time(document, change);
    });
}

} // namespace

// Up to two edits are made here: the layouts and text effects first, as a splice of one layer,
// then the keys through the edit driver. Each check comes before the first change to the project,
// and a record that changes nothing gives an outcome without a changed project.
Result<EditOutcome<CanvasTextChange>>
run_canvas_text_command(const Project& project, std::int64_t scene_id, const json::Value& record) {
    // 1. The manifest's parts, 2.-5. the record.
    const ManifestParts parts = KESMO_TRY(read_manifest_parts(project));
    const std::string_view text = parts.text;
    const CheckedRecord checked = KESMO_TRY(check_record(record, scene_id));
    const std::int64_t id = checked.element_id;

    // 6. The layer edited, and the scene whose timelines animate it.
    const std::optional<std::size_t> shown = scene_index(project, scene_id);
    // Marks the part of the text that gets parsed, edited and spliced back; the rest of the
    // manifest text is left as it is.
    std::optional<json::Span> edited_span;
    ElementLayer layer = ElementLayer::Main;
    if (checked.layer == 0) {
        if (!shown || *shown >= parts.scenes.size())
            return fail("Scene changed");
        edited_span = parts.scenes[*shown];
    } else if (checked.layer == 1) {
        if (!project.across_scene)
            return fail("Across-scene layer missing");
        if (parts.across_scenes.empty())
            return fail("Missing across-scene data");
        edited_span = parts.across_scenes.front();
        layer = ElementLayer::Across;
    } else {
        return fail("Unknown text layer");
    }
    const json::Value old_edited = KESMO_TRY(json::parse(edited_span->of(text)));
    // Confirms that the place taken from the project's list leads to the same scene in the text,
    // since the two are matched by position alone.
    if (layer == ElementLayer::Main && json::integer_at(old_edited, "id") != scene_id)
        return fail("Scene changed");
    std::optional<json::Value> across_scene;
    if (layer == ElementLayer::Across)
        across_scene = KESMO_TRY(parse_scene_at(text, parts.scenes, shown));
    // An across-scene element is animated by the timelines of the scene on show, not by its own
    // layer. The pointer is null when that scene is not in the list, and then no default timeline
    // is taken from it.
    const json::Value* animated_scene =
        layer == ElementLayer::Main ? &old_edited : (across_scene ? &*across_scene : nullptr);

    // 7. Editable where it lies.
    if (!locate_element(old_edited, id))
        return fail("The text element is locked or missing");

    // 8. The layout the stage edited in.
    const json::Value* mode = parts.layout_breakpoints.find("responsiveMode");
    const bool responsive = mode != nullptr && mode->is_true();
    const LayoutPair current = current_text_layout(parts.layout_breakpoints);
    const json::Value* stage_responsive = record.find("responsive");
    // The flag has to be there and agree with the document even when responsive mode is off. The
    // layout pairs are compared just in responsive mode.
    if (stage_responsive == nullptr || !stage_responsive->is_bool() ||
        stage_responsive->as_bool() != responsive ||
        (responsive && layout_pair_of(record) != current))
        return fail("The text layout has changed");

    // 9., 10. The editor's timeline and time.
    std::optional<std::int64_t> timeline_id;
    // A given timeline must be an integer and is not replaced by a default when it is malformed.
    // Without one, the animated scene's current timeline is used, and there may be none.
    if (const json::Value* given = json::present_at(&record, "editorTimeline")) {
        timeline_id = given->as_integer();
        if (!timeline_id)
            return fail("Invalid Canvas text timeline");
    } else if (animated_scene != nullptr) {
        timeline_id = json::integer_at(animated_scene->find("timelines"), "current_timeline");
    }
    std::uint32_t time = 0;
    if (const json::Value* given = json::present_at(&record, "editorTime")) {
        const std::optional<std::int64_t> ms = given->as_integer();
        // The limit keeps the cast below from wrapping: 4294967295 is still taken, while
        // 4294967296 would turn into 0 and is refused. A record without a time uses 0.
        if (!ms || *ms < 0 || *ms > std::numeric_limits<std::uint32_t>::max())
            return fail("Invalid Canvas text time");
        time = static_cast<std::uint32_t>(*ms);
    }

    // 11. What the animation shows at that time.
    const AnimatedValues animated =
        animated_values_of_element(animated_scene, layer, id, timeline_id, current, time)
            .value_or(AnimatedValues{});

    // 12., 13. The element.
    json::Value edited = old_edited;
    // The pointer leads into the copy, so old_edited stays as it was, both for the comparison in
    // the splice and for animated_scene, which may point to it.
    json::Value* element = find_element_by_id(edited, id);
    if (element == nullptr)
        return fail("Text element missing");
    // Has to be copied before the layouts are written, because the element is changed in place and
    // the keys need both states.
    const json::Value before = *element;
    // An element without a known type is refused too, since an empty optional differs from each of
    // the four types.
    const std::optional<ElementType> type = element_type_of(*element);
    if (type != ElementType::Text && type != ElementType::Div && type != ElementType::Shape &&
        type != ElementType::Freeform)
        return fail("Element does not support text");

    // 14. The layouts, the text effects and the duration.
    const std::optional<TextFit> fit = KESMO_TRY(read_text_fit(record.find("textFit"), *element));
    const std::vector<TextPropertyChange> changes =
        KESMO_TRY(text_property_changes(checked.format));
    const ChangedCodes changed =
        KESMO_TRY(write_text_layouts(*element, {changes, fit, current, responsive}));
    const json::Value after = *element;
    update_text_effect_counts(edited, id, current, responsive, checked.counts,
                              changed.contains(text_channel::html));

    // 15. The edited layer back over its span, parsed once.
    EditOutcome<CanvasTextChange> outcome{
        std::nullopt, CanvasTextChange{scene_id, {id}}, parts.text, {}};
    // Comparing the two values of the layer yields the new text together with its splices. When
    // nothing comes back, the outcome keeps the original text's project as unchanged and the keys
    // are made on that project.
    std::optional<SplicedText> spliced = KESMO_TRY(
        splice_json_change(text, *edited_span, old_edited, edited, json::TextCheck::Done));
    if (spliced) {
        Project parsed = KESMO_TRY(
            reparse_manifest(project, parts.text, std::move(spliced->text), spliced->splices));
        // Must follow the reparse and precede the move into the outcome, as the freshly parsed
        // project takes over state from the old one here.
        carry_over_project_state(parsed, project);
        outcome.changed = std::move(parsed);
        outcome.splices = std::move(spliced->splices);
    }

    // 16. The changes that need keys.
    json::Value keyed = json::Object{};
    json::Object formats;
    std::vector<std::int64_t> keyed_codes;
    // Members are named with true as a mere marker. If colour and font size need keys, keyed
    // becomes {"text_format": {"color": true, "font_size": true}} and keyed_codes holds the two
    // codes.
    for (auto [code, name] : {std::pair{text_channel::color, "color"},
                              std::pair{text_channel::highlight_color, "highlight_color"},
                              std::pair{text_channel::font_size, "font_size"},
                              std::pair{text_channel::letter_space, "letter_space"},
                              std::pair{text_channel::word_space, "word_space"}})
        if (property_needs_key(changes, animated, changed, code)) {
            formats.set(name, true);
            keyed_codes.push_back(code);
        }
    if (!formats.empty())
        keyed.as_object().set("text_format", std::move(formats));
    // The text itself is marked beside text_format, not inside it, but its code joins the same
    // list for the track search.
    if (property_needs_key(changes, animated, changed, text_channel::html)) {
        keyed.as_object().set("_canvas_text", true);
        keyed_codes.push_back(text_channel::html);
    }

    // 17. Keys, where a timeline can take them.
    if (keyed_codes.empty() || !timeline_id ||
        (!parts.auto_keyframe_mode && layer == ElementLayer::Main &&
         !has_tracks_of(edited, id, keyed_codes)))
        return outcome;
    // The keys have to be made on the edited project, or the first edit would be lost. The
    // reference may point into the outcome, so outcome.changed must not be replaced until the
    // driver has run.
    const Project& base = outcome.changed ? *outcome.changed : project;
    // Text channels keep their units, so no parent size is ever asked for.
    const ContainerSizes no_sizes;
    EditOutcome<NoResult> keys = KESMO_TRY(text_change_edit(
        base, PropertyChangeAtTime{base.timeline_easings, scene_id, layer, *timeline_id, time,
                                   parts.auto_keyframe_mode, parts.auto_keyframe_range, current,
                                   keyed, std::nullopt, before, after, no_sizes}));
    if (!keys.is_changed())
        return outcome;
    // The second run's splices count from the text after the first edit, so they are chained with
    // the first ones to count from the original. If the first edit changed nothing, they already
    // do.
    outcome.splices = outcome.changed ? chain_text_splices(text, std::move(outcome.splices),
                                                           std::move(keys.splices))
                                      : std::move(keys.splices);
    // This project was built on base and so holds the layout edit as well as the keys.
    outcome.changed = std::move(keys.changed);
    return outcome;
}

} // namespace kesmo::project
