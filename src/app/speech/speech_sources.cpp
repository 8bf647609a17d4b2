/*
 * Lists the texts that speech can be made from, as JSON rows for the selected elements or for one
 * audio element. speech_sources_of_selection finds the scene, timeline and resources in the
 * session's document, fills a SpeechSourceContext with them and has the project code collect
 * records into it. The records are then sorted and turned into rows by source_row. The document is
 * only read.
 */
#include <algorithm>

#include <kesmo/app/speech/speech_services.hpp>
#include <kesmo/app/speech/speech_sources.hpp>
#include <kesmo/app/state/app.hpp>
#include <kesmo/app/state/states.hpp>
#include <kesmo/app/state/view.hpp>
#include <kesmo/project/records/breakpoints.hpp>
#include <kesmo/project/resources/speech_sources.hpp>

namespace kesmo::app::speech {

namespace {

// The members are listed out of name order, hence from_unsorted. A record without audio or speech
// info still gets those members, as null, so a reader finds the same set of names in each row.
json::Value source_row(const project::SpeechSourceRecord& record) {
    return json::Object::from_unsorted({
        {"element", json::Value::integer(record.source_element_id)},
        {"layer", json::Value::integer(record.layer == project::LayerKind::Across ? 1 : 0)},
        {"name", record.name},
        {"text", record.text},
        {"start", json::Value::integer(record.start_ms)},
        {"audio",
         record.audio_element_id ? json::Value::integer(*record.audio_element_id) : json::Value()},
        {"speech", record.speech ? project::write_speech_info(*record.speech) : json::Value()},
        {"changed", record.changed},
    });
}

// Gives a pointer into the document, valid only as long as the document is, or null when there is
// no scene list or no scene with this id.
const json::Value* scene_of(const json::Value& document, std::int64_t id) {
    const json::Value* scenes = document.find("scenes");
    if (scenes == nullptr || !scenes->is_array())
        return nullptr;
    for (const json::Value& scene : scenes->as_array())
        if (const json::Value* scene_id = scene.find("id");
            scene_id && scene_id->as_integer() == id)
            return &scene;
    return nullptr;
}

} // namespace

Result<json::Array> speech_sources_of_selection(const Session& session,
                                                const std::vector<ElementPair>& pairs,
                                                std::optional<std::int64_t> audio) {
    if (!session.current_scene)
        return fail("No active scene");
    const std::int64_t scene_id = *session.current_scene;
    auto document = KESMO_TRY(session.document_view());
    json::Array rows;
    // An audio element takes precedence over the pairs, which are then ignored. The result is one
    // row, or none if the element has no source.
    if (audio) {
        if (auto record = project::speech_source_of_audio_element(*document, scene_id, *audio))
            rows.push_back(source_row(*record));
        return rows;
    }
    const std::int64_t timeline_id = KESMO_TRY(session_scene(session, scene_id));
    // An empty selection is an empty list and not an error; the same holds below for a scene that
    // the document does not contain.
    if (pairs.empty())
        return rows;
    const json::Value* scene = scene_of(*document, scene_id);
    if (scene == nullptr)
        return rows;
    // Stands in for resources or a timeline that the document lacks, so that the context can be
    // built without null pointers.
    static const json::Value none;
    // Picks the timeline whose id session_scene returned. The loop runs to the end, so if an id
    // occurred twice the last one would be used.
    const json::Value* timeline = nullptr;
    if (const json::Value* list = scene->at_pointer("/timelines/timelines");
        list && list->is_array())
        for (const json::Value& candidate : list->as_array())
            if (const json::Value* id = candidate.find("id"); id && id->as_integer() == timeline_id)
                timeline = &candidate;
    const json::Value* resources = document->find("resources");
    project::SpeechSourceContext context{
        *scene,
        resources != nullptr ? *resources : none,
        timeline != nullptr ? *timeline : none,
        {},
        project::document_current_layout(document->find("layoutBreakpoints")),
        {},
        {}};
    // Layer 1 is the across layer, the same number that source_row writes; other values count as
    // the main layer.
    for (const auto& [element, layer] : pairs)
        context.requested.emplace_back(element, layer == 1 ? project::LayerKind::Across
                                                           : project::LayerKind::Main);
    // Read once, so that both passes below look at the same moment.
    const std::uint32_t playhead = session.current_playhead_ms();
    project::collect_element_speech_sources(context, *scene, project::LayerKind::Main, playhead,
                                            false, 0);
    // Only the first across scene is searched, and a document without one just adds nothing.
    if (const json::Value* across = document->at_pointer("/acrossScenes/0"))
        project::collect_element_speech_sources(context, *across, project::LayerKind::Across,
                                                playhead, false, 0);
    // The two passes fill one list, so it is sorted by order as a whole. Records with equal order
    // keep the sequence in which they stand in the list.
    std::stable_sort(context.records.begin(), context.records.end(),
                     [](const auto& a, const auto& b) { return a.order < b.order; });
    for (const project::SpeechSourceRecord& record : context.records)
        rows.push_back(source_row(record));
    return rows;
}

} // namespace kesmo::app::speech
