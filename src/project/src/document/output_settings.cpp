/*
 * Reads, edits and compares the parts of a project manifest that hold its output settings. Member
 * maps keep each value as raw JSON text, so hoisting the video settings or splicing in a member
 * leaves unrelated values as they were stored. For comparison, a manifest is brought to a common
 * form, and text_tree keeps that form beside the tree it was built from. keep_saved_tree chooses
 * which such tree stays on the project, and comparable_manifests reuses its finished records after
 * an edit. Settings still pending on the project take precedence over those in its text.
 */
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/document/editor_state.hpp>
#include <kesmo/project/document/output_settings.hpp>
#include <kesmo/project/document/timeline_display.hpp>

namespace kesmo::project {

// Values are copied out as unparsed JSON text, so the map outlives object_text and numbers and
// strings keep their exact spelling.
Result<MemberMap> read_member_map(std::string_view object_text) {
    json::RawObject raw = KESMO_TRY(json::read_raw_object(object_text));
    MemberMap members;
    for (json::RawMember& member : raw.members)
        members.emplace_hint(members.end(), std::move(member.name),
                             std::string(member.value.of(object_text)));
    return members;
}

// Names are quoted here but values go out verbatim, so each value must already be complete JSON
// text.
std::string write_member_map(const MemberMap& members) {
    // Two bytes for the braces and four per member for two quotes, a colon and a comma:
    // {"a":1,"b":2} reserves 14 and uses 13. Escapes in a name can exceed the estimate, and then
    // the string simply grows.
    std::size_t size = 2;
    for (const auto& [name, value] : members)
        size += name.size() + value.size() + 4;
    std::string out;
    out.reserve(size);
    out.push_back('{');
    bool first = true;
    for (const auto& [name, value] : members) {
        if (!first)
            out.push_back(',');
        first = false;
        json::append_quoted(out, name);
        out.push_back(':');
        out += value;
    }
    out.push_back('}');
    return out;
}

namespace {

// A number written with digits only that fits 64 bits.
bool is_unsigned_integer(const json::Value* value) {
    // A missing member arrives here as a null pointer and fails the test like a value of the wrong
    // type.
    return value && value->is_number() && json::unsigned_value(value->number_text()).has_value();
}

bool is_flag(const json::Value* value) {
    return value && value->is_bool();
}

} // namespace

// Every member tested here is required and none gets a default; members not tested are ignored.
// The format comes first because it decides which audio member the last line asks for.
bool is_valid_video_config(const json::Value& record) {
    const json::Value* format = record.find("video_format");
    if (!is_unsigned_integer(format))
        return false;
    // The dereference relies on the check above, which ran the same conversion on the same text.
    std::uint64_t video_format = *json::unsigned_value(format->number_text());
    if (video_format > 2)
        return false;
    const json::Value* output_file = record.find("output_file");
    if (!output_file || !output_file->is_string() || output_file->as_string().empty())
        return false;
    // Unlike output_file, this path may be empty.
    const json::Value* project_location = record.find("project_location");
    if (!project_location || !project_location->is_string())
        return false;
    if (!is_flag(record.find("keep_aspect_ratio")) || !is_flag(record.find("export_audio")))
        return false;
    constexpr std::array<std::string_view, 7> counts{
        "video_width",      "video_height",   "video_framerate", "video_quality",
        "video_pics_group", "audio_channels", "audio_samplerate"};
    for (std::string_view key : counts)
        if (!is_unsigned_integer(record.find(key)))
            return false;
    // Format 0 needs audio_bitrate, formats 1 and 2 need audio_quality; the other member of the
    // pair may be absent.
    return is_unsigned_integer(record.find(video_format == 0 ? "audio_bitrate" : "audio_quality"));
}

namespace {

// Paths are stored as JSON strings; a string read back from a manifest is
// valid UTF-8 already (the reader refuses anything else), so turning the path
// into text again comes down to writing it as a JSON string anew.
void rewrite_path_member(MemberMap& record, std::string_view key) {
    // A missing member, or one that does not decode as a string, is left as it stands.
    auto member = record.find(key);
    if (member == record.end())
        return;
    if (auto path = json::decode_string(member->second))
        member->second = json::quote(*path);
}

} // namespace

// The splice offsets count from the start of text, so top must have been read from that same text.
// The value is inserted as it is and must already be JSON. With {"a":1}, name b and value 2, the
// last value ends at offset 6, and inserting ,"b":2 there gives {"a":1,"b":2}.
Result<TextSplice> top_level_member_splice(std::string_view text, const json::RawObject& top,
                                           std::string_view name, std::string value) {
    // Only the span of the value is replaced, so the key and the whitespace around it stay.
    if (const json::Span* stored = top.find(name))
        return TextSplice{stored->start, stored->end, std::move(value)};
    // After the last member, so the closing brace keeps its line; inside an
    // empty object, right after its opening brace.
    std::size_t after = text.find('{');
    if (after == std::string_view::npos || text.rfind('}') == std::string_view::npos)
        return fail("Invalid project");
    ++after;
    // Taking the largest end makes the position independent of the order in which the members are
    // listed.
    for (const json::RawMember& member : top.members)
        after = std::max(after, member.value.end);
    std::string member = top.members.empty() ? "" : ",";
    json::append_quoted(member, name);
    member.push_back(':');
    member += value;
    return TextSplice{after, after, std::move(member)};
}

// True means top was changed. On false or an error top is untouched, because all parsing is done
// on copies before the first write to it.
Result<bool> hoist_video_config(MemberMap& top, KeepExisting keep_existing) {
    auto document = top.find("document");
    if (document == top.end())
        return false;
    MemberMap doc = KESMO_TRY(read_member_map(document->second));
    auto inner = doc.find("videoConfig");
    if (inner == doc.end())
        return false;
    json::Value record = KESMO_TRY(json::parse(inner->second));
    if (!is_valid_video_config(record))
        return false;
    // The text has to be moved out before the erase, which destroys the member holding it.
    std::string record_text = std::move(inner->second);
    doc.erase(inner);

    // The top-level record wins whatever it contains; the inner one is still removed from the
    // document.
    if (keep_existing == KeepExisting::Yes && top.contains("videoConfig")) {
        document->second = write_member_map(doc);
        return true;
    }
    MemberMap config = KESMO_TRY(read_member_map(record_text));
    rewrite_path_member(config, "output_file");
    rewrite_path_member(config, "project_location");
    // The document iterator is used again after this insertion, so MemberMap has to keep iterators
    // valid across inserts, as std::map does.
    top.insert_or_assign("videoConfig", write_member_map(config));
    document->second = write_member_map(doc);
    return true;
}

// Malformed JSON is an error, while locations that are absent, empty or not an object give an
// empty optional. Otherwise all twenty codes are present: {"1003":"out"} yields "out" for 1003 and
// an empty string for the other nineteen, as it would for a value that is not a string.
Result<std::optional<OutputLocations>> read_output_locations(std::string_view text) {
    MemberMap top = KESMO_TRY(read_member_map(text));
    auto member = top.find("locations");
    if (member == top.end())
        return std::optional<OutputLocations>();
    json::Value locations = KESMO_TRY(json::parse(member->second));
    if (!locations.is_object() || locations.as_object().empty())
        return std::optional<OutputLocations>();
    OutputLocations paths;
    for (std::uint16_t code = 1001; code <= 1020; ++code) {
        const json::Value* path = locations.find(std::to_string(code));
        paths.emplace(code, path && path->is_string() ? path->as_string() : std::string());
    }
    return std::optional<OutputLocations>(std::move(paths));
}

namespace {

// What one record of `scenes` or `acrossScenes` compares as: it depends on
// that record alone.
void comparable_record(json::Value& record, RecordLayer layer) {
    visit_record_timelines(record, new_timeline);
    strip_record_editor_state(record, layer);
}

// Null stands for a layer that is missing or not an array, which callers treat as having no
// records.
const json::Array* tree_records(const json::Value& document, std::string_view layer) {
    const json::Value* records = document.is_object() ? document.find(layer) : nullptr;
    return records && records->is_array() ? &records->as_array() : nullptr;
}

const json::Array* manifest_records(const json::Value& manifest, std::string_view layer) {
    const json::Value* document = manifest.is_object() ? manifest.find("document") : nullptr;
    return document ? tree_records(*document, layer) : nullptr;
}

json::Array* manifest_records(json::Value& manifest, std::string_view layer) {
    json::Value* document = manifest.is_object() ? manifest.find("document") : nullptr;
    json::Value* records = document && document->is_object() ? document->find(layer) : nullptr;
    return records && records->is_array() ? &records->as_array() : nullptr;
}

// The manifest with all but its records made comparable.
json::Value comparable_around_records(json::Value manifest) {
    // Only an object can carry a document; anything else compares as it is.
    if (!manifest.is_object())
        return manifest;
    json::Object& top = manifest.as_object();

    // Lookups insert null members where they are missing, in both manifests
    // of a comparison alike. Members are looked up again after each insertion
    // into `top`, which moves them.
    std::optional<json::Value> hoisted;
    if (json::Value& document = top["document"]; document.is_object()) {
        json::Object& doc = document.as_object();
        if (json::Value& resources = doc["resources"]; resources.is_array()) {
            // Entries flagged as deleted are dropped, so a manifest that still lists them equals
            // one that no longer does.
            erase_if(resources.as_array(), [](const json::Value& entry) {
                const json::Value* deleted = entry.find("deleted");
                return deleted && deleted->is_true();
            });
        }
        // The same validity test as in hoist_video_config, so a record compares from the top level
        // whether or not it was hoisted before. An invalid record stays inside the document and is
        // compared there.
        if (json::Value* inner = doc.find("videoConfig"); inner && is_valid_video_config(*inner)) {
            hoisted = std::move(*inner);
            doc.erase("videoConfig");
        }
    }
    if (hoisted)
        top.set("videoConfig", std::move(*hoisted));

    // `output_file` and `project_location` of the top-level record are valid
    // UTF-8 already, so their turn into text changes nothing here.

    if (json::Value* locations = top.find("locations"); locations && locations->is_object()) {
        // Code 1000 goes too, although read_output_locations starts at 1001. With
        // {"1000":"a","1005":"b"} nothing remains and the manifest compares like one without
        // locations; any other key keeps the member alive.
        for (int code = 1000; code <= 1020; ++code)
            locations->as_object().erase(std::to_string(code));
        if (locations->as_object().empty())
            top.erase("locations");
    }

    json::Value& document = top["document"];
    if (document.is_object()) {
        // The bare lookups are there for their insertion, which makes a missing layer equal to one
        // stored as null.
        document.as_object()["scenes"];
        document.as_object()["acrossScenes"];
    }
    strip_document_editor_state(document);
    return manifest;
}

// Records are handled apart from their surroundings so that comparable_manifests can run the first
// step alone and skip records it already has in finished form.
json::Value comparable(json::Value manifest) {
    manifest = comparable_around_records(std::move(manifest));
    for (auto [member, layer] : record_layers)
        if (json::Array* records = manifest_records(manifest, member))
            for (json::Value& record : *records)
                comparable_record(record, layer);
    return manifest;
}

// The manifest read from its text but for the document, which is the tree
// read from the span it has there; nothing when that span is not where the
// text's (last) document is.
std::optional<json::Value> manifest_around(std::string_view text, json::Span span,
                                           const json::Value& tree) {
    // Has to precede the substr calls below, since substr throws when its start lies beyond the
    // end of the text.
    if (span.start > span.end || span.end > text.size())
        return std::nullopt;
    std::string around;
    around.reserve(text.size() - span.size() + 4);
    // Parsing a null in place of the document avoids reading the largest subtree again. In
    // {"document":{"x":1}} the span 12 to 19 is cut out and {"document":null} is parsed.
    around.append(text.substr(0, span.start)).append("null").append(text.substr(span.end));
    auto manifest = json::parse(around);
    if (!manifest)
        return std::nullopt;
    // If the null did not land on the document that lookup finds, the span belongs elsewhere and
    // the tree must not be placed.
    json::Value* placed = manifest->find("document");
    if (!placed || !placed->is_null())
        return std::nullopt;
    *placed = tree;
    return std::move(*manifest);
}

} // namespace

// Parses the whole text and so needs no kept tree; the result is empty only when the text does not
// parse.
std::optional<json::Value> comparable_manifest(std::string_view text) {
    auto parsed = json::parse(text);
    if (!parsed)
        return std::nullopt;
    return comparable(std::move(*parsed));
}

std::shared_ptr<const TextTree> text_tree(const SharedText& text, json::Span document_span,
                                          json::Value tree) {
    // Stays null when the span does not fit the text, and comparable_manifests then declines to
    // use this tree.
    json::Value form;
    if (auto manifest = manifest_around(text.view(), document_span, tree)) {
        form = comparable(std::move(*manifest));
        // Its records are copied into later forms, sharing their containers.
        form.make_shareable();
    }
    return std::make_shared<const TextTree>(
        TextTree{text.block(), document_span, std::move(tree), std::move(form)});
}

// An empty result means the kept trees do not belong to these two texts, not that the manifests
// differ; the caller then needs another way to compare.
std::optional<ComparableManifests> comparable_manifests(const ProjectState& project,
                                                        const SharedText& earlier,
                                                        std::string_view current) {
    const EditBase* base = project.edit_base.get();
    const TextTree* origin = project.edit_origin.get();
    // The current text is matched by address and length, not by content, so an equal text in
    // another buffer is turned down.
    if (!base || !origin || origin->comparable.is_null() || base->text.data() != current.data() ||
        base->text.size() != current.size() || !earlier.holds(origin->text))
        return std::nullopt;
    auto manifest = manifest_around(current, base->document_span, base->tree);
    if (!manifest)
        return std::nullopt;
    ComparableManifests forms{origin->comparable, comparable_around_records(std::move(*manifest))};
    // A record the earlier tree shares is taken as made comparable there
    // (it depends on that record alone), so the comparison passes it by
    // identity; only the others are made comparable here.
    for (auto [member, layer] : record_layers) {
        json::Array* records = manifest_records(forms.current, member);
        const json::Array* read = tree_records(origin->tree, member);
        const json::Array* done = manifest_records(std::as_const(origin->comparable), member);
        // Records are matched by position. If only the second of three was edited, the first and
        // third are taken from the finished form and the second is processed. After an insertion
        // at the front, shifted records no longer match and are processed afresh, which costs time
        // but not correctness.
        for (std::size_t i = 0; records && i < records->size(); ++i) {
            json::Value& record = (*records)[i];
            if (read && done && i < read->size() && i < done->size() &&
                record.shares_items_with((*read)[i]))
                record = (*done)[i];
            else
                comparable_record(record, layer);
        }
    }
    return forms;
}

// When the edit base shares the project's text, its tree becomes the new origin. Otherwise an
// origin of this same text is kept, and one of another text is dropped.
void keep_saved_tree(ProjectState& project) {
    const EditBase* base = project.edit_base.get();
    if (base && base->text.shares_with(project.text))
        project.edit_origin = text_tree(project.text, base->document_span, base->tree);
    else if (project.edit_origin && !project.text.holds(project.edit_origin->text))
        project.edit_origin.reset(); // of a text nothing compares with now
}

// A valid record inside the document wins over the top-level one, in line with the hoisting for
// comparison. The top-level record is returned unchecked, and null means neither was found.
json::Value document_video_config(const json::Value& manifest) {
    const json::Value* inner = manifest.at_pointer("/document/videoConfig");
    if (inner && is_valid_video_config(*inner))
        return *inner;
    const json::Value* top = manifest.find("videoConfig");
    return top ? *top : json::Value();
}

namespace {

// The two places of the video settings in a manifest text, read without
// reading the rest of it: {document: {videoConfig}, videoConfig}.
Result<json::Value> video_config_members(std::string_view text) {
    json::RawObject top = KESMO_TRY(json::read_raw_object(text));
    json::Value manifest = json::Object{};
    if (const json::Span* config = top.find("videoConfig"))
        manifest.as_object().set("videoConfig", KESMO_TRY(json::parse(config->of(text))));
    // The result gets a document member only when the stored document has a videoConfig; without
    // one the pointer lookup finds nothing and the top-level record is used.
    if (const json::Span* document = top.find("document")) {
        json::RawObject members = KESMO_TRY(json::read_raw_object(text, *document));
        if (const json::Span* config = members.find("videoConfig"))
            json::object_member(manifest, "document")
                .set("videoConfig", KESMO_TRY(json::parse(config->of(text))));
    }
    return manifest;
}

} // namespace

// Only the pending text is written, never project.text. Settings equal to those in effect change
// nothing, and equality is judged on parsed values, so spacing in the stored text does not count.
Result<void> video_output_settings(ProjectState& project, const json::Value& settings) {
    std::optional<json::Value> current;
    // Pending text that does not parse leaves current empty instead of falling back to the
    // manifest, so the new settings replace it.
    if (project.pending_video_config) {
        if (auto stored = json::parse(*project.pending_video_config))
            current = std::move(*stored);
    } else if (auto manifest = video_config_members(project.text.view())) {
        current = document_video_config(*manifest);
    }
    if (current && *current == settings)
        return {};
    project.pending_video_config = json::write_compact(settings);
    return {};
}

// Pending settings hide those in the text even when they do not parse, in which case the result is
// empty. Failures to read the text also end as an empty result, so callers cannot tell them from
// missing settings.
std::optional<json::Value> html_export_settings(const ProjectState& project) {
    if (project.pending_html_export_config) {
        auto stored = json::parse(*project.pending_html_export_config);
        return stored ? std::optional<json::Value>(std::move(*stored)) : std::nullopt;
    }
    auto top = json::read_raw_object(project.text.view());
    const json::Span* config = top ? top->find("htmlExportConfig") : nullptr;
    if (!config)
        return std::nullopt;
    auto parsed = json::parse(config->of(project.text.view()));
    return parsed ? std::optional<json::Value>(std::move(*parsed)) : std::nullopt;
}

} // namespace kesmo::project
