/*
 * Copies the style of one selected element to a clipboard shared through the session and pastes it
 * onto the selected elements. Copying keeps the editable, non-null style properties and the name
 * of the background's image, since a resource ID means something only within its own document.
 * Pasting takes its own copy under the clipboard's lock, points the background at a local image
 * when the documents differ, and narrows each property to the entries the target's record has. The
 * resulting updates build on one another in a working project, which is committed once.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>

#include <kesmo/app/edits/style_clipboard.hpp>
#include <kesmo/json/json_members.hpp>
#include <kesmo/project/properties/element_update.hpp>

namespace kesmo::app {

namespace {

// Beyond this a double's whole numbers are spaced apart.
constexpr double exact_whole_limit = 9e15;

// Decides whether one copied entry may go to the target. Outside "border" the target only needs to
// have the key; a border's length and dash entries also depend on the copied border's line_mode.
// It reads entries.copied without a null test, which next_pasteable_style_entry makes beforehand.
bool taken(const PasteableStyleEntries& entries, const std::string& key) {
    const auto accepts = [&](std::string_view name) {
        return entries.accepted.contains(std::string(name));
    };
    if (entries.group != "border")
        return accepts(key);
    const json::Value* mode = entries.copied->find("line_mode");
    const std::string_view line_mode =
        mode && mode->is_string() ? std::string_view(mode->as_string()) : std::string_view();
    // A length goes along only with a partial line: a copied line_mode of "dash" drops line_length
    // even where the target has that key.
    if (key == "line_length")
        return line_mode == "partial" && accepts(key);
    if (key == "dash_offset")
        return line_mode == "dash" && accepts(key);
    // The dash pattern is admitted by the target's dash_offset key, not by a dash_array key of its
    // own, and whatever the copied line_mode is.
    if (key == "dash_array")
        return accepts("dash_offset");
    return accepts(key);
}

// The properties a style is made of, in the order they are looked at.
constexpr std::array<std::string_view, 8> style_names = {
    "background", "border", "corner", "shadow", "filter", "clip", "text_format", "opacity"};

const char* const poisoned = SharedStyle::poisoned_message;

bool lists(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Text that does not parse as an unsigned number gives an empty optional, which differs from the
// expected value, so malformed and missing members both answer false.
bool unsigned_is(const json::Value* value, std::uint64_t expected) {
    return value && value->is_number() &&
           json::unsigned_value(value->number_text()) == std::optional(expected);
}

// The live images of the document, in order, each passed to `take` until it
// answers true.
template <class F>
void each_live_image(const Session& session, F&& take) {
    // The view is held in a local for the whole loop because the resources passed to take are
    // references into it. Without a document take is not called, and callers keep their empty
    // result.
    auto document = session.document_view();
    if (!document)
        return;
    for (const json::Value& resource : json::array_at_key(document->get(), "resources")) {
        const json::Value* deleted = resource.find("deleted");
        if (unsigned_is(resource.find("type"), 0) && !(deleted && deleted->is_true()) &&
            take(resource))
            return;
    }
}

// The name of the image a copied background shows, when it has one.
std::optional<std::string> background_image_name(const Session& session,
                                                 const json::Value& record) {
    const std::optional<std::int64_t> id =
        json::integer_at(json::member_at(&record, "background"), "image_resource_id");
    if (!id || *id <= 0)
        return std::nullopt;
    std::optional<std::string> name;
    each_live_image(session, [&](const json::Value& resource) {
        if (!unsigned_is(resource.find("id"), static_cast<std::uint64_t>(*id)))
            return false;
        if (const json::Value* text = resource.find("name"); text && text->is_string())
            name = text->as_string();
        // The ID has been found, so the search ends here even if the image has no usable name; the
        // result is then empty.
        return true;
    });
    return name;
}

// A background copied from another document points at this document's
// image of the same name; an image background without one is left out,
// any other shows no image.
void adapt_background(const Session& session, const CopiedStyle& copied, json::Object& properties) {
    json::Value* background = properties.find("background");
    if (!background || !background->is_object())
        return;
    // The name is present only if the source background showed a live, named image at the time of
    // copying. The first live image here with that name wins, even if later ones share it.
    if (copied.image_name) {
        std::optional<std::uint64_t> id;
        each_live_image(session, [&](const json::Value& resource) {
            const json::Value* name = resource.find("name");
            if (!name || !name->is_string() || name->as_string() != *copied.image_name)
                return false;
            if (const json::Value* own = resource.find("id"); own && own->is_number())
                id = json::unsigned_value(own->number_text());
            return true;
        });
        // IDs are stored as signed integers, so one above INT64_MAX cannot be written and is
        // treated like a missing image.
        if (id && *id <= static_cast<std::uint64_t>(INT64_MAX)) {
            background->as_object().set("image_resource_id",
                                        json::Value::integer(static_cast<std::int64_t>(*id)));
            return;
        }
    }
    // The record names the kind of fill "fill"; "type" is read as well.
    const auto shows_image = [&](std::string_view key) {
        const json::Value* kind = background->find(key);
        return kind && kind->is_string() && kind->as_string() == "image";
    };
    if (shows_image("fill") || shows_image("type"))
        properties.erase("background");
    else
        background->as_object().set("image_resource_id", json::Value::integer(0));
}

// The change one copied property makes on an element with this record, or
// nothing when the element takes none of it.
std::optional<json::Value> style_change(const std::string& name, const json::Value& value,
                                        const json::Value& record) {
    // Plain values such as a number replace the target's value whole; only objects are filtered
    // entry by entry.
    if (!value.is_object())
        return value;
    const json::Value* own = record.find(name);
    if (!own || !own->is_object())
        return std::nullopt;
    PasteableStyleEntries entries{name, &value.as_object(), {}};
    // The target's own keys form the accepted set, so a paste adds no entry the element lacks. If
    // its border has no dash_offset, both dash_offset and dash_array of a copied dashed border are
    // dropped.
    for (const auto& [key, member] : own->as_object())
        entries.accepted.insert(key);
    // A fill without a gradient reads no stops, which no edit takes back:
    // the stops go only with a gradient of its own.
    if (name == "background") {
        const json::Value* stops = value.find("gradient_stops");
        // Zero or one stop counts as no gradient, as does a value that is not an array. With two
        // or more, the stops stay accepted if the target has the key.
        if (stops && (!stops->is_array() || stops->as_array().size() < 2))
            entries.accepted.erase("gradient_stops");
    }
    json::Object applied;
    while (auto entry = next_pasteable_style_entry(entries))
        applied.set(entry->first, std::move(entry->second));
    // An empty object would still be sent as an update and counted as pasted, so it is reported as
    // no change instead.
    if (applied.empty())
        return std::nullopt;
    return json::Value(std::move(applied));
}

} // namespace

bool style_copyable(const Session& session, const SelectionProperties& properties) {
    // Exactly one element must be selected, and being able to edit "locked" alone does not count
    // as having a style.
    return session.editable() && session.selection.size() == 1 && properties.record.is_object() &&
           std::any_of(properties.editable.begin(), properties.editable.end(),
                       [](const std::string& name) { return name != "locked"; });
}

bool style_copied(const Session& session) {
    if (!session.style_clipboard)
        return false;
    bool filled = false;
    // The call to with runs before filled is read, as && works from left to right. A clipboard
    // that cannot be entered therefore answers false, like an empty one.
    return session.style_clipboard->with([&](const std::optional<CopiedStyle>& copied) {
        filled = copied.has_value();
    }) && filled;
}

CopiedStyle style_of(const Session& session, const SelectionProperties& properties) {
    CopiedStyle copied{session.document_id, std::nullopt, {}};
    if (!properties.record.is_object())
        return copied;
    for (std::string_view name : style_names) {
        const json::Value* value = properties.record.find(name);
        if (!lists(properties.editable, name) || !value || value->is_null())
            continue;
        // The conversion runs on a copy, leaving the record that was passed in as it was read.
        json::Value stored = *value;
        whole_numbers_to_integers(stored);
        copied.properties.set(name, std::move(stored));
    }
    // The name comes from the full record, so it can be set although the background was not
    // copied; adapt_background then finds no background and does nothing.
    copied.image_name = background_image_name(session, properties.record);
    return copied;
}

Result<json::Value> copy_style(Session& session) {
    const SelectionProperties properties = read_element_properties(session);
    if (!style_copyable(session, properties))
        return fail("Select one element to copy its style");
    CopiedStyle copied = style_of(session, properties);
    // The names are gathered before the style is moved into the clipboard slot, after which copied
    // must not be read. A session without a clipboard still gets the names back.
    json::Array names;
    for (const auto& [name, value] : copied.properties)
        names.emplace_back(name);
    if (session.style_clipboard &&
        !session.style_clipboard->with(
            [&](std::optional<CopiedStyle>& slot) { slot = std::move(copied); }))
        return fail(poisoned);
    return json::Value(std::move(names));
}

Result<json::Value> paste_style(Session& session) {
    if (!session.editable())
        return fail("This project is open for inspection");
    if (!session.current_scene)
        return fail("No active scene");
    const std::int64_t scene = *session.current_scene;
    std::optional<json::Object> properties;
    bool open = session.style_clipboard != nullptr;
    // Read and adapted under the clipboard's lock; the edits run after it.
    if (open)
        open = session.style_clipboard->with([&](const std::optional<CopiedStyle>& copied) {
            if (!copied)
                return;
            // A copy is adapted, so the shared style keeps its original image ID for a later paste
            // into its source document.
            properties = copied->properties;
            if (copied->source_document != session.document_id)
                adapt_background(session, *copied, *properties);
        });
    // A missing clipboard is reported below as having no style; this message is for one that
    // exists but could not be entered.
    if (session.style_clipboard && !open)
        return fail(poisoned);
    if (!properties)
        return fail("No style to paste");
    const std::int64_t timeline = KESMO_TRY(session_scene(session, scene));

    const std::vector<ElementPair> selection = session.selection;
    std::optional<project::Project> built;
    std::int64_t pasted = 0;
    for (const ElementPair& pair : selection) {
        // read_element_properties works from the session's selection, so that is narrowed to one
        // element at a time. The loop has no early return, which guarantees that the full
        // selection is put back after it, before the commit can fail.
        session.selection = {pair};
        const SelectionProperties target = read_element_properties(session);
        if (!target.record.is_object())
            continue;
        for (const auto& [name, value] : *properties) {
            if (!lists(target.editable, name))
                continue;
            std::optional<json::Value> change = style_change(name, value, target.record);
            if (!change)
                continue;
            project::ElementUpdate update;
            update.scene_id = scene;
            update.across = pair.second == 1;
            update.element_id = pair.first;
            update.timeline_id = timeline;
            update.time_ms = session.playhead_ms;
            update.changes = json::Object::from_unsorted({{name, std::move(*change)}});
            update.full_update = true;
            auto outcome =
                project::update_element_properties(built ? *built : session.project(), update);
            // A refused property is skipped and the rest go on, so one element's refusal does not
            // cost the others their paste.
            if (!outcome)
                continue;
            // This counts accepted property updates, not elements: opacity and shadow taken by two
            // elements give 4. It rises even if the update changed nothing.
            ++pasted;
            // The next update starts from this project, so properties pasted earlier are kept.
            if (outcome->changed)
                built = std::move(*outcome->changed);
        }
    }
    session.selection = selection;

    bool changed = false;
    if (built)
        changed = KESMO_TRY(commit_session_edit(
            session,
            SessionEdit{replacement_outcome(session.project(), std::move(built)), scene, {}},
            "Paste Style", true, 0));
    return json::Value(json::Object::from_unsorted(
        {{"changed", changed}, {"pasted", json::Value::integer(pasted)}}));
}

void whole_numbers_to_integers(json::Value& value) {
    if (value.is_number()) {
        const double x = json::double_value(value.number_text());
        // Turns 2.0 into 2 and leaves 2.5 alone. The finite test and the limit come before the
        // cast, which would be undefined for values outside the 64-bit range; a value of exactly
        // 9e15 stays as it is.
        if (std::isfinite(x) && std::fabs(x) < exact_whole_limit && x - std::trunc(x) == 0)
            value = json::Value::integer(static_cast<std::int64_t>(x));
    } else if (value.is_array()) {
        for (json::Value& item : value.as_array())
            whole_numbers_to_integers(item);
    } else if (value.is_object()) {
        for (auto& [key, member] : value.as_object())
            whole_numbers_to_integers(member);
    }
}

std::optional<std::pair<std::string, json::Value>>
next_pasteable_style_entry(PasteableStyleEntries& entries) {
    if (!entries.copied)
        return std::nullopt;
    while (entries.next < entries.copied->size()) {
        // The cursor moves on whether or not the entry is taken, so each call resumes after the
        // last entry looked at and the loop ends. The map behind copied must not change between
        // calls.
        const auto& [key, value] =
            *std::next(entries.copied->begin(), static_cast<std::ptrdiff_t>(entries.next++));
        if (taken(entries, key))
            return std::pair{key, value};
    }
    return std::nullopt;
}

} // namespace kesmo::app
