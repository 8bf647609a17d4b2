/*
 * Turns a stored document into the JSON record the player reads, and does the same one level
 * deeper for the symbols in its resource table. PlayerDocumentBuilder::build exports the scenes
 * first, derives the media counts, the running time and the resource table next, and then
 * assembles the members. Symbols recurse through resource_table, symbol_record and an inner
 * builder whose depth is one higher; that depth bounds the nesting and decides whether an error
 * gets a place name. MediaCounter walks the stored elements on its own, under the same depth
 * limit. Errors travel up as Result values, so the first failure ends the export.
 */
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>

#include <kesmo/export/export_errors.hpp>
#include <kesmo/export/names/url_names.hpp>
#include <kesmo/export/player/actions.hpp>
#include <kesmo/export/player/player_document.hpp>
#include <kesmo/export/player/scenes.hpp>
#include <kesmo/json/json_members.hpp>
#include <kesmo/project/records/layout_pairs.hpp>
#include <kesmo/project/records/scene_layer.hpp>

#include "stored_values.hpp"

namespace kesmo::html_export {

namespace {

using project::LayerKind;

constexpr std::int64_t audio_type = 1;
constexpr std::int64_t video_type = 2;
constexpr std::int64_t symbol_type = 7;
// Elements and resources number their types differently: an element of type 7 places a symbol, but
// the resource it names has type 3. In resource_table, a resource of type 7 is an entry with a
// `fileName`.
constexpr std::int64_t symbol_resource_kind = 3;

// Takes the place of a missing member, so that the callee's usual checks run on it. It is static
// because callers pass it on by reference.
const json::Value& null_value() {
    static const json::Value none;
    return none;
}

// The span views the array without copying it, so `list` has to outlive the result. A value that
// is not an array reads as no items.
std::span<const json::Value> items_of(const json::Value& list) {
    if (!list.is_array())
        return {};
    return list.as_array();
}

// A failure inside one scene or symbol says where it is: the kind, the
// name (the id where there is no name text), then the message. Stored
// records keep the name in `name`, player records in `n`.
std::string place_of(std::string_view kind, const json::Value& record, std::string_view name_key) {
    const json::Value* name = record.find(name_key);
    if (name != nullptr && name->is_string())
        return std::string(kind) + " \u201c" + name->as_string() + "\u201d";
    if (const std::optional<std::int64_t> id = json::integer_at(record, "id"))
        return std::string(kind) + " " + std::to_string(*id);
    return std::string(kind);
}

// Only the outermost place is named: a symbol's own scenes and symbols
// stay inside the symbol that holds them.
template <class T>
Result<T> located(Result<T> result, int depth, std::string_view kind, const json::Value& record,
                  std::string_view name_key = "name") {
    // A builder below depth 0 passes the error on unchanged, and the outermost one adds the
    // prefix. A bad transition in a scene of the symbol “Logo” fails at depth 1 without a name and
    // then reads: Symbol “Logo”: Unsupported scene transition.
    if (!result && depth == 0)
        result.error().message = place_of(kind, record, name_key) + ": " + result.error().message;
    return result;
}

Result<void> add_counts(MediaCounts& total, MediaCounts more) {
    // Overflow becomes an error, not a wrapped count. Large counts need few elements, because
    // count_children adds a symbol twice for each placement: one audio element inside three nested
    // symbols already counts as 8.
    if (__builtin_add_overflow(total.audio, more.audio, &total.audio) ||
        __builtin_add_overflow(total.video, more.video, &total.video))
        return std::unexpected(export_error("Too many nested media elements"));
    return {};
}

// Media counts of a document and the symbols it places, each symbol counted
// once per walk.
class MediaCounter {
public:
    // `depth` is the level of the document being counted, so a walk that begins inside a symbol
    // has that much less nesting left.
    MediaCounter(std::span<const json::Value> resources, int depth)
        : m_resources(resources), m_depth(depth) {}

    Result<MediaCounts> count_document(const json::Value& document) {
        // Scenes are compared, not summed, and audio and video are compared separately, so the two
        // maxima may come from different scenes. Scenes with 2 audio and 0 video, and with 1 audio
        // and 3 video, give 2 and 3. The across-scene layer is added on top: 1 audio element in it
        // makes that 3 and 3.
        MediaCounts most;
        if (const json::Array* scenes = KESMO_TRY(optional_list(document, "scenes")))
            for (const json::Value& scene : *scenes) {
                const MediaCounts counts = KESMO_TRY(count_children(scene));
                most.audio = std::max(most.audio, counts.audio);
                most.video = std::max(most.video, counts.video);
            }
        if (const json::Array* across = KESMO_TRY(optional_list(document, "acrossScenes"));
            across != nullptr && !across->empty())
            KESMO_TRY(add_counts(most, KESMO_TRY(count_children(across->front()))));
        return most;
    }

private:
    Result<MediaCounts> count_children(const json::Value& holder) {
        MediaCounts total;
        const json::Array* children = KESMO_TRY(optional_list(holder, "children"));
        if (children == nullptr)
            return total;
        for (const json::Value& element : *children) {
            // Nested children are counted before the element's own type is looked at, so media
            // inside any kind of holder are found. An element without an integer type gets -1
            // below, which matches no case.
            KESMO_TRY(add_counts(total, KESMO_TRY(count_children(element))));
            switch (json::integer_at(element, "type").value_or(-1)) {
            case audio_type:
                KESMO_TRY(add_counts(total, {1, 0}));
                break;
            case video_type:
                KESMO_TRY(add_counts(total, {0, 1}));
                break;
            case symbol_type: {
                const std::int64_t id = KESMO_TRY(require_integer(element, "resourceId"));
                const MediaCounts once = KESMO_TRY(count_symbol(id));
                // An instance may play while the same symbol plays elsewhere.
                KESMO_TRY(add_counts(total, once));
                KESMO_TRY(add_counts(total, once));
                break;
            }
            default:
                break;
            }
        }
        return total;
    }

    Result<MediaCounts> count_symbol(std::int64_t id) {
        if (auto known = m_known.find(id); known != m_known.end())
            return known->second;
        const json::Value* entry = nullptr;
        for (const json::Value& resource : m_resources)
            if (json::integer_at(resource, "id") == id &&
                json::integer_at(resource, "type") == symbol_resource_kind) {
                entry = &resource;
                break;
            }
        // An id with no symbol resource behind it adds nothing and is not an error.
        if (entry == nullptr)
            return MediaCounts{};
        // A symbol in progress encloses the one now being counted, so following it again would
        // never end. Two placements side by side do not meet this check, since the id is erased as
        // soon as its own walk is over.
        if (m_in_progress.contains(id))
            return std::unexpected(export_error("Circular symbol reference"));
        if (m_depth >= max_symbol_depth)
            return std::unexpected(export_error(std::string(nested_symbols_message)));
        m_in_progress.insert(id);
        ++m_depth;
        const json::Value* data = entry->find("symbolData");
        // The result is held here and not unwrapped with KESMO_TRY, so that the depth and the
        // in-progress id are restored on failure too.
        Result<MediaCounts> counts = count_document(data != nullptr ? *data : null_value());
        --m_depth;
        m_in_progress.erase(id);
        if (counts)
            m_known.emplace(id, *counts);
        return counts;
    }

    std::span<const json::Value> m_resources;
    int m_depth;
    // Holds finished counts only; a failed walk leaves no entry.
    std::map<std::int64_t, MediaCounts> m_known;
    std::set<std::int64_t> m_in_progress;
};

// Builds the player document of one document; symbol records build their
// own one level deeper.
class PlayerDocumentBuilder {
public:
    PlayerDocumentBuilder(const ImageSizeTable& image_sizes, IncludeActions actions, int depth)
        : m_image_sizes(image_sizes), m_actions(actions), m_depth(depth) {}

    Result<json::Value> build(const json::Value& document, const json::Value& resources,
                              ReadLayouts read_layouts) const {
        // 1-2. What every scene conversion is given.
        ExportContext context;
        // This is a view into the caller's table, and symbol_record hands the same table down to
        // the inner builders. `own_resources` further down is different: it comes from the
        // document being built at this level.
        context.resources = items_of(resources);
        context.stage = {number_or(document.find("width"), 0),
                         number_or(document.find("height"), 0)};
        // When layouts are not read, `context.layouts` stays unset and the scene export writes no
        // per-layout autoplay marks. Symbols are built that way.
        if (read_layouts == ReadLayouts::Yes)
            context.layouts = KESMO_TRY(project::breakpoint_layout_ids(document));
        context.actions = m_actions;

        // 3-4. The scenes and the across-scene layer.
        json::Array scenes;
        if (const json::Array* stored = KESMO_TRY(optional_list(document, "scenes"))) {
            scenes.reserve(stored->size());
            for (const json::Value& scene : *stored)
                scenes.push_back(KESMO_TRY(scene_record(scene, LayerKind::Main, context)));
        }
        // An absent list and an empty one both end here.
        if (scenes.empty())
            return std::unexpected(export_error("No scenes to export"));
        // Starting from the built-in layer gives the player document an `ascene` even when none is
        // stored. A single stored layer replaces it.
        json::Value across = default_across_layer();
        if (const json::Array* stored = KESMO_TRY(optional_list(document, "acrossScenes"))) {
            if (stored->size() > 1)
                return std::unexpected(export_error("Unsupported across-scene layer count"));
            if (stored->size() == 1)
                across = KESMO_TRY(scene_record(stored->front(), LayerKind::Across, context));
        }

        // 5. The media counts over the document's own resource table.
        const json::Array* own = KESMO_TRY(optional_list(document, "resources"));
        const std::span<const json::Value> own_resources =
            own != nullptr ? std::span<const json::Value>(*own) : std::span<const json::Value>();
        const MediaCounts media =
            KESMO_TRY(MediaCounter(own_resources, m_depth).count_document(document));

        // 6-7.
        const std::int64_t duration = KESMO_TRY(running_time(scenes));
        json::Array table = KESMO_TRY(resource_table(own_resources, resources));

        // 8-11.
        json::Object player;
        player.set("v", json::Value::integer(5));
        player.set("mpv", json::Value::integer(2));
        player.set("w", copy_member(document, "width"));
        player.set("h", copy_member(document, "height"));
        player.set("dur", json::Value::integer(duration));
        player.set("mm", array_of(json::Value::number(std::to_string(media.audio)),
                                  json::Value::number(std::to_string(media.video))));
        // `scenes` is moved from here, so running_time must have read it before this point.
        player.set("scenes", std::move(scenes));
        player.set("ascene", std::move(across));
        player.set("resources", std::move(table));
        player.set("resourceFolder", resource_folder(document));
        if (auto breakpoints = KESMO_TRY(breakpoint_lists(document)))
            player.set("b", std::move(*breakpoints));
        KESMO_TRY(export_events(document, player));
        return json::Value(std::move(player));
    }

    Result<json::Value> symbol_record(const json::Value& symbol_data,
                                      const json::Value& resources) const {
        // Bounds the recursion from build through resource_table and back to here, so symbols
        // nested without end stop with an error.
        if (m_depth >= max_symbol_depth)
            return std::unexpected(export_error(std::string(nested_symbols_message)));
        const PlayerDocumentBuilder inner(m_image_sizes, m_actions, m_depth + 1);
        json::Value document = KESMO_TRY(inner.build(symbol_data, resources, ReadLayouts::No));
        json::Object record{{"align", copy_member(symbol_data, "align")},
                            {"af", copy_member(symbol_data, "autofit")}};
        // These members move out of the inner document into the symbol record; the others, such as
        // its size and resource table, are dropped. A member the inner document lacks, for example
        // `b` when there are no breakpoints, is missing here as well.
        for (std::string_view key : {"b", "e", "scenes", "ascene", "dur"})
            if (json::Value* member = document.find(key))
                record.set(key, std::move(*member));
        return json::Value(std::move(record));
    }

private:
    // A scene stored without a main timeline plays as the editor shows it,
    // with one empty timeline.
    Result<json::Value> scene_record(const json::Value& scene, LayerKind layer,
                                     const ExportContext& context) const {
        if (!lacks_main_timeline(scene))
            return located(export_scene(scene, m_image_sizes, layer, context), m_depth, "Scene",
                           scene);
        // lacks_main_timeline is true only for objects, so as_object is valid on the copy. The
        // stored scene stays as it was and still supplies the name for an error.
        json::Value shown = scene;
        shown.as_object().set("timelines", empty_main_timelines());
        return located(export_scene(shown, m_image_sizes, layer, context), m_depth, "Scene", scene);
    }

    // The sum of each scene's main timeline and its transition.
    Result<std::int64_t> running_time(const json::Array& scenes) const {
        // Reads the exported records, where `st` holds the transition type and then its duration.
        // Main timelines of 5000 and 3000, with a transition of 1000 on the first scene and none
        // on the second, give 5000 + 1000 + 3000 + 0 = 9000. The across-scene layer is not in the
        // list and adds nothing.
        std::int64_t total = 0;
        for (const json::Value& scene : scenes) {
            const std::int64_t length =
                KESMO_TRY(located(main_length(scene), m_depth, "Scene", scene, "n"));
            const json::Array* transition = json::array_at(&scene, "st");
            const std::int64_t fade = transition != nullptr && transition->size() >= 2
                                          ? (*transition)[1].as_integer().value_or(0)
                                          : 0;
            if (__builtin_add_overflow(total, length, &total) ||
                __builtin_add_overflow(total, fade, &total))
                return std::unexpected(export_error("Invalid output dimensions or duration"));
        }
        return total;
    }

    static Result<std::int64_t> main_length(const json::Value& scene) {
        const json::Array* timelines = json::array_at(&scene, "timelines");
        if (timelines == nullptr || timelines->empty())
            return std::unexpected(export_error("No main timeline"));
        return require_integer(timelines->front(), "dur");
    }

    Result<json::Array> resource_table(std::span<const json::Value> own,
                                       const json::Value& resources) const {
        json::Array table;
        for (const json::Value& entry : own) {
            // Tested before the type, so a deleted entry of an unsupported type does not fail the
            // export.
            if (is_true_member(entry, "deleted"))
                continue;
            const std::int64_t kind = KESMO_TRY(require_integer(entry, "type"));
            // The switch below has no default, so this range check is what keeps unknown kinds out
            // of the table. A new kind needs both a wider range and its own case.
            if (kind < 0 || kind > 9)
                return std::unexpected(
                    export_error("Unsupported resource type " + std::to_string(kind)));
            json::Array record = array_of(copy_member(entry, "id"), json::Value::integer(kind),
                                          copy_member(entry, "name"));
            switch (kind) {
            case 0:
            case 7:
            case 9:
                record.push_back(url_value(copy_member(entry, "fileName")));
                if (const json::Value* inline_svg = json::present_at(&entry, "inlineSvg"))
                    record.push_back(*inline_svg);
                // The record has four values by now, or five with an inline SVG. Resizing to five
                // fills the gap with an empty value in the first case and changes nothing in the
                // second, so the name lands at index 5 either way.
                if (const json::Value* webp = json::present_at(&entry, "webpFileName")) {
                    // The WebP name is always the sixth value.
                    record.resize(5);
                    record.push_back(url_value(*webp));
                }
                break;
            case 1:
            case 2: {
                const json::Value* files = entry.find("fileNames");
                if (files != nullptr && files->is_array()) {
                    json::Array names;
                    for (const json::Value& name : files->as_array())
                        names.push_back(url_value(name));
                    record.push_back(std::move(names));
                } else {
                    record.push_back(copy_member(entry, "fileNames"));
                }
                break;
            }
            case 3: {
                const json::Value* data = entry.find("symbolData");
                record.push_back(KESMO_TRY(
                    located(symbol_record(data != nullptr ? *data : null_value(), resources),
                            m_depth, "Symbol", entry)));
                break;
            }
            case 4:
                break;
            case 5:
            case 6:
                continue; // scripts and style sheets are loaded by the page itself
            case 8:
                // An unpacked package stands as the records of its files.
                if (const json::Array* files = KESMO_TRY(optional_list(entry, "packageEntries")))
                    table.insert(table.end(), files->begin(), files->end());
                // Skips the push below, so the package gets no record of its own. Its entries go
                // in as stored, without the type check made above.
                continue;
            }
            table.push_back(std::move(record));
        }
        return table;
    }

    static json::Value resource_folder(const json::Value& document) {
        const json::Value* folder = document.find("resFolderHtml5Output");
        if (folder == nullptr || !folder->is_string())
            return json::Value();
        // The escapes leave "/" alone, so this escapes each segment.
        return json::Value(escape_url_path(folder->as_string()));
    }

    static Result<std::optional<json::Value>> breakpoint_lists(const json::Value& document) {
        const json::Value* breakpoints = document.find("layoutBreakpoints");
        json::Object lists;
        for (std::string_view axis : {"h", "v"}) {
            const json::Value* list = json::present_at(breakpoints, axis);
            if (list == nullptr)
                continue;
            if (!list->is_array())
                return std::unexpected(export_error("Expected an array"));
            if (!list->as_array().empty())
                lists.set(axis, *list);
        }
        // An empty list counts as absent: with `h` empty and `v` holding one breakpoint, just `v`
        // is written. If neither axis has any, the result is nullopt and build leaves `b` out.
        if (lists.empty())
            return std::nullopt;
        return json::Value(std::move(lists));
    }

    const ImageSizeTable& m_image_sizes;
    IncludeActions m_actions;
    int m_depth;
};

} // namespace

Result<json::Value> export_player_document(const json::Value& document,
                                           const ImageSizeTable& image_sizes,
                                           const json::Value& resources, IncludeActions actions,
                                           ReadLayouts layouts) {
    // Depth 0 makes this the outermost builder, the one that puts place names into errors.
    return PlayerDocumentBuilder(image_sizes, actions, 0).build(document, resources, layouts);
}

Result<json::Value> export_symbol_data(const json::Value& symbol_data,
                                       const ImageSizeTable& image_sizes,
                                       const json::Value& resources, IncludeActions actions) {
    // The symbol's content is built at depth 1, and this call is not wrapped in `located`, so
    // errors from inside arrive without a place name.
    return PlayerDocumentBuilder(image_sizes, actions, 0).symbol_record(symbol_data, resources);
}

json::Value default_across_layer() {
    // Parsed on the first call; each caller then gets a copy it may move or change. The text has
    // to stay valid JSON, because the parse result is dereferenced without a check.
    static const json::Value layer = *json::parse(R"({
        "aa": true, "autoKeyTime": 0, "currentTime": 0, "id": 1, "k": 8,
        "n": "Across-Scene Layer",
        "rp": [[0, 0, {"f": [0], "fe": [0, 0, 100, 100, 100, 0, 0, 0], "l": ["none"],
                       "pso": [50, 50, 1200, 1], "r": [0, 0, "100%", "100%", 0]}]],
        "sceneLayer": 1, "st": [0, 0],
        "timelines": [{"dur": 0, "id": 1, "n": "Timeline"}]
    })");
    return layer;
}

Result<MediaCounts> document_media_counts(const json::Value& document,
                                          const json::Value& resources) {
    // Symbols are looked up in the table passed in, whereas build counts with the document's own
    // `resources`.
    return MediaCounter(items_of(resources), 0).count_document(document);
}

} // namespace kesmo::html_export
