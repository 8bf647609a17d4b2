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
    std::ranges::sort(replacements, {}, [](const Replacement& r) { return r.span.start; });
    std::string joined;
    std::size_t at = span.start;
    for (const Replacement& replacement : replacements) {
        joined.append(text.substr(at, replacement.span.start - at));
        joined.append(replacement.text);
        at = replacement.span.end;
    }
    joined.append(text.substr(at, span.end - at));
    json::Cursor cursor(joined, json::Span{0, joined.size()}, json::TextCheck::Done);
    return cursor.read_value();
}

Result<json::Value> settings_with_scenes(const ProjectState& project, const DocumentSpans& spans,
                                         std::string_view scenes) {
    return read_with(project.text.view(), spans.document, {{spans.scenes, scenes}});
}

} // namespace

Result<std::optional<json::Value>> indexed_document_settings(const ProjectState& project) {
    const auto spans = KESMO_TRY(detail::current_document_spans(project));
    if (!spans)
        return std::optional<json::Value>();
    json::Value settings = KESMO_TRY(settings_with_scenes(project, *spans, "[]"));
    settings.as_object().erase("scenes");
    return std::optional<json::Value>(std::move(settings));
}

Result<std::optional<json::Value>> indexed_document_with_scene(const ProjectState& project,
                                                               std::int64_t scene_id) {
    const auto spans = KESMO_TRY(detail::current_document_spans(project));
    if (!spans)
        return std::optional<json::Value>();
    json::Value document = KESMO_TRY(settings_with_scenes(project, *spans, "[]"));
    json::Array scenes;
    for (std::size_t i = 0; i < project.scenes.size(); ++i)
        if (project.scenes[i].id == scene_id) {
            json::Cursor cursor(project.text.view(), spans->scene_spans[i].object,
                                json::TextCheck::Done);
            scenes.push_back(KESMO_TRY(cursor.read_value()));
            break;
        }
    document.as_object().set("scenes", std::move(scenes));
    return std::optional<json::Value>(std::move(document));
}

Result<std::optional<SceneOutlines>> indexed_scene_outlines(const ProjectState& project) {
    const auto spans = KESMO_TRY(detail::current_document_spans(project));
    if (!spans)
        return std::optional<SceneOutlines>();
    SceneOutlines outlines{KESMO_TRY(settings_with_scenes(project, *spans, "[]")), {}};
    json::Array scenes;
    for (const SceneSpans& scene : spans->scene_spans) {
        std::vector<Replacement> left_out;
        if (scene.children.size() > 0)
            left_out.push_back({scene.children, "[]"});
        if (scene.timelines)
            left_out.push_back({*scene.timelines, "null"});
        scenes.push_back(KESMO_TRY(read_with(project.text.view(), scene.object, left_out)));
        outlines.element_counts.push_back(scene.element_count);
    }
    outlines.document.as_object().set("scenes", std::move(scenes));
    return std::optional<SceneOutlines>(std::move(outlines));
}

} // namespace kesmo::project
