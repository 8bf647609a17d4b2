#pragma once

// The open project in memory.
//
// The manifest text is kept exactly as read, so saving touches only what was
// edited. Beside it sit the indexes the editor reads all the time (scenes,
// positions, opacity keys, with the byte spans they came from); the few
// frequent in-place edits change an index, not the text, and
// write_manifest_text folds them in. Copies are cheap: they share the text
// and each index until one copy changes it. Document state lives in
// ProjectState so that commits and history can exchange it whole; the
// history lists are the only thing Project adds.

#include <compare>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <kesmo/json/json.hpp>
#include <kesmo/project/document/diff.hpp>
#include <kesmo/project/document/file_bytes.hpp>
#include <kesmo/project/document/manifest_views.hpp>
#include <kesmo/project/document/shared_index.hpp>
#include <kesmo/project/document/shared_text.hpp>

namespace kesmo::project {

// The document as the last edit through the driver (editing/edit.hpp) left
// it, with the spans the diff needs, and the text both are of. The next edit
// of that very text copies the tree instead of reading the text: the copy
// shares every container, so copying, comparing and freeing it cost what
// that edit changes. Reads of the document take a copy too.
struct EditBase {
    SharedText text;
    json::Span document_span;
    json::Value tree;
    KnownSpans known;
};

// A document tree read from a text held weakly, with the document's span in
// it and the text's comparable form (document/output_settings.hpp), null
// when that could not be made from the tree: that text can be compared with
// a later one through their trees.
struct TextTree {
    std::weak_ptr<const std::string> text;
    json::Span document_span;
    json::Value tree;
    json::Value comparable;
};

struct Project;

// A heap value with value semantics: moving passes the pointer, copying
// copies the value. Lets a history entry hold a whole Project.
template <class T>
class Boxed {
public:
    Boxed() = default;
    explicit Boxed(T value) : m_value(std::make_unique<T>(std::move(value))) {}
    Boxed(const Boxed& other)
        : m_value(other.m_value ? std::make_unique<T>(*other.m_value) : nullptr) {}
    Boxed(Boxed&&) noexcept = default;
    Boxed& operator=(const Boxed& other) {
        if (this != &other)
            m_value = other.m_value ? std::make_unique<T>(*other.m_value) : nullptr;
        return *this;
    }
    Boxed& operator=(Boxed&&) noexcept = default;
    ~Boxed() = default;

    [[nodiscard]] explicit operator bool() const { return m_value != nullptr; }
    [[nodiscard]] T& operator*() { return *m_value; }
    [[nodiscard]] const T& operator*() const { return *m_value; }
    [[nodiscard]] T* operator->() { return m_value.get(); }
    [[nodiscard]] const T* operator->() const { return m_value.get(); }

private:
    std::unique_ptr<T> m_value;
};

// Which layout edits go to: the base layout, or a pair of breakpoint ids
// (horizontal, vertical).
struct LayoutContext {
    bool responsive_mode = false;
    bool base_layout_current = true;
    std::int64_t hCurrentId = 0;
    std::int64_t vCurrentId = 0;

    friend bool operator==(const LayoutContext&, const LayoutContext&) = default;
};

// ---------------------------------------------------------------------------
// History records (the operations are in history.hpp)

// An element the editor had selected: its id and the second field the editor
// keeps with it (0 in the in-place edits).
struct ElementReference {
    std::int64_t element_id = 0;
    std::int64_t layer = 0;

    friend bool operator==(const ElementReference&, const ElementReference&) = default;
};

// What the editor showed around a step; the history only stores it and hands
// it back on undo and redo.
struct HistoryTarget {
    std::vector<ElementReference> elements;
    std::int64_t scene_id = 0;
    std::uint32_t time = 0; // ms

    friend bool operator==(const HistoryTarget&, const HistoryTarget&) = default;
};

// Scene ids selected before and after a step.
struct SceneSelections {
    std::vector<std::int64_t> before;
    std::vector<std::int64_t> after;

    friend bool operator==(const SceneSelections&, const SceneSelections&) = default;
};

struct HistoryEntry {
    HistoryTarget before;
    HistoryTarget after;
    std::string label; // the undo name shown to the user
    std::optional<SceneSelections> selections;
    std::optional<std::string> merge_key;
    LayoutContext context; // the layout current when the step was recorded
    // The state to go back to, with empty history lists of its own. Whole,
    // it shares its text and indexes with its neighbours (the in-place
    // edits); as a stored change it keeps no text or indexes of its own, and
    // `splices` make its manifest text from `base` or, with no base, from
    // the text of the state above it in its list.
    Boxed<Project> snapshot;
    bool whole = true;
    std::vector<TextSplice> splices;
    std::optional<SharedText> base; // kept while the entry is the newest of its list
    bool has_scene = false;         // the targets name a scene
};

// ---------------------------------------------------------------------------
// Indexes

// A scene as the editor lists it.
struct SceneEntry {
    std::string name;
    // The element tree, last child first, and the names. Shared by the
    // entry's copies: an edit copies every scene's entry and builds anew
    // only those of the scenes it read again.
    SharedIndex<std::vector<PaneEntry>> pane_entries;
    SharedIndex<ElementNameMap> element_name_map;
    // The scene's settings for the current layout, as pages and tools see them.
    json::Value properties;
    std::int64_t id = 0;
    std::int64_t current_timeline = 1;
    std::uint32_t duration = 0; // of the current timeline, ms
    bool expanded_timeline = true;
    bool expanded_elementpane = true;
    bool has_events = false;
};

// A stored number and the factor its value is written with. Percent
// coordinates of other layouts store the value as a fraction (factor 0.01).
struct NumberSpan {
    json::Span span;
    double factor = 1;
};

// The stored text of a value written into a NumberSpan. A factor of 0.01 is
// a division by 100, so that 57 gives "0.57" as it does through an edit.
[[nodiscard]] std::string scaled_number_text(const NumberSpan& span, double value);

// An element whose position is changed by rewriting its stored numbers.
struct PositionRecord {
    // This layout's left first, then layouts that follow it; shared by the
    // copies of a record, since only `x` and `y` change in place.
    SharedIndex<std::vector<NumberSpan>> x_spans;
    SharedIndex<std::vector<NumberSpan>> y_spans;
    std::int64_t scene_id = 0;
    std::int64_t element_id = 0;
    double x = 0;
    double y = 0;
    double parsed_x = 0; // as read; never changed
    double parsed_y = 0;
};

// An opacity key whose value is changed by rewriting its stored numbers.
struct OpacityKey {
    // value.val, the value before the key, equal keys of other layouts;
    // shared by the copies of a key, since only `value` changes in place.
    SharedIndex<std::vector<json::Span>> spans;
    std::int64_t scene_id = 0;
    std::int64_t element_id = 0;
    double value = 0;
    double parsed_value = 0; // as read; never changed
    std::uint32_t time = 0;  // ms
};

// Containers of id counters.
enum class CounterKind : std::uint8_t {
    Scene = 0,       // a scene's `nextChildId`, by scene id
    AcrossScene = 1, // `nextChildId` of the across-scene layer (container id 0)
    Breakpoints = 2, // `layoutBreakpoints.nextId` (container id 0)
};

struct CounterKey {
    CounterKind kind = CounterKind::Scene;
    std::int64_t container_id = 0;

    friend auto operator<=>(const CounterKey&, const CounterKey&) = default;
};

// Per container, the highest counter the session has seen. Undo can lower a
// stored counter; the floor keeps ids from being reused.
using CounterFloors = std::map<CounterKey, std::int64_t>;

// A sidecar file: the unsaved content of a file in the resource folder (a
// symbol's document, the custom preloader's, a file of the preloader or a
// resource file changed beside them), saved with the project. Its bytes are
// shared by every copy of the project (undo steps included), so a step never
// copies them.
struct FileSetEntry {
    SharedText contents;                // the content as edited
    std::optional<SharedText> baseline; // as last saved; none: never saved
    // No change by the user: the content as loaded or saved, or as the
    // program completed it at open (which a save still writes).
    bool automatic = false;

    FileSetEntry() = default;
    FileSetEntry(std::string edited, std::optional<std::string> saved = std::nullopt,
                 bool is_automatic = false)
        : contents(std::move(edited)), automatic(is_automatic) {
        if (saved)
            baseline.emplace(std::move(*saved));
    }
    FileSetEntry(SharedText edited, std::optional<SharedText> saved, bool is_automatic)
        : contents(std::move(edited)), baseline(std::move(saved)), automatic(is_automatic) {}

    friend bool operator==(const FileSetEntry&, const FileSetEntry&) = default;
};

// The original SVG file of a resource.
struct SvgOriginal {
    std::string path;
    std::string digest; // MD5 of the file's content
};

// What a project is: an ordinary one, or the working project of a related
// document (a symbol's or the custom preloader's) opened beside its parent.
enum class DocumentRole : std::uint8_t {
    Project = 0,
    Symbol = 1,    // edited as a symbol document
    Preloader = 2, // edited as a custom preloader document
};

// Everything of a project but its history lists.
struct ProjectState {
    SharedText text; // the manifest as last parsed, byte for byte
    // One per scene: its `name`, quotes included.
    SharedIndex<std::vector<json::Span>> scene_name_spans;
    SharedIndex<std::vector<SceneEntry>> scenes;
    std::optional<SceneEntry> across_scene;
    SharedIndex<std::vector<PositionRecord>> positions;
    SharedIndex<std::vector<OpacityKey>> opacity_keys;
    // The document tree the last edit through the driver left, for the next
    // edit of this very text to start from; none after any other change.
    std::shared_ptr<const EditBase> edit_base;
    // The tree of the text the present run of driver edits started from, or
    // of the text last saved (keep_saved_tree): edit_base's tree shares with
    // it every container the run left alone.
    std::shared_ptr<const TextTree> edit_origin;
    std::optional<std::string> pending_video_config;       // JSON text
    std::optional<std::string> pending_html_export_config; // JSON text
    std::int64_t hCurrentId = 0;
    std::int64_t vCurrentId = 0;
    bool base_layout_current = true;
    bool responsive_mode = false;
    std::uint32_t doc_version = 0;
    bool auto_keyframe_mode = false;
    bool auto_keyframe_range = false;
    std::int64_t next_scene_id = 1;
    CounterFloors counter_floors;
    // The easing (code 0..40) the user last picked per (scene, timeline).
    std::map<std::pair<std::int64_t, std::int64_t>, std::uint8_t> timeline_easings;
    std::map<std::int64_t, SvgOriginal> svg_originals; // by resource id
    // Sidecar files by key: their path inside the resource folder, with "/"
    // between folders.
    std::map<std::string, FileSetEntry> file_set;
    // Resource files not on disk yet, by file name: added or replaced since
    // the last save, or those an old container stores under another name.
    // Readers look here first; the next save creates them.
    std::map<std::string, FileBytes> renamed_files;
    DocumentRole document_role = DocumentRole::Project;
    // Names of `renamed_files` that a symbol's working project received from
    // its parent.
    std::set<std::string> file_name_set;
    // The project file it was opened from (empty for a project made in
    // memory); its container is where the project's files are read.
    std::filesystem::path file_path;
};

struct Project : ProjectState {
    std::vector<HistoryEntry> undo_list; // oldest first
    std::vector<HistoryEntry> redo_list; // the step undone last at the end
};

// The project's LayoutContext.
[[nodiscard]] LayoutContext layout_context(const ProjectState& project);

// A copy of every member, each history entry's project included; it shares
// the text and indexes with the original until either changes an index.
[[nodiscard]] Project clone_project(const Project& project);

// The scene with an id, or nothing.
[[nodiscard]] const SceneEntry* find_scene_entry(const ProjectState& project, std::int64_t id);

// The same, failing with "Unknown scene" when there is none.
[[nodiscard]] Result<const SceneEntry*> require_scene_entry(const ProjectState& project,
                                                            std::int64_t id);

} // namespace kesmo::project
