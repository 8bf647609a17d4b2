#pragma once

// The across-scene layer the across-layer operations and the selection
// deletion are tried on.

#include <string>

#include <kesmo/json/json.hpp>

namespace kesmo::project::testing::across_layer {

// Across layer: A (1), B (2), group G (3) of C (4) and D (5), locked E (6).
// Both scenes animate A with an effect preset; scene 2 also animates B.
inline std::string manifest(const std::string& scene2_extra = "") {
    auto timeline = [](const std::string& animations) {
        return R"({"current_timeline":1,"timelines":[{"id":1,"duration":1000,"next_preset_id":2000,"respAnims":[
          {"hLayoutId":0,"vLayoutId":0,"animations":[)" +
               animations + "]}]}]}";
    };
    const std::string anim_a =
        R"({"element_id":[1],"inherit":[],"keyframes":[],"preset_anims":[{"effectId":2000,"keyframes":[]}]})";
    return R"({"document":{"docVersion":4,"width":800,"height":600,"scenes":[
      {"id":1,"name":"S","type":8,"children":[{"id":1000,"name":"Own","type":5}],"timelines":)" +
           timeline(anim_a) + R"(},
      {"id":2,"name":"T","type":8,"children":[)" +
           scene2_extra + R"(],"timelines":)" +
           timeline(anim_a + R"(,{"element_id":[2],"inherit":[],"keyframes":[]})") + R"(}],
      "acrossScenes":[{"id":1,"name":"Across","type":8,"nextChildId":7,"children":[
        {"id":1,"name":"A","type":5},{"id":2,"name":"B","type":5},
        {"id":3,"name":"G","type":6,"children":[{"id":4,"name":"C","type":5},{"id":5,"name":"D","type":5}]},
        {"id":6,"name":"E","type":5,"isLocked":true}],"timelines":{"timelines":[]}}]}})";
}

inline std::string names(const json::Value& document) {
    std::string out;
    for (const json::Value& child : document.at_pointer("/acrossScenes/0/children")->as_array())
        out += (out.empty() ? "" : " ") + child.find("name")->as_string();
    return out;
}

} // namespace kesmo::project::testing::across_layer
