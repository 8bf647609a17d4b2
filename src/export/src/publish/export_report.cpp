#include <algorithm>
#include <array>

#include <kesmo/export/publish/export_report.hpp>

namespace kesmo::html_export {

std::string_view check_rule_name(CheckRule rule) {
    static constexpr std::array<std::string_view, 13> names{
        "zip_size",  "extracted_size",   "file_count",       "external_url",    "file_name",
        "file_type", "click_tag",        "click_tag_unused", "google_ads_exit", "storage",
        "duration",  "unknown_duration", "responsive"};
    return names[static_cast<std::size_t>(rule)];
}

json::Value serialize_check_finding(const CheckFinding& finding) {
    json::Object object;
    object.set("severity", finding.warning ? "warning" : "error");
    object.set("rule", check_rule_name(finding.rule));
    if (finding.limit)
        object.set("limit", json::Value::integer(static_cast<std::int64_t>(*finding.limit)));
    if (finding.actual)
        object.set("actual", json::Value::integer(static_cast<std::int64_t>(*finding.actual)));
    if (!finding.items.empty()) {
        json::Array items;
        for (const std::string& item : finding.items)
            items.emplace_back(item);
        object.set("items", std::move(items));
    }
    return object;
}

namespace {

json::Value count(std::uint64_t value) {
    return json::Value::number(std::to_string(value));
}

} // namespace

json::Value html_export_report_json(const HtmlExportOutcome& outcome) {
    json::Object report;
    json::Array files, images, kept, left_out, notes;
    for (const OutputFile& file : outcome.files)
        files.emplace_back(json::Object{{"path", file.path}, {"bytes", count(file.bytes)}});
    for (const ImageReportEntry& image : outcome.images)
        images.emplace_back(json::Object{{"path", image.path},
                                         {"before", count(image.before)},
                                         {"after", count(image.after)},
                                         {"width", count(image.width)},
                                         {"height", count(image.height)},
                                         {"new_width", count(image.new_width)},
                                         {"new_height", count(image.new_height)},
                                         {"recompressed", image.recompressed}});
    for (const KeptImage& image : outcome.kept)
        kept.emplace_back(json::Object{{"path", image.path}, {"bytes", count(image.bytes)}});
    for (const std::string& name : outcome.left_out)
        left_out.emplace_back(name);
    for (const std::string& note : outcome.notes)
        notes.emplace_back(note);
    report.set("files", std::move(files));
    report.set("images", std::move(images));
    report.set("kept", std::move(kept));
    report.set("left_out", std::move(left_out));
    report.set("notes", std::move(notes));
    if (outcome.zip_bytes)
        report.set("zip_bytes", count(*outcome.zip_bytes));
    if (outcome.backup)
        report.set("backup", outcome.backup->string());
    if (!outcome.checks.empty()) {
        json::Array checks;
        for (const CheckFinding& finding : outcome.checks)
            checks.push_back(serialize_check_finding(finding));
        report.set("checks", std::move(checks));
    }
    if (!outcome.webp.empty()) {
        json::Array webp;
        for (const WebpReportEntry& entry : outcome.webp)
            webp.emplace_back(json::Object{{"path", entry.path},
                                           {"source_bytes", count(entry.source_bytes)},
                                           {"webp_bytes", count(entry.webp_bytes)}});
        report.set("webp", std::move(webp));
    }
    return report;
}

void order_findings(std::vector<CheckFinding>& checks) {
    std::stable_sort(
        checks.begin(), checks.end(),
        [](const CheckFinding& a, const CheckFinding& b) { return !a.warning && b.warning; });
}

} // namespace kesmo::html_export
