#include <kesmo/app/stage/scene_index.hpp>

namespace kesmo::app {

Result<CanvasSceneIndex> index_canvas_scenes(const json::Value& scenes) {
    if (!scenes.is_array())
        return fail("Invalid Canvas scenes");
    CanvasSceneIndex index;
    index.text = "[";
    for (const json::Value& entry : scenes.as_array()) {
        const json::Value* id = entry.at_pointer("/scene/id");
        const auto number = id && id->is_number() && json::is_integer_text(id->number_text())
                                ? json::unsigned_value(id->number_text())
                                : std::nullopt;
        if (!number)
            return fail("Scene ID missing");
        if (index.text.size() > 1)
            index.text += ',';
        const std::uint64_t start = index.text.size();
        json::append_compact(index.text, entry);
        index.ranges.insert_or_assign(*number, ByteRange{start, index.text.size()});
    }
    index.text += ']';
    return index;
}

} // namespace kesmo::app
