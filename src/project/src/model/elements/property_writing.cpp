/*
 * Applies a JSON change object to one element record, in place, checking values as it goes.
 * create_element_properties first takes a snapshot of the layouts, then writes geometry, the pin
 * and the remaining members in that order. Size coupling, geometry and pin share that snapshot
 * through BoxChange and PinChange, so they work from the layouts as they were before the change.
 * The other members go through write_member, which handles special cases and hands the rest to the
 * catalogue. Errors travel back as Result, and writes made before an error stay in the element.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>

#include <kesmo/project/model/elements/element_fields.hpp>
#include <kesmo/project/model/elements/property_writing.hpp>
#include <kesmo/project/records/catalogue.hpp>
#include <kesmo/project/records/element_record.hpp>
#include <kesmo/project/records/layout_write.hpp>
#include <kesmo/project/records/value_checks.hpp>
#include <kesmo/text/unicode.hpp>

namespace kesmo::project {

namespace {

// The matched label is cast straight to the unit code, so the order here has to agree with the
// values in unit_code.
constexpr std::array<std::string_view, 3> unit_labels{"px", "percent", "auto"};
// The order carries meaning here too: the matched label is cast to the pin code that set_pin
// receives.
constexpr std::array<std::string_view, 4> pin_labels{"top_left", "top_right", "bottom_right",
                                                     "bottom_left"};
// Positions in box_members, which runs x, y, width, height. read_units also uses this one as the
// border between positions and sizes, so the two sizes must stay last.
constexpr int width_member = 2;
constexpr int height_member = 3;

using Units = std::array<std::optional<std::int64_t>, 4>;

bool is_box_member(std::string_view name) {
    return std::any_of(box_members.begin(), box_members.end(),
                       [&](const BoxMemberKeys& member) { return member.name == name; });
}

// Step 4: the units the change sets, by box member.
Result<Units> read_units(const json::Value& change) {
    // An empty entry means the change leaves that unit alone. It differs from an entry that holds
    // code 0, which still causes a geometry write later.
    Units units{};
    const json::Value* given = change.find("units");
    if (given == nullptr)
        return units;
    if (!given->is_object())
        return fail("Expected a property object");
    for (const auto& [name, unit] : given->as_object()) {
        auto member = std::find_if(box_members.begin(), box_members.end(),
                                   [&](const BoxMemberKeys& box) { return box.name == name; });
        if (member == box_members.end())
            return fail("Unknown geometry unit");
        const auto code = static_cast<std::int64_t>(KESMO_TRY(expect_one_of(unit, unit_labels)));
        const int index = static_cast<int>(member - box_members.begin());
        // Positions 0 and 1 are x and y, so "auto" for x is refused while for width, at position
        // 2, it passes.
        if (code == unit_code::automatic && index < width_member)
            return fail("Only width or height may be automatic");
        units[static_cast<std::size_t>(index)] = code;
    }
    return units;
}

// Unit codes as the coupling compares them: anything but percent and
// automatic counts as pixels.
std::int64_t coupling_unit(std::int64_t code) {
    return code == unit_code::percent || code == unit_code::automatic ? code : unit_code::pixels;
}

// A missing or non-numeric member reads as 0, which couple_sizes takes to mean that there is no
// stored ratio to keep.
double number_at(const json::Value& path, std::string_view key) {
    const json::Value* member = path.find(key);
    return member != nullptr ? member->as_double().value_or(0) : 0;
}

// Step 6: a change of width or height alone also sets the other side where
// the aspect ratio is locked or that side follows automatically.
// Only layouts that the given side's write reaches are coupled: a layout
// that keeps its own size for the given side keeps the other side too.
void couple_sizes(const json::Value& element, const json::Value& change, int given_member,
                  LayoutPair current, const LayoutValues& at_playhead,
                  const ContainerSizes& parent_sizes, BoxChange& box) {
    const int other_member = given_member == width_member ? height_member : width_member;
    const BoxMemberKeys& given_keys = box_members[static_cast<std::size_t>(given_member)];
    const BoxMemberKeys& other_keys = box_members[static_cast<std::size_t>(other_member)];
    const json::Value* locked_flag = element.find(keys::element::is_aspect_ratio_locked);
    const bool locked = locked_flag != nullptr && locked_flag->is_true();
    // The change must contain the given side, since the result of find is used unchecked; the
    // caller makes sure of it with has(). A value that is not a number counts as 0 here.
    const double given = change.find(given_keys.name)->as_double().value_or(0);

    // Set before the loop, so it can name a side for which no layout yields a value. That is why
    // the caller also tests whether derived is empty.
    box.derived_member = other_member;
    for (const auto& [layout, values] : at_playhead) {
        // A change made in the base layout also reaches the layouts without an inherit flag for
        // the given side's slot; a change made in another layout reaches that one alone. The flags
        // come from the snapshot, so it must hold the same layouts as at_playhead.
        const bool reached =
            layout == current ||
            (current.is_base() && !has_inherit_flag(box.snapshot.at(layout), given_keys.slot));
        if (!reached)
            continue;
        static const json::Value none;
        const json::Value* stored_path = values.find(keys::values::path);
        const json::Value& path = stored_path != nullptr ? *stored_path : none;
        // These are the units in effect before the change. The caller skips the coupling when the
        // change brings its own units, because the given number would then not be in the units
        // read here.
        const auto units = element_rect_units(path);
        const std::int64_t given_unit =
            coupling_unit(units[static_cast<std::size_t>(given_member)]);
        const std::int64_t other_unit =
            coupling_unit(units[static_cast<std::size_t>(other_member)]);
        if (given_unit == unit_code::automatic)
            continue;
        // Without a locked ratio the two sides are independent, unless the other one is automatic
        // and so depends on the given side.
        if (!locked && other_unit != unit_code::automatic)
            continue;
        // Percentages arrive as 0 to 100 but are worked with as fractions, so 25 becomes 0.25;
        // pixels stay as they are.
        const double n = given_unit == unit_code::percent ? given / 100 : given;
        const PixelSize parent = container_size_in(parent_sizes, layout);
        const double given_extent = given_member == width_member ? parent.width : parent.height;
        const double other_extent = given_member == width_member ? parent.height : parent.width;

        // What the result means follows the other side's unit: a width-to-height factor when
        // automatic, a fraction of the container when percent, and pixels otherwise.
        double derived;
        if (other_unit == unit_code::automatic) {
            // Tested before the lock, so a zero size yields factor 0 even with a locked ratio. It
            // also keeps a given height of 0 from becoming the divisor below.
            if (n == 0) {
                derived = 0;
            } else if (locked) {
                continue; // the stored factor keeps the ratio
            } else {
                // A new factor that keeps the other side's present size.
                const PixelRect present = element_rect_pixels(path, parent);
                // The factor is width over height whichever side is given. With a present box of
                // 300 by 150 pixels, a new width of 450 gives 450 / 150 = 3, and a new height of
                // 100 gives 300 / 100 = 3.
                const double new_pixels = given_unit == unit_code::percent ? n * given_extent : n;
                derived = given_member == width_member ? new_pixels / present.height
                                                       : present.width / new_pixels;
            }
        } else {
            // The stored sides supply the ratio: 100 wide and 50 high with a new width of 200
            // gives 200 * 50 / 100 = 100. This also holds across units, since n and g share one
            // unit: a stored width of 0.25 and height of 80 pixels with 50 percent given makes 0.5
            // * 80 / 0.25 = 160 pixels. If either stored side is 0 there is no ratio, and both
            // sides get the same size; 50 percent of an 800 pixel container width then makes a
            // height of 400 pixels.
            const double g = number_at(path, given_keys.key);
            const double o = number_at(path, other_keys.key);
            if (g != 0 && o != 0)
                derived = n * o / g;
            else if (given_unit == other_unit)
                derived = n;
            else if (given_unit == unit_code::percent)
                derived = n * given_extent;
            else
                // A pixel size given for a percent side: the other side takes
                // the same size in pixels, as a fraction of its own extent.
                derived = n / other_extent;
        }
        // A container or present side of 0 can make a division above infinite or NaN. Such a
        // layout gets no derived value, while the others keep theirs.
        if (std::isfinite(derived))
            box.derived.emplace(layout, derived);
    }
}

// Turns plain text into one HTML paragraph, with line feeds as line breaks. Empty text gives an
// empty string rather than an empty paragraph. Characters are visited once, so the ampersands of
// inserted entities are not escaped again, and the bytes of multi-byte UTF-8 characters pass
// through unchanged.
std::string escaped_paragraph(std::string_view text) {
    if (text.empty())
        return {};
    std::string html = "<p>";
    for (char c : text) {
        switch (c) {
        case '&':
            html += "&amp;";
            break;
        case '<':
            html += "&lt;";
            break;
        case '>':
            html += "&gt;";
            break;
        case '"':
            html += "&quot;";
            break;
        case '\n':
            html += "<br>";
            break;
        default:
            html += c;
        }
    }
    return html + "</p>";
}

// Accepts an empty tag, or an ASCII letter followed by letters, digits and hyphens: "h1" and
// "my-box" pass, "1a" and "a b" do not.
bool is_custom_tag(std::string_view tag) {
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    return tag.empty() || (letter(tag.front()) && std::all_of(tag.begin(), tag.end(), [&](char c) {
                               return letter(c) || (c >= '0' && c <= '9') || c == '-';
                           }));
}

// The custom element's `ch` pair (outer tag, inner HTML), completed first.
json::Array& custom_html(json::Value& element) {
    // Callers index slots 0 and 1 directly, so both must exist on return. A value that is not an
    // array is replaced, and a short array is filled up without losing its first entry. The
    // returned reference points into the element and holds only while this member stays in place.
    json::Value& ch = element.as_object()["ch"];
    if (!ch.is_array())
        ch = json::Array{};
    if (ch.as_array().empty())
        ch.as_array().push_back("div");
    if (ch.as_array().size() < 2)
        ch.as_array().push_back("");
    return ch.as_array();
}

void set_element_member(json::Value& element, std::string_view key, json::Value value) {
    set_if_changed(element.as_object()[key], std::move(value));
}

// The context shared by the writes of step 9. It holds references, so it must not outlive the call
// to create_element_properties that builds it.
struct Writing {
    json::Value& element;
    std::int64_t type;
    const NamesInUse& names;
    LayoutPair current;
};

// Passes the members one at a time to the catalogue under the group's name and stops at the first
// error; members written before that remain.
Result<void> write_group(const Writing& w, std::string_view group, const json::Value& members) {
    if (!members.is_object())
        return fail("Expected a property object");
    for (const auto& [name, value] : members.as_object())
        KESMO_TRY(write_catalogue_property(w.element, w.current, w.type, group, name, value));
    return {};
}

// The members are written first, because the line check at the end reads the stored values of the
// current layout together with the change.
Result<void> write_border(const Writing& w, const json::Value& border) {
    KESMO_TRY(write_group(w, keys::values::border, border));
    const json::Value* style = border.find("style");
    // Choosing "none" or "solid" resets the dash line mode, unless the same change names a
    // line_mode, which then stands.
    if (style != nullptr && style->is_string() &&
        (style->as_string() == "none" || style->as_string() == "solid") &&
        border.find("line_mode") == nullptr)
        KESMO_TRY(reset_dash_line_mode(w.element, w.current));
    if (const json::Value* entries = w.element.find(keys::element::resp_props);
        entries != nullptr && entries->is_array())
        for (const json::Value& entry : entries->as_array())
            if (const json::Value* values = entry.find(keys::layout::values);
                values != nullptr && layout_ids(entry) == w.current)
                KESMO_TRY(check_border_line(*values, border, w.type));
    return {};
}

// Switches the widget to a URL or to inline source. The two exclude each other, so the chosen
// member takes the text and the other is emptied, and the resource members of an earlier choice
// are cleared. The string check comes first, so a value of the wrong type leaves the element
// untouched.
Result<void> write_html_source(json::Value& element, std::string_view member,
                               const json::Value& value) {
    const std::string_view text = KESMO_TRY(expect_string(value));
    const bool is_url = member == keys::element::url;
    set_element_member(element, keys::element::html_widget_type,
                       json::Value::integer(is_url ? 0 : 2));
    set_element_member(element, keys::element::useresource, false);
    set_element_member(element, keys::element::html_selected, "");
    element.as_object().erase(keys::element::resource_id);
    set_element_member(element, keys::element::url, is_url ? text : "");
    set_element_member(element, keys::element::srcdoc, is_url ? "" : text);
    return {};
}

// Step 9: one member of the change; the catalogue says which types take
// the members not every element has.
Result<void> write_member(const Writing& w, std::string_view name, const json::Value& value) {
    // Refuses a member that the catalogue does not allow for this element type. The branches below
    // call it before they write.
    auto takes = [&] { return ensure_element_takes(takes_own_key(w.type, name), name); };
    auto flag = [&](std::string_view key) -> Result<void> {
        set_element_member(w.element, key, KESMO_TRY(expect_boolean(value)));
        return {};
    };

    if (name == keys::values::background) {
        if (!value.is_object())
            return fail("Expected a property object");
        // The object check above precedes this, so a bad value adds no defaults. The defaults go
        // in before the group, so that the given members have the last word.
        fill_background_defaults(w.element);
        return write_group(w, name, value);
    }
    if (name == keys::values::border)
        return write_border(w, value);
    if (name == "shadow" || name == "filter" || name == "clip")
        return write_group(w, name, value);
    if (name == "corner") {
        KESMO_TRY(takes());
        return write_group(w, name, value);
    }
    if (name == "crop") {
        KESMO_TRY(takes());
        return write_group(w, name, value);
    }
    if (name == "text_format") {
        KESMO_TRY(takes());
        return write_group(w, name, value);
    }
    if (name == "visible")
        return flag(keys::element::is_visible);
    if (name == "locked")
        return flag(keys::element::is_locked);
    if (name == keys::element::autoplay) {
        KESMO_TRY(takes());
        return flag(name);
    }
    if (name == keys::element::controls || name == keys::element::preload ||
        name == keys::element::loop) {
        KESMO_TRY(takes());
        return flag(name);
    }
    if (name == keys::element::volume) {
        KESMO_TRY(takes());
        // Both the type check and the range check come before the write, so a volume such as 1.5
        // leaves the stored one alone.
        KESMO_TRY(expect_number_between(value, 0, 1));
        set_element_member(w.element, name, value);
        return {};
    }
    if (name == "alt") {
        KESMO_TRY(takes());
        set_element_member(w.element, name, json::Value(KESMO_TRY(expect_string(value))));
        return {};
    }
    if (name == keys::element::url || name == keys::element::srcdoc) {
        KESMO_TRY(takes());
        return write_html_source(w.element, name, value);
    }
    if (name == keys::element::name) {
        const std::string words = text::collapse_white_space(KESMO_TRY(expect_string(value)));
        const auto own_id = w.element.find(keys::element::id) != nullptr
                                ? w.element.find(keys::element::id)->as_integer()
                                : std::nullopt;
        // The element's own entry does not count, so writing its current name again is accepted.
        // An element without an integer id has no entry of its own, and then an equal name under
        // whatever id counts as taken.
        const bool taken = std::any_of(w.names.begin(), w.names.end(), [&](const auto& entry) {
            return entry.second == words && own_id != entry.first;
        });
        if (words.empty() || taken)
            return fail("Enter a unique, nonempty element name");
        set_element_member(w.element, name, words);
        return {};
    }
    if (name == "text") {
        // Plain text is escaped and wrapped in a paragraph before it is stored, whereas text_html
        // is passed on as markup in its given form.
        KESMO_TRY(takes());
        return write_text_html(w.element, w.current,
                               escaped_paragraph(KESMO_TRY(expect_string(value))));
    }
    if (name == "text_html") {
        KESMO_TRY(takes());
        return write_text_html(w.element, w.current, KESMO_TRY(expect_string(value)));
    }
    if (name == "outer_tag" || name == "inner_html") {
        KESMO_TRY(takes());
        const std::string_view text = KESMO_TRY(expect_string(value));
        // Checked before custom_html runs, so a refused tag does not cause the pair to be created
        // or completed.
        if (name == "outer_tag" && !is_custom_tag(text))
            return fail("Invalid custom HTML tag");
        set_if_changed(custom_html(w.element)[name == "outer_tag" ? 0 : 1], json::Value(text));
        return {};
    }
    if (name == "shape_adjustments") {
        KESMO_TRY(takes());
        return write_shape_adjustments(w.element, w.current, value);
    }
    if (name == "path") {
        KESMO_TRY(takes());
        return write_freeform_path(w.element, w.current, value);
    }
    // Names without a branch above are left to the catalogue, which gets an empty group name for
    // them.
    return write_catalogue_property(w.element, w.current, w.type, "", name, value);
}

} // namespace

Result<void> create_element_properties(json::Value& element, const json::Value& change,
                                       const NamesInUse& names, LayoutPair current,
                                       const ContainerSizes& parent_sizes,
                                       const Playhead* playhead) {
    // 1-3. The change, the element type and the members that exclude each other.
    if (!change.is_object())
        return fail("Expected a property object");
    const json::Value* type_value = element.find(keys::element::type);
    const auto type = type_value != nullptr ? type_value->as_integer() : std::nullopt;
    if (!type)
        return fail("Missing element type");
    auto has = [&](std::string_view name) { return change.find(name) != nullptr; };
    // Writing one source empties the other, so with both present the one later in name order would
    // silently win.
    if (has(keys::element::url) && has(keys::element::srcdoc))
        return fail("Choose one HTML widget source");
    if (has("text") && has("text_html"))
        return fail("Choose text or text_html");

    // The layouts as they were, and as they show at the playhead.
    const LayoutValues snapshot = layout_values_snapshot(element);
    // Without a playhead this is empty, and the size coupling below is skipped.
    const LayoutValues at_playhead =
        playhead != nullptr ? values_at_playhead(element, snapshot, *playhead) : LayoutValues{};

    // A scrolling text box starts its text at the top unless told otherwise.
    const json::Value* overflow = change.find("overflow");
    const json::Value* text_format = change.find("text_format");
    // Applies to Text elements. A vertical_align in the same change suppresses the default,
    // whatever its value; step 9 then writes the given one.
    if (overflow != nullptr && overflow->is_string() && overflow->as_string() == "scroll" &&
        *type == static_cast<std::int64_t>(ElementType::Text) &&
        (text_format == nullptr || text_format->find("vertical_align") == nullptr))
        KESMO_TRY(write_catalogue_property(element, current, *type, "text_format", "vertical_align",
                                           json::Value("top")));

    // 4-5. Units and pin.
    const Units units = KESMO_TRY(read_units(change));
    std::optional<std::int64_t> pin;
    if (const json::Value* given = change.find("pin"))
        pin = static_cast<std::int64_t>(KESMO_TRY(expect_one_of(*given, pin_labels)));

    // 6. Size coupling at the playhead.
    BoxChange box{snapshot, at_playhead, parent_sizes, change, units, std::nullopt, {}};
    // Couples when exactly one of width and height is given. With both given there is nothing to
    // derive, and new units or a new pin also rule it out.
    if (playhead != nullptr && has("width") != has("height") && !has("units") && !has("pin"))
        couple_sizes(element, change, has("width") ? width_member : height_member, current,
                     at_playhead, parent_sizes, box);

    // 7. Geometry, in the order x, y, width, height.
    for (int member = 0; member < 4; ++member) {
        const BoxMemberKeys& member_keys = box_members[static_cast<std::size_t>(member)];
        // A side is written if the change gives its number, its unit or a derived value. A lone
        // width of 200 on a locked element can therefore write both width and height.
        const bool derived = box.derived_member == member && !box.derived.empty();
        if (!has(member_keys.name) && !units[static_cast<std::size_t>(member)] && !derived)
            continue;
        KESMO_TRY(current_element_layout(element, current, member_keys.slot,
                                         [&](json::Value& values, LayoutPair layout) {
                                             return set_box_member(member, box, values, layout);
                                         }));
    }

    // 8. The pin, keeping the element in place.
    if (pin) {
        // Runs after the geometry, yet still carries the old layouts and the change itself, so
        // set_pin has both the earlier box and the requested one to work from.
        const PinChange pin_change{*pin, snapshot, at_playhead, parent_sizes, change, current};
        KESMO_TRY(current_element_layout(element, current, slot::pin,
                                         [&](json::Value& values, LayoutPair layout) {
                                             return set_pin(pin_change, values, layout);
                                         }));
    }

    // 9. Every other member, in name order.
    const Writing writing{element, *type, names, current};
    for (const auto& [name, value] : change.as_object()) {
        // These were handled in steps 4 to 8; without the skip they would fall through to the
        // catalogue and be written a second time.
        if (is_box_member(name) || name == "units" || name == "pin")
            continue;
        KESMO_TRY(write_member(writing, name, value));
    }
    return {};
}

} // namespace kesmo::project
