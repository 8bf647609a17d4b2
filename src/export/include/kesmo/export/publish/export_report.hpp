#pragma once

// What a finished HTML export wrote, and its JSON report: every file with
// its size, what the image options did, the resources left out, and for an
// ad the ZIP's size, the backup image and the network's findings.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <kesmo/export/publish/output_folder.hpp>
#include <kesmo/export/records.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::html_export {

struct HtmlExportOutcome {
    // The page in the output folder, or the ad's ZIP.
    std::filesystem::path entry;
    std::vector<OutputFile> files;
    std::vector<ImageReportEntry> images;
    std::vector<KeptImage> kept;
    std::vector<std::string> left_out;
    // "no_downscale_autofit" when the document fits itself to the window.
    std::vector<std::string> notes;
    std::vector<WebpReportEntry> webp;
    std::optional<std::uint64_t> zip_bytes;
    std::optional<std::filesystem::path> backup;
    // Errors first.
    std::vector<CheckFinding> checks;
};

[[nodiscard]] std::string_view check_rule_name(CheckRule rule);

// {"severity", "rule"} and "limit", "actual", "items" when there are.
[[nodiscard]] json::Value serialize_check_finding(const CheckFinding& finding);

// The outcome's lists, in the report's shape; "zip_bytes", "backup",
// "checks" and "webp" only when there are.
[[nodiscard]] json::Value html_export_report_json(const HtmlExportOutcome& outcome);

// The findings ordered errors first, each group as the checks ran.
void order_findings(std::vector<CheckFinding>& checks);

} // namespace kesmo::html_export
