/*
 * Brings the durations stored in a document's playback lists in line with the current lengths of
 * the elements they play. visit_document_elements gathers the shared settings in a Visit and walks
 * the timelines of both layers; visit_timeline matches animations to elements, and source_of
 * measures the media, or the symbol document that the caller's reader supplies. An animation that
 * can't be resolved or measured is left as it is, so one bad reference doesn't stop the rest. The
 * result says whether anything changed, which lets a caller skip storing.
 */
#include <kesmo/json/json_members.hpp>
#include <kesmo/project/model/animation/playback_timing.hpp>
#include <kesmo/project/model/animation/timeline_content_end.hpp>
#include <kesmo/project/model/geometry/element_pixel_size.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/records/breakpoints.hpp>
#include <kesmo/project/records/element_record.hpp>
#include <kesmo/project/timelines/playback_refresh.hpp>

namespace kesmo::project {

namespace {

std::optional<std::int64_t> unsigned_integer(const json::Value* value) {
    if (!value || !value->is_number())
        return std::nullopt;
    std::optional<std::uint64_t> number = json::unsigned_value(value->number_text());
    // Numbers above INT64_MAX are refused because the cast below couldn't keep their value.
    if (!number || *number > static_cast<std::uint64_t>(INT64_MAX))
        return std::nullopt;
    return static_cast<std::int64_t>(*number);
}

// Ids are compared as JSON values, without being read as integers first, and the first match wins.
const json::Value* resource_of(const json::Value& resources, const json::Value& element) {
    const json::Value* wanted = element.find("resourceId");
    if (!wanted || !resources.is_array())
        return nullptr;
    for (const json::Value& resource : resources.as_array())
        if (const json::Value* id = resource.find("id"); id && *id == *wanted)
            return &resource;
    return nullptr;
}

// Holds references to the arguments and a local of visit_document_elements, so it must not outlive
// that call.
struct Visit {
    const json::Value& resources;
    const SymbolDocumentReader& read_symbol;
    PlaybackScope scope;
    LayoutPair current;
    PixelSize stage;
    const json::Value& across_layer;
};

// The source of an animated element, or nothing when its length can't be
// had.
std::optional<PlaybackSource> source_of(const Visit& visit, const json::Value& element,
                                        const json::Value& layer_root, std::int64_t element_id,
                                        LayoutPair layout) {
    const json::Value* resource = resource_of(visit.resources, element);
    const std::optional<ElementType> kind = element_type_of(element);
    if (is_audio_or_video(kind)) {
        Result<PlaybackSource> source = media_duration(element, resource);
        // A failed measurement becomes nothing instead of an error, so the caller just moves on to
        // the next animation.
        return source ? std::optional(*source) : std::nullopt;
    }
    // A symbol needs both a resource and a reader; if either is missing, its playbacks stay
    // untouched.
    if (kind == ElementType::Symbol && resource && visit.read_symbol) {
        std::optional<json::Value> symbol = visit.read_symbol(*resource);
        if (!symbol)
            return std::nullopt;
        Result<PlaybackSource> source =
            symbol_playback_length(*symbol, layer_root, element_id, visit.stage, layout);
        return source ? std::optional(*source) : std::nullopt;
    }
    return std::nullopt;
}

// Refreshes one timeline of a record; gives whether it changed.
bool visit_timeline(const Visit& visit, json::Value& timeline, const json::Value& record_copy,
                    bool in_across_layer, bool first) {
    // Taken before any list is changed, because refresh_timeline_duration needs the earlier end
    // along with the edited timeline.
    std::int64_t end_before = timeline_content_end(timeline, visit.current, first);
    bool marked = false;
    json::Value* layouts = timeline.find("respAnims");
    if (!layouts || !layouts->is_array())
        return false;
    for (json::Value& entry : layouts->as_array()) {
        // Playbacks are measured in the layout of their own entry, while the timeline's end is
        // taken in the document's current layout.
        const LayoutPair pair = layout_ids(entry);
        json::Value* animations = entry.find("animations");
        if (!animations || !animations->is_array())
            continue;
        for (json::Value& animation : animations->as_array()) {
            // 1. Which element the animation is of, and on which layer.
            const json::Value* reference = animation.find("element_id");
            std::optional<std::int64_t> id;
            bool across = in_across_layer;
            // A reference such as [7] means element 7 on the across layer, even in a scene's
            // timeline. A plain 7 belongs to the layer the timeline is in, and an empty array
            // leaves the id unset, so the animation is skipped.
            if (reference && reference->is_array()) {
                if (!reference->as_array().empty())
                    id = unsigned_integer(&reference->as_array().front());
                across = true;
            } else {
                id = unsigned_integer(reference);
            }
            if (!id)
                continue;
            // If the scope names a layer, the layer and the id must both match, since the id alone
            // doesn't say which layer is meant. Without a layer, no animation is filtered out.
            if (visit.scope.layer &&
                (*visit.scope.layer != (across ? LayerKind::Across : LayerKind::Main) ||
                 visit.scope.element_id != *id))
                continue;
            json::Value* playback = animation.find("playback");
            if (!playback || !playback->is_array() || playback->as_array().empty())
                continue;
            // 2. The element and what it plays.
            const json::Value& root = across ? visit.across_layer : record_copy;
            const json::Value* element = find_element_by_id(root, *id);
            if (!element)
                continue;
            std::optional<PlaybackSource> source = source_of(visit, *element, root, *id, pair);
            if (!source)
                continue;
            // 3. The stored durations; a list that can't be timed is left.
            Result<bool> changed = describe_playback(*source, *playback);
            // An error from describe_playback counts as no change, so it doesn't mark the
            // timeline.
            if (changed && *changed)
                marked = true;
        }
    }
    // The duration is recalculated only after a list has changed, so a refresh with nothing to do
    // leaves the timeline as it was.
    if (!marked)
        return false;
    refresh_timeline_duration(timeline, end_before, visit.current, first);
    return true;
}

} // namespace

bool visit_document_elements(json::Value& document, const json::Value& resources,
                             const SymbolDocumentReader& read_symbol, PlaybackScope scope) {
    static const json::Value none;
    const json::Value* breakpoints = document.find("layoutBreakpoints");
    json::Value across_layer;
    // Copied because acrossScenes is itself edited below, while elements are still looked up in
    // it.
    if (const json::Value* across = document.find("acrossScenes");
        across && across->is_array() && !across->as_array().empty())
        across_layer = across->as_array().front();
    Visit visit{resources,
                read_symbol,
                scope,
                document_current_layout(breakpoints),
                PixelSize{number_at(&document, "width").value_or(0),
                          number_at(&document, "height").value_or(0)},
                across_layer};
    bool changed = false;
    for (const char* layer : {"scenes", "acrossScenes"}) {
        json::Value* records = document.find(layer);
        if (!records || !records->is_array())
            continue;
        // The comparison is made on text, since comparing the plain char pointers would compare
        // addresses.
        bool in_across_layer = std::string_view(layer) == "acrossScenes";
        for (json::Value& record : records->as_array()) {
            // Elements are looked up in this copy while the original's timelines are edited, so
            // the lookups don't depend on a record that is changing.
            json::Value record_copy = record;
            json::Value* timelines = record.at_pointer("/timelines/timelines");
            if (!timelines || !timelines->is_array())
                continue;
            // The first timeline in each record is treated as the main one, matching index 0 in
            // timeline_playback_operation.
            bool first = true;
            for (json::Value& timeline : timelines->as_array()) {
                // The result is gathered with an if, so the remaining timelines are still visited
                // after the first change.
                if (visit_timeline(visit, timeline, record_copy, in_across_layer, first))
                    changed = true;
                first = false;
            }
        }
    }
    return changed;
}

} // namespace kesmo::project
