/*
 * Turns a parsed project into plain text that two tests can compare line by line. The entry point
 * writes the layout state first, then the scene index with its nested panes, then position and
 * opacity records with their source spans. It ends by running the indexed reads and writing what
 * they return, so a mismatch between index and text shows as well. The helpers append to one
 * shared stream, so its number precision and the order of the calls are part of the result.
 */
#pragma once

// Everything a parse puts in a project beside its text, written out as one
// line per fact, so that two projects can be compared with a readable
// difference: the scene index, scene name spans, position records, opacity
// keys, layout and counters, and what the reads from kept spans give.

#include <cstdint>
#include <sstream>
#include <string>
#include <type_traits>

#include <kesmo/json/json.hpp>
#include <kesmo/project/document/indexed_reads.hpp>
#include <kesmo/project/document/project.hpp>

namespace kesmo::project::testing {

namespace index_text_detail {

// Written as a half-open range: [3,7) covers the four positions 3 to 6.
inline void span(std::ostringstream& out, const json::Span& s) {
    out << '[' << s.start << ',' << s.end << ')';
}

// Children follow their parent, indented two more spaces per level. The scene starts at depth 1,
// so a grandchild has four spaces. The flags are run together in a fixed order, and moving one
// changes the text.
inline void pane(std::ostringstream& out, const PaneEntry& entry, int depth) {
    out << std::string(static_cast<std::size_t>(depth) * 2, ' ') << "pane " << entry.id << " type "
        << entry.type << " flags " << entry.expanded_timeline << entry.expanded_keyframe
        << entry.is_locked << entry.is_visible << entry.expanded_elementpane << entry.has_events
        << '\n';
    for (const PaneEntry& child : entry.children)
        pane(out, child, depth + 1);
}

// Names go through JSON quoting, so a line break inside a name can't split its line in two.
inline void scene(std::ostringstream& out, const SceneEntry& entry) {
    out << "scene " << entry.id << " name " << json::quote(entry.name) << " timeline "
        << entry.current_timeline << " duration " << entry.duration << " flags "
        << entry.expanded_timeline << entry.expanded_elementpane << entry.has_events << '\n';
    out << "  properties " << json::write_compact(entry.properties) << '\n';
    for (const auto& [id, name] : entry.element_name_map)
        out << "  named " << id << ' ' << json::quote(name) << '\n';
    for (const PaneEntry& child : entry.pane_entries)
        pane(out, child, 1);
}

// Three outcomes are kept apart: an error, a read that has no answer, and a value. The order
// matters, since the optional may be looked at only once the result is known to hold one. For a
// type other than a plain JSON value, the document is followed by its element counts.
template <class T>
void read(std::ostringstream& out, const char* what, const Result<std::optional<T>>& result) {
    out << what << ' ';
    if (!result)
        out << "error " << result.error().message;
    else if (!*result)
        out << "none";
    else if constexpr (std::is_same_v<T, json::Value>)
        out << json::write_compact(**result);
    else {
        out << json::write_compact((*result)->document) << " counts";
        for (std::size_t count : (*result)->element_counts)
            out << ' ' << count;
    }
    out << '\n';
}

} // namespace index_text_detail

inline std::string index_text(const ProjectState& project) {
    using namespace index_text_detail;
    std::ostringstream out;
    // Seventeen significant digits tell any two different doubles apart. With the stream's default
    // of six, 0.1234567 and 0.1234568 would print alike.
    out.precision(17);
    out << "layout " << project.hCurrentId << ' ' << project.vCurrentId << " base "
        << project.base_layout_current << " responsive " << project.responsive_mode << " version "
        << project.doc_version << " auto " << project.auto_keyframe_mode
        << project.auto_keyframe_range << " next scene " << project.next_scene_id << '\n';
    for (const auto& [key, floor] : project.counter_floors)
        out << "floor " << static_cast<int>(key.kind) << ' ' << key.container_id << ' ' << floor
            << '\n';
    // The shared lists are dereferenced without a test, so a project passed in must have them set.
    // The across scene is the exception and may be absent.
    for (const json::Span& name : *project.scene_name_spans) {
        out << "scene name ";
        span(out, name);
        out << '\n';
    }
    for (const SceneEntry& entry : *project.scenes)
        scene(out, entry);
    if (project.across_scene) {
        out << "across ";
        scene(out, *project.across_scene);
    }
    // The number in use and the parsed one are both written, so a record whose two values have
    // drifted apart differs from a fresh one. Each source span follows with its factor, as in
    // x[10,13)*1.
    for (const PositionRecord& record : *project.positions) {
        out << "position " << record.scene_id << ' ' << record.element_id << " x " << record.x
            << ' ' << record.parsed_x << " y " << record.y << ' ' << record.parsed_y;
        for (const NumberSpan& number : *record.x_spans) {
            out << " x";
            span(out, number.span);
            out << '*' << number.factor;
        }
        for (const NumberSpan& number : *record.y_spans) {
            out << " y";
            span(out, number.span);
            out << '*' << number.factor;
        }
        out << '\n';
    }
    for (const OpacityKey& key : *project.opacity_keys) {
        out << "opacity " << key.scene_id << ' ' << key.element_id << " at " << key.time << ' '
            << key.value << ' ' << key.parsed_value;
        for (const json::Span& s : *key.spans) {
            out << ' ';
            span(out, s);
        }
        out << '\n';
    }
    // A read that fails becomes a line of text and does not stop the listing, so two projects
    // failing in the same way still compare equal.
    read(out, "settings", indexed_document_settings(project));
    read(out, "outlines", indexed_scene_outlines(project));
    for (const SceneEntry& entry : *project.scenes)
        read(out, "with scene", indexed_document_with_scene(project, entry.id));
    return out.str();
}

} // namespace kesmo::project::testing
