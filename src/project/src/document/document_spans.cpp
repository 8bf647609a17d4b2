#include "document/document_spans.hpp"

#include <algorithm>
#include <deque>
#include <mutex>
#include <utility>

#include <kesmo/project/document/manifest.hpp>

namespace kesmo::project::detail {

namespace {

using json::Span;

// A walk over checked text that jumps over the spans the views kept.
class Walk {
public:
    Walk(std::string_view text, std::size_t at) : m_text(text), m_at(at) {}

    // Where the next value starts.
    [[nodiscard]] std::size_t at() {
        blanks();
        return m_at;
    }
    // Where the last value read ended.
    [[nodiscard]] std::size_t end() const { return m_at; }
    [[nodiscard]] bool take(char c) {
        if (at() >= m_text.size() || m_text[m_at] != c)
            return false;
        ++m_at;
        return true;
    }
    [[nodiscard]] bool jump_to(std::size_t end) {
        if (end < m_at || end > m_text.size())
            return false;
        m_at = end;
        return true;
    }
    [[nodiscard]] bool skip() {
        json::Cursor cursor(m_text, Span{at(), m_text.size()}, json::TextCheck::Done);
        if (!cursor.skip_value())
            return false;
        m_at = cursor.position();
        return true;
    }
    [[nodiscard]] std::optional<std::string> key() {
        json::Cursor cursor(m_text, Span{at(), m_text.size()}, json::TextCheck::Done);
        auto name = cursor.read_string();
        if (!name)
            return std::nullopt;
        m_at = cursor.position();
        if (!take(':'))
            return std::nullopt;
        return std::move(*name);
    }

    // An object member by member: on_member(name) reads the value.
    template <class F>
    [[nodiscard]] bool object(F&& on_member) {
        if (!take('{'))
            return false;
        if (take('}'))
            return true;
        do {
            auto name = key();
            if (!name || !on_member(*name))
                return false;
        } while (take(','));
        return take('}');
    }

    // An array of the known items: passed from the first's start to the
    // last's end.
    [[nodiscard]] bool known_list(const std::vector<Span>& items) {
        if (items.empty())
            return skip();
        return take('[') && at() == items.front().start && jump_to(items.back().end) && take(']');
    }

private:
    void blanks() {
        while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\t' ||
                                        m_text[m_at] == '\n' || m_text[m_at] == '\r'))
            ++m_at;
    }

    std::string_view m_text;
    std::size_t m_at;
};

std::optional<SceneSpans> walk_scene(Walk& walk, const StoredScene& scene) {
    SceneSpans spans;
    spans.object.start = walk.at();
    spans.name = scene.name;
    spans.element_count = scene.children.size();
    const bool read = walk.object([&](const std::string& name) {
        if (name == "children") {
            const std::size_t start = walk.at();
            if (!walk.known_list(scene.children))
                return false;
            spans.children = Span{start, walk.end()};
            return true;
        }
        if (name == "timelines" && scene.timelines) {
            if (walk.at() != scene.timelines->start)
                return false;
            spans.timelines = scene.timelines;
            return walk.jump_to(scene.timelines->end);
        }
        return walk.skip();
    });
    spans.object.end = walk.end();
    return read ? std::optional<SceneSpans>(spans) : std::nullopt;
}

bool walk_scenes(Walk& walk, const std::vector<StoredScene>& scenes,
                 std::vector<SceneSpans>* found) {
    if (!walk.take('['))
        return false;
    for (std::size_t i = 0; i < scenes.size(); ++i) {
        if (i > 0 && !walk.take(','))
            return false;
        auto spans = walk_scene(walk, scenes[i]);
        if (!spans)
            return false;
        if (found)
            found->push_back(*spans);
    }
    return walk.take(']');
}

// Kept by the text's block, not its address: a text made later may be put
// where a freed one was, and must not take its spans.
struct Kept {
    std::weak_ptr<const std::string> block;
    std::shared_ptr<const DocumentSpans> spans;

    [[nodiscard]] bool is_of(const std::weak_ptr<const std::string>& other) const {
        return !block.owner_before(other) && !other.owner_before(block);
    }
};

std::mutex kept_mutex;
std::deque<Kept> kept; // newest first
constexpr std::size_t kept_texts = 48;
// The newest texts keep the trees read from them: a few documents, each with
// the text of its last step.
constexpr std::size_t tree_texts = 4;

// The trees of the entry pushed past the newest few, out of the list.
std::map<ReadTrees::Key, json::Value> trees_pushed_out() {
    if (kept.size() <= tree_texts || !kept[tree_texts].spans->trees)
        return {};
    return kept[tree_texts].spans->trees->take_all();
}

bool fits(std::string_view text, Span span, char open, char close) {
    return span.start < span.end && span.end <= text.size() && text[span.start] == open &&
           text[span.end - 1] == close;
}

bool fits(std::string_view text, const DocumentSpans& spans) {
    if (!fits(text, spans.document, '{', '}') || !fits(text, spans.scenes, '[', ']'))
        return false;
    return std::ranges::all_of(spans.scene_spans, [&](const SceneSpans& scene) {
        return fits(text, scene.object, '{', '}') &&
               (scene.children.size() == 0 || fits(text, scene.children, '[', ']'));
    });
}

} // namespace

std::optional<DocumentSpans> find_document_spans(std::string_view text, const Document& document) {
    DocumentSpans spans;
    Walk walk(text, 0);
    const bool read = walk.object([&](const std::string& name) {
        if (name != "document")
            return walk.skip();
        spans.document.start = walk.at();
        const bool inner = walk.object([&](const std::string& member) {
            if (member == "scenes") {
                spans.scenes.start = walk.at();
                const bool listed = walk_scenes(walk, document.scenes, &spans.scene_spans);
                spans.scenes.end = walk.end();
                return listed;
            }
            if (member == "acrossScenes")
                return walk_scenes(walk, document.across_scenes, nullptr);
            return walk.skip();
        });
        spans.document.end = walk.end();
        return inner;
    });
    if (!read || spans.scene_spans.size() != document.scenes.size())
        return std::nullopt;
    return spans;
}

std::optional<SceneSpans> find_scene_spans(std::string_view text, std::size_t at,
                                           const StoredScene& scene) {
    Walk walk(text, at);
    auto spans = walk_scene(walk, scene);
    if (!spans || !fits(text, spans->object, '{', '}') ||
        (spans->children.size() != 0 && !fits(text, spans->children, '[', ']')))
        return std::nullopt;
    return spans;
}

std::optional<json::Value> ReadTrees::find(Key key) {
    std::lock_guard lock(m_mutex);
    if (const auto found = m_trees.find(key); found != m_trees.end())
        return found->second;
    return std::nullopt;
}

json::Value ReadTrees::keep(Key key, json::Value tree) {
    std::lock_guard lock(m_mutex);
    return m_trees.try_emplace(key, std::move(tree)).first->second;
}

std::map<ReadTrees::Key, json::Value> ReadTrees::take_all() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_trees, {});
}

void remember_document_spans(const SharedText& text, DocumentSpans spans,
                             std::map<ReadTrees::Key, json::Value> carried) {
    const std::weak_ptr<const std::string> block = text.block();
    // Checked once here: the block and the kept spans never change, so a
    // read that finds them needs no second look at the text.
    if (block.expired() || !fits(text.view(), spans))
        return;
    // A copy of another text's spans (moved for a reparse) starts with only
    // the trees its caller carried over.
    spans.trees = std::make_shared<ReadTrees>(std::move(carried));
    auto shared = std::make_shared<const DocumentSpans>(std::move(spans));
    std::deque<Kept> dropped;
    std::map<ReadTrees::Key, json::Value> freed;
    {
        std::lock_guard lock(kept_mutex);
        // Texts no project holds any more make room first.
        for (auto entry = kept.begin(); entry != kept.end();)
            if (entry->block.expired() || entry->is_of(block)) {
                dropped.push_back(std::move(*entry));
                entry = kept.erase(entry);
            } else {
                ++entry;
            }
        kept.push_front(Kept{block, std::move(shared)});
        if (kept.size() > kept_texts) {
            dropped.push_back(std::move(kept.back()));
            kept.pop_back();
        }
        freed = trees_pushed_out();
    }
    // Trees are freed here, outside the lock.
}

std::shared_ptr<const DocumentSpans> recall_document_spans(const SharedText& text) {
    std::shared_ptr<const DocumentSpans> spans;
    std::map<ReadTrees::Key, json::Value> freed;
    {
        std::lock_guard lock(kept_mutex);
        // A text read again stays kept however many other texts are parsed
        // meanwhile (an open project among the parses of its edits).
        // A text without a block matches none: every kept one has a block.
        const std::weak_ptr<const std::string> block = text.block();
        const auto found =
            std::ranges::find_if(kept, [&](const Kept& entry) { return entry.is_of(block); });
        if (found != kept.end()) {
            spans = found->spans;
            Kept entry = std::move(*found);
            kept.erase(found);
            kept.push_front(std::move(entry));
            freed = trees_pushed_out();
        }
    }
    return spans;
}

Result<std::shared_ptr<const DocumentSpans>> current_document_spans(const ProjectState& project) {
    auto spans = recall_document_spans(project.text);
    if (!spans || spans->scene_spans.size() != project.scene_name_spans.size() ||
        spans->scene_spans.size() != project.scenes.size())
        return std::shared_ptr<const DocumentSpans>();
    for (std::size_t i = 0; i < spans->scene_spans.size(); ++i)
        if (spans->scene_spans[i].name != project.scene_name_spans[i])
            return std::shared_ptr<const DocumentSpans>();
    const SharedText current = KESMO_TRY(current_manifest_text(project));
    return current.shares_with(project.text) ? spans : std::shared_ptr<const DocumentSpans>();
}

} // namespace kesmo::project::detail
