#pragma once

// Small documents for arranging selections, and the run of an arrangement
// as the editor commits it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <kesmo/project/layouts/arrange_selection.hpp>

#include "../operation_run.hpp"

namespace kesmo::project::testing {

// A layout entry: `values` is the JSON text of its values.
inline std::string layout_entry_text(std::string_view values, int h = 0) {
    return R"({"hLayoutId":)" + std::to_string(h) + R"(,"vLayoutId":0,"values":)" +
           std::string(values) + "}";
}

// Values whose box has these members (JSON text without braces; unit
// codes not given are 0), and optionally further members.
inline std::string box_values(std::string_view path, std::string_view more = "") {
    std::string members(path);
    for (const char* unit : {"unitX", "unitY", "unitW", "unitH"})
        if (members.find(std::string("\"") + unit + "\"") == std::string::npos)
            members += std::string(",\"") + unit + "\":0";
    std::string text = R"({"path":{)" + members + "}";
    if (!more.empty())
        text += "," + std::string(more);
    return text + "}";
}

// An element of type 0 with a base layout and, when given, further entries.
inline std::string element_text(int id, std::string_view values, std::string_view more_entries = "",
                                std::string_view members = "") {
    std::string text =
        R"({"id":)" + std::to_string(id) + R"(,"type":0,"name":"E)" + std::to_string(id) + R"(",)";
    if (!members.empty())
        text += std::string(members) + ",";
    text += R"("respProps":[)" + layout_entry_text(values);
    if (!more_entries.empty())
        text += "," + std::string(more_entries);
    return text + "]}";
}

struct DocumentParts {
    std::string children;        // of scene 1
    std::string animations = ""; // of timeline 1's base layout
    std::string across = "";     // children of the across-scene layer; none when empty
    std::string breakpoints = R"("responsiveMode":false,"hCurrentId":0,"vCurrentId":0)";
    std::string scene_layouts = ""; // further `respProps` entries of scene 1
    std::string settings = "";      // further document members, with a trailing comma
};

// An 800 x 600 stage with scene 1 (timeline 1, 1000 ms) holding the
// children; breakpoint 1 (600 px wide) exists.
inline std::string arrange_manifest(const DocumentParts& parts) {
    std::string text = R"({"document":{"docVersion":4,"width":800,"height":600,)" + parts.settings +
                       R"("layoutBreakpoints":{)" + parts.breakpoints +
                       R"(,"nextId":2,"h":[[1,600]],"v":[]},)";
    if (!parts.across.empty())
        text += R"("acrossScenes":[{"id":1,"name":"Across","type":8,"children":[)" + parts.across +
                "]}],";
    text += R"("scenes":[{"id":1,"name":"S","type":8,"respProps":[)" + layout_entry_text("{}");
    if (!parts.scene_layouts.empty())
        text += "," + parts.scene_layouts;
    text += R"(],"children":[)" + parts.children +
            R"(],"timelines":{"current_timeline":1,"timelines":[{"id":1,"duration":1000,)"
            R"("respAnims":[{"hLayoutId":0,"vLayoutId":0,"animations":[)" +
            parts.animations + "]}]}]}}]}}";
    return text;
}

struct Arrange {
    std::vector<SelectedEntry> selection;
    std::string arguments;
    std::uint32_t time = 0;
    std::int64_t scene = 1;
    std::int64_t timeline = 1;
};

// Runs the arrangement and commits a change under its undo name.
inline OperationRun run_arrangement(Project& project, const Arrange& call) {
    OperationRun run{json::Value(), manifest_text(project), {}, document_of(project), {}, 0};
    const json::Value arguments = parse(call.arguments);
    const std::size_t steps = project.undo_list.size();
    auto outcome =
        arrange_selection(project, call.scene, call.timeline, call.time, call.selection, arguments);
    if (!outcome) {
        run.result = fail(outcome.error());
    } else {
        run.result = json::Value();
        const json::Value* operation = arguments.find("operation");
        commit_undoable(project, *outcome,
                        undo_record({}, std::string(arrange_undo_name(operation->as_string()))));
    }
    run.text_after = manifest_text(project);
    run.document_after = document_of(project);
    run.undo_steps = project.undo_list.size() - steps;
    return run;
}

// The number text at a pointer of the document after the run.
inline std::string after_at(const OperationRun& run, std::string_view pointer) {
    const json::Value* value = run.document_after.at_pointer(pointer);
    return value != nullptr ? text_of(*value) : "(missing)";
}

} // namespace kesmo::project::testing
