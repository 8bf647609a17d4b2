/*
 * Prepares a project in which one element has a chosen number of layout entries, for benchmarks
 * that edit across layouts. The manifest is parsed, changed through the edit driver and committed
 * without history; the ids an edit needs to address the element come back beside the project.
 */
#pragma once

// Bench set-up shared by the edits that run on one element across layouts:
// the generated manifest's first unlocked, ungrouped top-level element of the
// first scene given several horizontal layouts copied from its base one.

#include <cstdint>
#include <utility>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/editing/edit.hpp>
#include <kesmo/project/history/commit.hpp>

namespace kesmo::bench {

struct ElementInLayouts {
    project::Project project;
    json::Value scene_id;
    json::Value element_id;
    json::Value timeline_id; // the scene's first timeline
};

// A failure to parse, to find an element or to apply the edit comes back as the error Result. A
// count of 1 or less leaves just the base entry.
inline Result<ElementInLayouts> element_in_layouts(const std::string& manifest, int layouts) {
    project::Project project = KESMO_TRY(project::parse_manifest(manifest));
    json::Value scene_id, element_id, timeline_id;
    auto outcome =
        KESMO_TRY(project::apply_manifest_edit(project, [&](json::Value& document) -> Result<void> {
            json::Value& scene = document.find("scenes")->as_array().front();
            for (json::Value& element : scene.find("children")->as_array()) {
                const json::Value* locked = element.find("isLocked");
                // Type 6 is what the generator writes for groups, so they are passed over.
                json::Value* entries = element.find("respProps");
                if ((locked && locked->is_true()) || !entries || !entries->is_array() ||
                    element.find("type")->as_integer() == 6)
                    continue;
                // Copied by value, because the assignment to entries below destroys the array it
                // comes from.
                json::Value base = entries->as_array().front();
                json::Array list{base};
                // With layouts at 3 the list is the base, then copies with hLayoutId 1 and 2; a
                // second entry the element had is dropped.
                for (int h = 1; h < layouts; ++h) {
                    json::Value layout = base;
                    layout.as_object().set("hLayoutId", json::Value::integer(h));
                    list.push_back(std::move(layout));
                }
                *entries = json::Value(std::move(list));
                scene_id = *scene.find("id");
                element_id = *element.find("id");
                timeline_id = *scene.at_pointer("/timelines/timelines/0/id");
                return {};
            }
            return fail("No element to edit");
        }));
    project::commit_without_history(project, outcome);
    return ElementInLayouts{std::move(project), std::move(scene_id), std::move(element_id),
                            std::move(timeline_id)};
}

} // namespace kesmo::bench
