#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/document/project_layout.hpp>
#include <kesmo/project/model/animation/animation_records.hpp>
#include <kesmo/project/model/animation/timeline_content_end.hpp>
#include <kesmo/project/model/resources/image_files.hpp>
#include <kesmo/project/model/resources/image_header.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/records/overrides.hpp>
#include <kesmo/project/records/saturating.hpp>
#include <kesmo/project/records/scene_layer.hpp>
#include <kesmo/project/resources/sprite_sheet.hpp>
#include <kesmo/project/storage/base64.hpp>
#include <kesmo/project/storage/containers.hpp>
#include <kesmo/project/storage/digest.hpp>
#include <kesmo/text/ascii.hpp>

namespace kesmo::project {
namespace {

constexpr double longest_animation_ms = 35'999'001;

struct SheetKind {
    std::string_view extension;
    std::string_view mime;
    std::optional<ImageFormat> format; // none: the page measures it
};

constexpr SheetKind sheet_kinds[] = {
    {"png", "image/png", ImageFormat::png},    {"jpg", "image/jpeg", ImageFormat::jpeg},
    {"jpeg", "image/jpeg", ImageFormat::jpeg}, {"gif", "image/gif", ImageFormat::gif},
    {"bmp", "image/bmp", ImageFormat::bmp},    {"webp", "image/webp", ImageFormat::webp},
    {"svg", "image/svg+xml", std::nullopt},
};

const SheetKind* sheet_kind(std::string_view file_name) {
    const std::size_t slash = file_name.find_last_of("/\\");
    const std::string_view last =
        slash == std::string_view::npos ? file_name : file_name.substr(slash + 1);
    const std::size_t dot = last.rfind('.');
    if (dot == std::string_view::npos)
        return nullptr;
    const std::string extension = text::ascii_lowercase(last.substr(dot + 1));
    for (const SheetKind& kind : sheet_kinds)
        if (kind.extension == extension)
            return &kind;
    return nullptr;
}

std::vector<LayoutPair> element_layouts(const json::Value& element) {
    const json::Value* entries = element.find("respProps");
    if (entries == nullptr || !entries->is_array())
        return {LayoutPair{}};
    std::vector<LayoutPair> pairs;
    for (const json::Value& entry : entries->as_array())
        pairs.push_back(layout_ids(entry));
    return pairs;
}

bool non_empty_list(const json::Value& record, std::string_view key) {
    const json::Value* list = record.find(key);
    return list != nullptr && list->is_array() && !list->as_array().empty();
}

bool replaces_animation(json::Value* scene, const SpriteTarget& target,
                        const std::vector<LayoutPair>& layouts, const json::Value& reference) {
    const json::Value* timeline =
        scene ? find_scene_timeline(*scene, target.timeline_id).timeline : nullptr;
    const json::Value* entries = timeline ? timeline->find("respAnims") : nullptr;
    if (entries == nullptr || !entries->is_array())
        return false;
    for (const json::Value& entry : entries->as_array()) {
        if (std::find(layouts.begin(), layouts.end(), layout_ids(entry)) == layouts.end())
            continue;
        const json::Value* animations = entry.find("animations");
        if (animations == nullptr || !animations->is_array())
            continue;
        for (const json::Value& animation : animations->as_array()) {
            const json::Value* id = animation.find("element_id");
            if (id && *id == reference &&
                (non_empty_list(animation, "keyframes") ||
                 non_empty_list(animation, "preset_anims")))
                return true;
        }
    }
    return false;
}

// The background image element of the target in a document.
struct FoundImage {
    json::Value* scene = nullptr; // by the target's scene id, also for the across layer
    json::Value* element = nullptr;
    std::vector<LayoutPair> layouts;
};

Result<FoundImage> find_background_image(json::Value& document, const SpriteTarget& target) {
    FoundImage found;
    found.scene = find_layer_container(document, target.scene_id, LayerKind::Main);
    json::Value* layer = target.layer == LayerKind::Across
                             ? find_layer_container(document, target.scene_id, LayerKind::Across)
                             : found.scene;
    if (target.layer == LayerKind::Main && found.scene == nullptr)
        return fail("Unknown scene");
    found.element = layer ? find_element_by_id(*layer, target.element_id) : nullptr;
    const json::Value* type = found.element ? found.element->find("type") : nullptr;
    const json::Value* kind = found.element ? found.element->find("imageType") : nullptr;
    const auto kind_number = kind ? kind->as_integer() : std::nullopt;
    if (type == nullptr || type->as_integer() != 0 || (kind_number && *kind_number != 0))
        return fail("Select a background image");
    found.layouts = element_layouts(*found.element);
    return found;
}

struct SpriteSource {
    std::string mime;
    std::string bytes;
    std::string signature;
    std::optional<ImageHeader> size;
    bool replaces = false;
    std::size_t layouts = 1; // each takes its own copy of the keys
};

Result<SpriteSource> read_sprite_source(const Project& project, const SpriteTarget& target) {
    // 1. An unlocked element of the layer.
    if (target.layer == LayerKind::Across ? !project.across_scene
                                          : find_scene_entry(project, target.scene_id) == nullptr)
        return fail("Select an unlocked image");
    json::Value manifest = KESMO_TRY(read_manifest(project));
    json::Value* document = manifest.find("document");
    if (document == nullptr)
        return fail("Missing document");
    {
        const json::Value* layer = find_layer_container(*document, target.scene_id, target.layer);
        if (layer == nullptr || !locate_element(*layer, target.element_id))
            return fail("Select an unlocked image");
    }

    // 2. The element, its layouts and whether it is animated already.
    FoundImage found = KESMO_TRY(find_background_image(*document, target));
    const json::Value* resource = found.element->find("resourceId");
    const auto resource_id = resource ? resource->as_integer() : std::nullopt;
    if (!resource_id)
        return fail("Missing image resource");
    SpriteSource source;
    source.layouts = found.layouts.size();
    source.replaces = replaces_animation(found.scene, target, found.layouts,
                                         element_id_value(target.element_id, target.layer));

    // 3. Its resource entry and file.
    const json::Value* entry = nullptr;
    if (const json::Value* resources = document->find("resources");
        resources && resources->is_array())
        for (const json::Value& candidate : resources->as_array()) {
            const json::Value* type = candidate.find("type");
            const json::Value* deleted = candidate.find("deleted");
            if (integer_id(candidate) == *resource_id && type && type->as_integer() == 0 &&
                !(deleted && deleted->is_true())) {
                entry = &candidate;
                break;
            }
        }
    if (entry == nullptr)
        return fail("Missing image resource");
    std::string file_name;
    if (const json::Value* name = entry->find("fileName"); name && name->is_string())
        file_name = name->as_string();
    else if (const json::Value* names = entry->find("fileNames");
             names && names->is_array() && !names->as_array().empty() &&
             names->as_array().front().is_string())
        file_name = names->as_array().front().as_string();
    else
        return fail("Missing image filename");
    const SheetKind* kind = sheet_kind(file_name);
    if (kind == nullptr)
        return fail("Unsupported sprite image");
    source.mime = kind->mime;

    // 4. The bytes, their signature and the size the header gives.
    ResourceSource container = KESMO_TRY(open_resource_source(project.file_path));
    source.bytes = KESMO_TRY(read_image_file(project, container, file_name));
    source.signature = std::to_string(*resource_id) + ":" + sha256_hex(source.bytes);
    if (kind->format) {
        const ImageHeader header = KESMO_TRY(read_image_header(std::string_view(source.bytes)));
        // The page decodes the bytes as the named type; a file of another
        // format would be cut by a size the page never sees.
        if (header.format != *kind->format)
            return fail("The image file does not match its extension");
        source.size = header;
    }
    return source;
}

// ---------------------------------------------------------------------------
// The tiles of the dialog

struct Tile {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
};

struct Tiles {
    std::int64_t image_width = 0;
    std::int64_t image_height = 0;
    std::string signature;
    bool custom = false;
    double fps = 0;
    std::vector<Tile> frames;
};

Result<std::int64_t> read_size(json::Cursor& c) {
    const std::size_t at = c.position();
    const std::int64_t value = KESMO_TRY(c.read_integer());
    if (value < 0)
        return std::unexpected(c.error_at("invalid value: integer `" + std::to_string(value) +
                                              "`, expected a non-negative integer",
                                          at));
    return value;
}

// An array of exactly `count` sizes.
Result<std::vector<std::int64_t>> read_sizes(json::Cursor& c, std::size_t count) {
    std::vector<std::int64_t> values;
    const std::size_t at = c.position();
    KESMO_TRY(c.read_array([&](json::Cursor& item) -> Result<void> {
        values.push_back(KESMO_TRY(read_size(item)));
        return {};
    }));
    if (values.size() != count)
        return std::unexpected(c.error_at("invalid length " + std::to_string(values.size()) +
                                              ", expected an array of length " +
                                              std::to_string(count),
                                          at));
    return values;
}

Result<void> read_image_size(json::Cursor& c, Tiles& tiles) {
    const auto sizes = KESMO_TRY(read_sizes(c, 2));
    tiles.image_width = sizes[0];
    tiles.image_height = sizes[1];
    return {};
}

Result<void> read_signature(json::Cursor& c, Tiles& tiles) {
    tiles.signature = KESMO_TRY(c.read_string());
    return {};
}

Result<void> read_custom(json::Cursor& c, Tiles& tiles) {
    tiles.custom = KESMO_TRY(c.read_flag());
    return {};
}

Result<void> read_fps(json::Cursor& c, Tiles& tiles) {
    tiles.fps = json::double_value(KESMO_TRY(c.read_number_text()));
    return {};
}

Result<void> read_frames(json::Cursor& c, Tiles& tiles) {
    return c.read_array([&](json::Cursor& item) -> Result<void> {
        const auto values = KESMO_TRY(read_sizes(item, 4));
        tiles.frames.push_back(Tile{values[0], values[1], values[2], values[3]});
        return {};
    });
}

constexpr json::ViewMember<Tiles> tiles_members[] = {
    {"image_size", read_image_size, json::Presence::Required},
    {"signature", read_signature, json::Presence::Required},
    {"custom", read_custom, json::Presence::Required},
    {"fps", read_fps, json::Presence::Required},
    {"frames", read_frames, json::Presence::Required},
};

Result<Tiles> read_tiles(std::string_view text) {
    json::Cursor cursor(text);
    Tiles tiles;
    const json::Kind kind = KESMO_TRY(cursor.peek());
    if (kind == json::Kind::object) {
        KESMO_TRY(json::read_view<Tiles>(cursor, tiles_members, tiles));
    } else if (kind == json::Kind::array) {
        const std::size_t at = cursor.position();
        std::size_t index = 0;
        KESMO_TRY(cursor.read_array([&](json::Cursor& item) -> Result<void> {
            if (index >= std::size(tiles_members))
                return std::unexpected(item.error_here("invalid length " +
                                                       std::to_string(index + 1) +
                                                       ", expected struct Tiles with 5 elements"));
            return tiles_members[index++].read(item, tiles);
        }));
        if (index != std::size(tiles_members))
            return std::unexpected(cursor.error_at("invalid length " + std::to_string(index) +
                                                       ", expected struct Tiles with 5 elements",
                                                   at));
    } else {
        return std::unexpected(cursor.error_here("invalid type: expected struct Tiles"));
    }
    KESMO_TRY(cursor.finish());
    return tiles;
}

Result<void> check_tiles(const Tiles& tiles, const SpriteSource& source) {
    if (tiles.signature != source.signature ||
        (source.size &&
         (tiles.image_width != source.size->width || tiles.image_height != source.size->height)))
        return fail("The sprite image changed");
    const std::int64_t width = tiles.image_width;
    const std::int64_t height = tiles.image_height;
    const double count = static_cast<double>(tiles.frames.size());
    if (width <= 0 || height <= 0 || std::max(width, height) < 8 || !(tiles.fps >= 0.01) ||
        !(tiles.fps <= 500) || tiles.frames.empty() ||
        !(count * 1000 / tiles.fps <= longest_animation_ms))
        return fail("Invalid sprite dimensions or timing");
    const Tile& first = tiles.frames.front();
    for (const Tile& tile : tiles.frames) {
        std::int64_t right = 0;
        std::int64_t bottom = 0;
        if (tile.x < 0 || tile.y < 0 || tile.width < std::min<std::int64_t>(width, 8) ||
            tile.height < std::min<std::int64_t>(height, 8) ||
            __builtin_add_overflow(tile.x, tile.width, &right) ||
            __builtin_add_overflow(tile.y, tile.height, &bottom) || right > width ||
            bottom > height ||
            (!tiles.custom && (tile.width != first.width || tile.height != first.height)))
            return fail("Sprite tile outside image");
    }
    return {};
}

json::Value sprite_key(std::int64_t time, std::int64_t value) {
    const json::Value holder = json::Object{{"val", json::Value::integer(value)}};
    return json::Object{{"time", json::Value::integer(time)},
                        {"type", json::Value::integer(value_kind::number)},
                        {"value", holder},
                        {"valueMinus", holder}};
}

json::Value step_segment() {
    return json::Object{{"easingCurve", json::Value::integer(0)},
                        {"hasTransition", json::Value(false)}};
}

std::size_t channel_count(const Tiles& tiles) {
    return tiles.custom ? 4 : 2;
}

// A saved manifest past the cap no longer opens, and the keys are built in
// memory first: refuse, before building any, an animation whose keys could
// not fit even at their shortest.
Result<void> check_animation_size(const Tiles& tiles, std::size_t layouts) {
    static const double key_text =
        static_cast<double>(json::write_compact(sprite_key(0, 0)).size() + 1);
    static const double segment_text =
        static_cast<double>(json::write_compact(step_segment()).size() + 1);
    const double frames = static_cast<double>(tiles.frames.size());
    const double text = static_cast<double>(layouts) * static_cast<double>(channel_count(tiles)) *
                        ((frames + 1) * key_text + frames * segment_text);
    if (text > static_cast<double>(package_manifest_cap))
        return fail("The sprite animation is too large for the project");
    return {};
}

std::int64_t key_time(std::size_t index, double fps) {
    return saturating::truncated(static_cast<double>(index) * 1000 / fps);
}

json::Array sprite_tracks(const Tiles& tiles) {
    struct Channel {
        int code;
        std::int64_t (*value)(const Tile&);
    };
    static constexpr Channel channels[] = {
        {30, [](const Tile& t) { return -t.x; }},
        {31, [](const Tile& t) { return -t.y; }},
        {4, [](const Tile& t) { return t.width; }},
        {5, [](const Tile& t) { return t.height; }},
    };
    const std::size_t used = channel_count(tiles);
    const std::size_t n = tiles.frames.size();
    json::Array tracks;
    for (std::size_t c = 0; c < used; ++c) {
        json::Array keys;
        json::Array segments;
        for (std::size_t i = 0; i <= n; ++i) {
            const Tile& tile = tiles.frames[std::min(i, n - 1)];
            keys.push_back(sprite_key(key_time(i, tiles.fps), channels[c].value(tile)));
            if (i < n)
                segments.push_back(step_segment());
        }
        tracks.push_back(json::Object{{"keyValues", std::move(keys)},
                                      {"keyframeSegments", std::move(segments)},
                                      {"type", json::Value::integer(channels[c].code)},
                                      {"unit", json::Value("px")}});
    }
    return tracks;
}

void write_sheet_geometry(json::Value& values, const Tiles& tiles) {
    const Tile& first = tiles.frames.front();
    json::Value& path = values.as_object()["path"];
    if (!path.is_object())
        path = json::Object{};
    json::Object& box = path.as_object();
    box.set("w", json::Value::integer(first.width));
    box.set("h", json::Value::integer(first.height));
    box.set("unitW", json::Value::integer(0));
    box.set("unitH", json::Value::integer(0));
    json::Object& members = values.as_object();
    members.set("bgImgX", json::Value::integer(-first.x));
    members.set("bgImgY", json::Value::integer(-first.y));
    members.set("bgImgWidth", json::Value::integer(tiles.image_width));
    members.set("bgImgHeight", json::Value::integer(tiles.image_height));
    for (std::string_view unit : {"bgImgXUnit", "bgImgYUnit", "bgImgWUnit", "bgImgHUnit"})
        members.set(unit, json::Value::integer(0));
}

} // namespace

Result<json::Value> list_sprite_source(const Project& project, const SpriteTarget& target) {
    SpriteSource source = KESMO_TRY(read_sprite_source(project, target));
    json::Value size;
    if (source.size)
        size = json::Array{json::Value::integer(source.size->width),
                           json::Value::integer(source.size->height)};
    return json::Value(json::Object{{"bytes", base64_encode(source.bytes)},
                                    {"mime", source.mime},
                                    {"replaces", json::Value(source.replaces)},
                                    {"signature", source.signature},
                                    {"size", std::move(size)}});
}

Result<EditOutcome<NoResult>>
create_sprite_animation(const Project& project, const SpriteTarget& target, std::string_view args) {
    const Tiles tiles = KESMO_TRY(read_tiles(args));
    {
        const SpriteSource source = KESMO_TRY(read_sprite_source(project, target));
        KESMO_TRY(check_tiles(tiles, source));
        KESMO_TRY(check_animation_size(tiles, source.layouts));
    }
    const json::Array tracks = sprite_tracks(tiles);
    const LayoutPair current = project_layout(project);
    return apply_manifest_edit(project, [&](json::Value& document) -> Result<void> {
        FoundImage found = KESMO_TRY(find_background_image(document, target));

        // Every layout shows the first tile in a box of its size.
        if (json::Value* entries = found.element->find("respProps");
            entries && entries->is_array()) {
            for (json::Value& entry : entries->as_array()) {
                if (!entry.is_object())
                    continue;
                json::Value& values = entry.as_object()["values"];
                if (!values.is_object())
                    values = json::Object{};
                write_sheet_geometry(values, tiles);
            }
        } else {
            write_sheet_geometry(*found.element, tiles);
        }

        if (found.scene == nullptr)
            return fail("Unknown scene");
        json::Value* timelines = found.scene->at_pointer("/timelines/timelines");
        if (timelines == nullptr || !timelines->is_array())
            return fail("Missing timelines");
        const auto [timeline, first] =
            KESMO_TRY(require_scene_timeline(*found.scene, target.timeline_id));
        const std::int64_t before = timeline_content_end(*timeline, current, first);

        const json::Value reference = element_id_value(target.element_id, target.layer);
        for (const LayoutPair& layout : found.layouts) {
            json::Value* animation = KESMO_TRY(layout_animations(
                *timeline, layout.horizontal, layout.vertical, reference, MediaPlayback::Without));
            *animation = json::Object{{"auto_morph", json::Value(true)},
                                      {"auto_orient", json::Value(false)},
                                      {"element_id", reference},
                                      {"inherit", json::Array{}},
                                      {"keyframes", tracks},
                                      {"preset_anims", json::Array{}}};
        }

        // The duration follows the content when it did before; otherwise
        // it only grows to hold it.
        const std::int64_t after = timeline_content_end(*timeline, current, first);
        const json::Value* duration = timeline->find("duration");
        const auto stored = duration ? duration->as_integer() : std::nullopt;
        if ((stored && *stored == before) || after > stored.value_or(0))
            timeline->as_object().set("duration", json::Value::integer(after));
        timeline->as_object().set("current_time", json::Value::integer(0));
        return {};
    });
}

} // namespace kesmo::project
