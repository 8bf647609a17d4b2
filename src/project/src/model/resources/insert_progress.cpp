/*
 * Tells the page how far an insert has got, sending a script only when the whole percent changes,
 * and returns false once the stop flag is set.
 */
#include <algorithm>

#include <kesmo/project/model/resources/insert_progress.hpp>
#include <kesmo/project/records/saturating.hpp>

namespace kesmo::project {

std::string insert_progress_script(std::uint64_t done, std::uint64_t total) {
    return "window.kesmoInsertProgress?.(" + std::to_string(done) + "," + std::to_string(total) +
           ")";
}

bool report_insert_progress(InsertProgress& progress, std::uint64_t done, std::uint64_t total) {
    if (total >= progress.threshold && total > 0) {
        // 150 of 400 gives 37; later counts that still round down to 37 send nothing.
        const std::uint64_t percent = saturating::multiply_sizes(done, 100) / total;
        if (!progress.reported || percent != progress.last_percent) {
            progress.reported = true;
            progress.last_percent = percent;
            if (progress.window)
                progress.window(insert_progress_script(done, total));
        }
    }
    return !progress.stop->load(std::memory_order_relaxed);
}

bool report_copied_bytes(InsertProgress& progress, std::uint64_t& copied, std::uint64_t total,
                         std::uint64_t n) {
    // Only the reported count is capped at total, so extra bytes never show as more than 100
    // percent.
    copied = saturating::add_sizes(copied, n);
    return report_insert_progress(progress, std::min(copied, total), total);
}

} // namespace kesmo::project
