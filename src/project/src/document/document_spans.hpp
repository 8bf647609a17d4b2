#pragma once

// Where the document, its settings and each scene lie in a parsed manifest
// text, found once by the parse so that reads of the settings or of one
// scene start at their own bytes. The spans are kept beside the text they
// are of (by its block, never by an address a later text may be given;
// checked against the text again on each recall, and the scenes' name spans
// against the project's own): a project's text is only ever made by the
// parse, which records its spans at once.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/manifest_views.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/document/shared_text.hpp>

namespace kesmo::project::detail {

struct SceneSpans {
    json::Span object;
    json::Span name;
    json::Span children; // empty when the scene has no `children` member
    std::optional<json::Span> timelines;
    std::size_t element_count = 0;
};

// Trees read from one kept text, so that reading the same bytes again is a
// copy (copies of a tree share its containers). Kept shareable and only
// ever read through `get` (or copied for a text that holds the same bytes),
// so no copy can write into them.
class ReadTrees {
public:
    enum class Part : std::uint8_t { Settings, Scene, SceneOutline, DocumentWithScene };
    using Key = std::pair<Part, std::size_t>; // the scene's index

    // The tree kept under `key`, else the one `read` gives, kept for next
    // time (an error is not kept). The lock is not held while reading.
    template <class Read>
    [[nodiscard]] Result<json::Value> get(Key key, const Read& read) {
        if (std::optional<json::Value> found = find(key))
            return std::move(*found);
        json::Value tree = KESMO_TRY(read());
        // Nothing else holds the tree just read: copies may share it.
        tree.make_shareable();
        return keep(key, std::move(tree));
    }
    // Every tree, taken out (for a text read long ago), to be freed by the
    // caller outside its own locks.
    [[nodiscard]] std::map<Key, json::Value> take_all();
    // Copies of the trees whose keys `wanted` accepts (they share their
    // containers with those kept).
    template <class Wanted>
    [[nodiscard]] std::map<Key, json::Value> copies(const Wanted& wanted) {
        std::map<Key, json::Value> found;
        std::lock_guard lock(m_mutex);
        for (const auto& [key, tree] : m_trees)
            if (wanted(key))
                found.emplace(key, tree);
        return found;
    }
    // The trees another text of the same bytes read, kept as if read here.
    explicit ReadTrees(std::map<Key, json::Value> carried = {}) : m_trees(std::move(carried)) {}

private:
    [[nodiscard]] std::optional<json::Value> find(Key key);
    // The tree now kept under `key`: another reader's, if it came first.
    [[nodiscard]] json::Value keep(Key key, json::Value tree);

    std::mutex m_mutex;
    std::map<Key, json::Value> m_trees;
};

struct DocumentSpans {
    json::Span document;
    json::Span scenes;
    std::vector<SceneSpans> scene_spans; // in the order of `scenes`
    // Set when the spans are kept, for that text alone.
    std::shared_ptr<ReadTrees> trees;
};

// The spans of a text the views read as `document`; the members the views
// hold as spans are passed without reading them again. Nothing when the
// text does not have the form the views read.
[[nodiscard]] std::optional<DocumentSpans> find_document_spans(std::string_view text,
                                                               const Document& document);

// The spans of one scene object of `scenes` that starts at `at`, read as
// find_document_spans reads it.
[[nodiscard]] std::optional<SceneSpans> find_scene_spans(std::string_view text, std::size_t at,
                                                         const StoredScene& scene);

// Keeps the spans of the text, when they fit it (each span opens and closes
// with its container's brackets), with the trees `carried` from another
// text whose parts under their keys are the same bytes; past a few dozen
// texts still held, the oldest are let go, and only the few newest keep
// their trees.
void remember_document_spans(const SharedText& text, DocumentSpans spans,
                             std::map<ReadTrees::Key, json::Value> carried = {});

// The spans kept for this text.
[[nodiscard]] std::shared_ptr<const DocumentSpans> recall_document_spans(const SharedText& text);

// The spans kept for the project's text, when they are of the text it would
// write now (in-place edits change the index, not the text, until they are
// written) and its scenes' name spans are the project's own; nothing else.
[[nodiscard]] Result<std::shared_ptr<const DocumentSpans>>
current_document_spans(const ProjectState& project);

} // namespace kesmo::project::detail
