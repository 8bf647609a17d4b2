/*
 * Builds trees of chosen parts of a project's JSON from the known spans of its text. Each public
 * function first asks for the current spans and returns an empty optional when there are none; an
 * error means that a step failed. The settings, whole scenes and scene outlines come from the kept
 * trees where there are any, else from the tree of the last edit if it belongs to the same text,
 * else from the text itself. Results are put together by setting `scenes` on the settings tree.
 */
#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include <kesmo/project/document/indexed_reads.hpp>
#include <kesmo/project/document/manifest.hpp>

#include "document/document_spans.hpp"

namespace kesmo::project {

namespace {

struct Replacement {
    json::Span span;
    std::string_view text;
};

using detail::DocumentSpans;
using detail::SceneSpans;

// The value at `span` with the replacements (inside it, in text order)
// read in their place; the text was checked whole by the parse.
Result<json::Value> read_with(std::string_view text, json::Span span,
                              std::vector<Replacement> replacements) {
    // `at` only moves forward, so a replacement out of order would make the length below wrap
    // around.
    std::ranges::sort(replacements, {}, [](const Replacement& r) { return r.span.start; });
    std::string joined;
    std::size_t at = span.start;
    // For `{"a":[1,2],"b":3}` with the span 5 to 10 replaced by `[]`, the loop adds `{"a":` and
    // `[]`, and the tail after it adds `,"b":3}`.
    for (const Replacement& replacement : replacements) {
        joined.append(text.substr(at, replacement.span.start - at));
        joined.append(replacement.text);
        at = replacement.span.end;
    }
    joined.append(text.substr(at, span.end - at));
    // The joined text is read as already checked, so each replacement has to be valid JSON by
    // itself, as `[]` and `null` are.
    json::Cursor cursor(joined, json::Span{0, joined.size()}, json::TextCheck::Done);
    return cursor.read_value();
}

using Part = detail::ReadTrees::Part;

// The tree of a part of the text, read once per text: the next read of it
// is a copy sharing its containers.
template <class Read>
Result<json::Value> kept_tree(const DocumentSpans& spans, detail::ReadTrees::Key key,
                              const Read& read) {
    // The key holds the part as well as the index, so a scene and its outline are kept apart.
    // Without kept trees, `read` runs on each call.
    return spans.trees ? spans.trees->get(key, read) : read();
}

// The `scenes` of the document the last edit left, when it is of this very
// text: the same trees a read of the text gives, already made.
const json::Array* edited_scenes(const ProjectState& project, const DocumentSpans& spans) {
    // An edit base of any other text is refused, since its tree would not match the spans.
    if (!project.edit_base || !project.edit_base->text.shares_with(project.text))
        return nullptr;
    const json::Value* scenes = project.edit_base->tree.find("scenes");
    // The counts must agree because scene_tree and scene_outline index this array by the position
    // of a span.
    return scenes && scenes->is_array() && scenes->as_array().size() == spans.scene_spans.size()
               ? &scenes->as_array()
               : nullptr;
}

// The document with an empty `scenes`.
Result<json::Value> settings_tree(const ProjectState& project, const DocumentSpans& spans) {
    return kept_tree(spans, {Part::Settings, 0}, [&]() -> Result<json::Value> {
        if (edited_scenes(project, spans)) {
            // A copy, so that emptying `scenes` leaves the edit base with its own.
            json::Value settings = project.edit_base->tree;
            settings.as_object().set("scenes", json::Array{});
            return settings;
        }
        return read_with(project.text.view(), spans.document, {{spans.scenes, "[]"}});
    });
}

// Scene `i` whole.
Result<json::Value> scene_tree(const ProjectState& project, const DocumentSpans& spans,
                               std::size_t i) {
    return kept_tree(spans, {Part::Scene, i}, [&]() -> Result<json::Value> {
        if (const json::Array* edited = edited_scenes(project, spans))
            return (*edited)[i];
        json::Cursor cursor(project.text.view(), spans.scene_spans[i].object,
                            json::TextCheck::Done);
        return cursor.read_value();
    });
}

// Scene `i` with no elements (`children` read as empty) and no timelines
// (null).
Result<json::Value> scene_outline(const ProjectState& project, const DocumentSpans& spans,
                                  std::size_t i) {
    const SceneSpans& scene = spans.scene_spans[i];
    return kept_tree(spans, {Part::SceneOutline, i}, [&]() -> Result<json::Value> {
        if (const json::Array* edited = edited_scenes(project, spans)) {
            json::Value outline = (*edited)[i];
            // The same two tests as for the text below, so both routes replace the same members
            // and a scene without timelines does not gain a null one.
            if (scene.children.size() > 0)
                outline.as_object().set("children", json::Array{});
            if (scene.timelines)
                outline.as_object().set("timelines", nullptr);
            return outline;
        }
        std::vector<Replacement> left_out;
        if (scene.children.size() > 0)
            left_out.push_back({scene.children, "[]"});
        if (scene.timelines)
            left_out.push_back({*scene.timelines, "null"});
        return read_with(project.text.view(), scene.object, left_out);
    });
}

} // namespace

Result<std::optional<json::Value>> indexed_document_settings(const ProjectState& project) {
    const auto spans = KESMO_TRY(detail::current_document_spans(project));
    if (!spans)
        return std::optional<json::Value>();
    json::Value settings = KESMO_TRY(settings_tree(project, *spans));
    // The kept settings tree has an empty `scenes`; here the member is removed from the result
    // altogether.
    settings.as_object().erase("scenes");
    return std::optional<json::Value>(std::move(settings));
}

Result<std::optional<json::Value>> indexed_document_with_scene(const ProjectState& project,
                                                               std::int64_t scene_id) {
    const auto spans = KESMO_TRY(detail::current_document_spans(project));
    if (!spans)
        return std::optional<json::Value>();
    // Scenes and their spans are matched by position, so the index found by id also picks the
    // span. If an id is repeated, the first scene with it is used.
    for (std::size_t i = 0; i < project.scenes.size(); ++i)
        if (project.scenes[i].id == scene_id)
            return std::optional<json::Value>(KESMO_TRY(
                kept_tree(*spans, {Part::DocumentWithScene, i}, [&]() -> Result<json::Value> {
                    // This runs inside a `get` of the kept trees and calls `get` again for the
                    // settings and the scene, so nested calls have to work there. With kept trees,
                    // asking for a second scene reads only that scene anew.
                    json::Value document = KESMO_TRY(settings_tree(project, *spans));
                    json::Array scenes;
                    scenes.push_back(KESMO_TRY(scene_tree(project, *spans, i)));
                    document.as_object().set("scenes", std::move(scenes));
                    return document;
                })));
    // No such scene: the settings, whose `scenes` is empty.
    return std::optional<json::Value>(KESMO_TRY(settings_tree(project, *spans)));
}

Result<std::optional<SceneOutlines>> indexed_scene_outlines(const ProjectState& project) {
    const auto spans = KESMO_TRY(detail::current_document_spans(project));
    if (!spans)
        return std::optional<SceneOutlines>();
    SceneOutlines outlines{KESMO_TRY(settings_tree(project, *spans)), {}};
    json::Array scenes;
    scenes.reserve(spans->scene_spans.size());
    outlines.element_counts.reserve(spans->scene_spans.size());
    for (std::size_t i = 0; i < spans->scene_spans.size(); ++i) {
        scenes.push_back(KESMO_TRY(scene_outline(project, *spans, i)));
        // Entry i belongs to scene i of the outlines. The count comes from the spans, as the
        // outline has no elements left to count.
        outlines.element_counts.push_back(spans->scene_spans[i].element_count);
    }
    // Replaces the empty `scenes` that settings_tree left.
    outlines.document.as_object().set("scenes", std::move(scenes));
    return std::optional<SceneOutlines>(std::move(outlines));
}

} // namespace kesmo::project
