// Placing a copied layer from anywhere into a scene from anywhere: nothing
// crashes, the placed layer never holds more than was copied, and a layer
// and document whose numbers are all finite come out with finite numbers
// and no null coordinates.

#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <kesmo/json/json.hpp>
#include <kesmo/json/json_members.hpp>
#include <kesmo/project/clipboard/paste_placement.hpp>

#include "fuzz_checks.hpp"

namespace json = kesmo::json;
namespace project = kesmo::project;

namespace {

using kesmo::fuzzing::check;
using kesmo::fuzzing::part;

// Gives the fallback whenever the lookup yields no integer, so a malformed input still builds a
// complete layer instead of ending the run.
std::int64_t integer_or(const json::Value& object, std::string_view key, std::int64_t fallback) {
    return json::integer_at(object, key).value_or(fallback);
}

double number_or(const json::Value& object, std::string_view key, double fallback) {
    return json::number_at(&object, key).value_or(fallback);
}

// Only a literal true counts; 1, "true", a missing key or an owner that is not an object all read
// as false.
bool flag(const json::Value& object, std::string_view key) {
    const json::Value* value = object.is_object() ? object.find(key) : nullptr;
    return value && value->is_true();
}

// Whether every number is finite and nothing is null.
bool all_finite(const json::Value& value) {
    // Null fails because a coordinate must not come out as null. The same test runs on the input,
    // so a layer that already held nulls makes no claim on the result.
    if (value.is_null())
        return false;
    // The test looks at the double the number's text converts to, not at the text itself.
    if (value.is_number())
        return std::isfinite(json::double_value(value.number_text()));
    if (value.is_array()) {
        for (const json::Value& item : value.as_array())
            if (!all_finite(item))
                return false;
    } else if (value.is_object()) {
        for (const auto& [key, member] : value.as_object())
            if (!all_finite(member))
                return false;
    }
    // Strings, booleans and empty containers end up here and pass.
    return true;
}

// The copied layer as JSON: elements, animations ({timeline, h, v, entry}),
// origins ({nested, group}), source_scene and foreign.
project::CopiedElements copied_elements(const json::Value& input) {
    // Parts that are absent fall back to defaults, and without a "layer" member the whole input is
    // read as the layer. Almost any JSON therefore yields something to place.
    project::CopiedElements copy;
    const json::Value& layer = part(input, "layer");
    copy.layer.elements = json::array_at_key(&layer, "elements");
    for (const json::Value& animation : json::array_at_key(&layer, "animations"))
        copy.layer.animations.push_back(
            {integer_or(animation, "timeline", 1),
             {integer_or(animation, "h", 0), integer_or(animation, "v", 0)},
             animation.is_object() && animation.find("entry") ? *animation.find("entry")
                                                              : json::Value()});
    for (const json::Value& origin : json::array_at_key(&layer, "origins"))
        copy.layer.origins.push_back({flag(origin, "nested"), integer_or(origin, "group", 0)});
    // Origins must run parallel to the elements. With three elements, a single origin is padded
    // with two default ones, and five origins are cut to three.
    copy.layer.origins.resize(copy.layer.elements.size());
    copy.layer.source_scene_id = integer_or(layer, "source_scene", 1);
    copy.layer.foreign = flag(layer, "foreign");
    copy.timeline_id = integer_or(layer, "timeline", 1);
    copy.source_layout = {integer_or(layer, "h", 0), integer_or(layer, "v", 0)};
    // Positions are keyed by element id and layout pair, so a later entry with the same id, h and
    // v replaces the earlier one.
    for (const json::Value& nested : json::array_at_key(&layer, "nested"))
        copy.nested_positions[{integer_or(nested, "id", 0),
                               {integer_or(nested, "h", 0), integer_or(nested, "v", 0)}}] = {
            number_or(nested, "x", 0), number_or(nested, "y", 0)};
    return copy;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto input = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!input)
        return 0;
    const project::CopiedElements copy = copied_elements(*input);
    const json::Value& document = part(*input, "document");
    const json::Array& scenes = json::array_at_key(&document, "scenes");
    // The document's first scene is preferred, so that scene and document agree. A separate
    // "scene" is used only when the document lists none. Both are references into the parsed
    // input, which has to outlive them.
    const json::Value& scene = scenes.empty() ? part(*input, "scene") : scenes.front();
    const json::Value& options = part(*input, "options");

    project::PasteOptions paste;
    // A timeline that is present but not an integer leaves the option unset.
    if (const json::Value* timeline = options.is_object() ? options.find("timeline") : nullptr)
        paste.timeline = timeline->as_integer();
    // A point needs exactly two numbers; anything else means no paste point, and the type tests
    // make the dereferences below valid.
    if (const json::Array* point = json::array_at(&options, "point");
        point && point->size() == 2 && (*point)[0].is_number() && (*point)[1].is_number())
        paste.paste_point = project::StagePoint{*(*point)[0].as_double(), *(*point)[1].as_double()};
    // Four items are required, but an item that is not a number becomes 0: [5,"a",10,20] gives the
    // edges 5, 0, 10 and 20. The edges are not put in order, so an inverted rectangle can get
    // through.
    if (const json::Array* visible = json::array_at(&options, "visible");
        visible && visible->size() == 4) {
        double edges[4] = {};
        for (int i = 0; i < 4; ++i)
            edges[i] = (*visible)[i].as_double().value_or(0);
        paste.visible = project::VisibleRect{edges[0], edges[1], edges[2], edges[3]};
    }
    paste.offset = number_or(options, "offset", 0);
    paste.with_animation = flag(options, "animation");
    // The cast wraps modulo 2^32, so a playhead of -1 becomes 4294967295 and the far end of the
    // range is tried as well.
    const auto playhead = static_cast<std::uint32_t>(integer_or(options, "playhead", 0));
    const project::PasteContext context{scene,
                                        document,
                                        {integer_or(options, "h", 0), integer_or(options, "v", 0)},
                                        playhead,
                                        flag(options, "same"),
                                        paste};

    // Bytes rather than vector<bool>, because the span below needs contiguous storage.
    std::vector<std::uint8_t> keep;
    for (const json::Value& byte : json::array_at_key(&options, "keep"))
        keep.push_back(byte.is_true() ? 1 : 0);
    // The mask is passed only when it has one entry per copied element and is not empty. Three
    // elements with a keep list of two go in without a mask. The span only views keep, so keep
    // must live until the placement returns.
    std::optional<std::span<const std::uint8_t>> mask;
    if (keep.size() == copy.layer.elements.size() && !keep.empty())
        mask = std::span<const std::uint8_t>(keep);

    auto placed = project::place_pasted_elements(copy, context, mask);
    if (!placed)
        return 0;
    // Placement may leave elements out, but it must not add any.
    check(placed->elements.size() <= copy.layer.elements.size());
    // Entries are gathered into one array so that a single walk covers them.
    json::Array copied_animations;
    for (const project::CopiedAnimation& animation : copy.layer.animations)
        copied_animations.push_back(animation.entry);
    // Finite output is demanded only when these inputs were finite themselves. The scene is tested
    // besides the document because it may have come from outside it. An absent rectangle or point
    // counts as finite.
    const bool finite_in =
        all_finite(json::Value(copy.layer.elements)) &&
        all_finite(json::Value(copied_animations)) && all_finite(document) && all_finite(scene) &&
        std::isfinite(paste.offset) &&
        (!paste.visible ||
         (std::isfinite(paste.visible->left) && std::isfinite(paste.visible->top) &&
          std::isfinite(paste.visible->right) && std::isfinite(paste.visible->bottom))) &&
        (!paste.paste_point ||
         (std::isfinite(paste.paste_point->x) && std::isfinite(paste.paste_point->y)));
    if (finite_in) {
        check(all_finite(json::Value(placed->elements)));
        // The placed animations are checked entry by entry, by the same rule the copied entries
        // had to meet.
        for (const project::CopiedAnimation& animation : placed->animations)
            check(all_finite(animation.entry));
    }
    return 0;
}
