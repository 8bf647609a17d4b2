#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <kesmo/project/document/diff.hpp>
#include <kesmo/project/document/indexed_reads.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/document/output_settings.hpp>

namespace kesmo::project {

std::string scaled_number_text(const NumberSpan& span, double value) {
    // Dividing gives the same double as the edit path does for percent values,
    // where multiplying by 0.01 would not (57 * 0.01 is 0.5700000000000001).
    if (span.factor == 0.01)
        return json::number_text(value / 100);
    return json::number_text(value * span.factor);
}

namespace {

void replace_span(std::vector<TextSplice>& replacements, json::Span span, std::string text) {
    replacements.push_back(TextSplice{span.start, span.end, std::move(text)});
}

void write_coordinate(std::vector<TextSplice>& replacements, const std::vector<NumberSpan>& spans,
                      double value, double parsed) {
    // A NaN compares unequal to everything, so it is written too (as null).
    if (value == parsed)
        return;
    for (const NumberSpan& span : spans)
        replace_span(replacements, span.span, scaled_number_text(span, value));
}

// Whether the JSON string at `span` reads as `value`. One without escapes
// is its own bytes between the quotes, compared without decoding it.
Result<bool> stored_string_is(std::string_view text, json::Span span, std::string_view value) {
    const std::string_view raw =
        span.start <= span.end && span.end <= text.size() ? span.of(text) : std::string_view();
    if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"') {
        const std::string_view inner = raw.substr(1, raw.size() - 2);
        if (inner.find_first_of("\\\"") == std::string_view::npos)
            return inner == value;
    }
    json::Cursor stored(text, span);
    return KESMO_TRY(stored.read_string()) == value;
}

// The text written through the replacements, or nothing when there are
// none (the stored text is current).
Result<std::optional<std::string>> written_text(const ProjectState& project) {
    std::string_view text = project.text;
    std::vector<TextSplice> replacements;

    // 1. Scene names; like the indexes below, only scenes changed in place
    // since the parse can name anything but their text.
    std::size_t named = project.scenes.changed_in_place()
                            ? std::min(project.scene_name_spans.size(), project.scenes.size())
                            : 0;
    for (std::size_t i = 0; i < named; ++i) {
        if (!KESMO_TRY(stored_string_is(text, project.scene_name_spans[i], project.scenes[i].name)))
            replace_span(replacements, project.scene_name_spans[i],
                         json::quote(project.scenes[i].name));
    }

    // 2. Positions, 3. opacity keys. A parse sets each index to the values
    // it read, so only an index changed since can differ from its text.
    if (project.positions.changed_in_place())
        for (const PositionRecord& record : project.positions) {
            write_coordinate(replacements, record.x_spans, record.x, record.parsed_x);
            write_coordinate(replacements, record.y_spans, record.y, record.parsed_y);
        }
    if (project.opacity_keys.changed_in_place())
        for (const OpacityKey& key : project.opacity_keys) {
            if (key.value == key.parsed_value)
                continue;
            for (json::Span span : key.spans)
                replace_span(replacements, span, json::number_text(key.value));
        }

    // 4. Pending top-level members.
    bool document_names_video_config = false;
    if (project.pending_video_config || project.pending_html_export_config) {
        json::RawObject top = KESMO_TRY(json::read_raw_object(text));
        if (project.pending_video_config) {
            if (const json::Span* document = top.find("document"))
                document_names_video_config =
                    document->of(text).find("\"videoConfig\"") != std::string_view::npos;
            replacements.push_back(KESMO_TRY(
                top_level_member_splice(text, top, "videoConfig", *project.pending_video_config)));
        }
        if (project.pending_html_export_config)
            replacements.push_back(KESMO_TRY(top_level_member_splice(
                text, top, "htmlExportConfig", *project.pending_html_export_config)));
    }

    // 5., 6. Assemble; equal starts keep the order they were added in.
    if (replacements.empty())
        return std::optional<std::string>();
    std::string assembled = apply_text_splices(text, std::move(replacements));

    // 7. A document of the earlier layout still holds its own videoConfig:
    // the pending one at the top level wins and the inner one goes.
    if (document_names_video_config) {
        MemberMap top = KESMO_TRY(read_member_map(assembled));
        if (KESMO_TRY(hoist_video_config(top, KeepExisting::Yes)))
            return std::optional<std::string>(write_member_map(top));
    }
    return std::optional<std::string>(std::move(assembled));
}

} // namespace

Result<std::string> write_manifest_text(const ProjectState& project) {
    std::optional<std::string> written = KESMO_TRY(written_text(project));
    if (written)
        return std::move(*written);
    return project.text.str();
}

Result<SharedText> current_manifest_text(const ProjectState& project) {
    std::optional<std::string> written = KESMO_TRY(written_text(project));
    if (written)
        return SharedText(std::move(*written));
    return project.text;
}

Result<json::Value> read_manifest(const ProjectState& project) {
    const SharedText text = KESMO_TRY(current_manifest_text(project));
    return json::parse(text.view());
}

Result<json::Value> read_document_settings(const ProjectState& project) {
    if (auto indexed = KESMO_TRY(indexed_document_settings(project)))
        return std::move(*indexed);
    const SharedText text = KESMO_TRY(current_manifest_text(project));
    const std::string_view view = text.view();
    // The project's text was read whole or written by the writer: the
    // scenes are passed over once, without checking them again.
    json::Cursor cursor(view, json::Span{0, view.size()}, json::TextCheck::Done);
    if (KESMO_TRY(cursor.peek()) != json::Kind::object)
        return json::Value(nullptr);
    json::Value settings(nullptr);
    KESMO_TRY(cursor.read_object([&](std::string_view key, json::Cursor& c) -> Result<void> {
        if (key != "document" || KESMO_TRY(c.peek()) != json::Kind::object) {
            if (key == "document")
                settings = json::Value(nullptr);
            KESMO_TRY(c.skip_value());
            return {};
        }
        json::Object members;
        KESMO_TRY(c.read_object([&](std::string_view name, json::Cursor& d) -> Result<void> {
            if (name == "scenes") {
                KESMO_TRY(d.skip_value());
                return {};
            }
            members.set(name, KESMO_TRY(d.read_value()));
            return {};
        }));
        settings = json::Value(std::move(members));
        return {};
    }));
    return settings;
}

Result<json::Value> read_manifest_document(const ProjectState& project) {
    const SharedText text = KESMO_TRY(current_manifest_text(project));
    if (project.edit_base && project.edit_base->text.shares_with(text))
        return project.edit_base->tree;
    json::Value manifest = KESMO_TRY(json::parse(text.view()));
    json::Value* document = manifest.find("document");
    if (document == nullptr || !document->is_object())
        return fail("Missing document");
    return std::move(*document);
}

} // namespace kesmo::project
