#pragma once

// How far an import of large files has come, told to the document page that
// started it, and whether the user asked to stop.
//
// The page shows a progress dialog when its function is called and sets the
// stop flag through its cancel request. Reports are throttled to changes of
// the whole percentage, so a batch makes at most 101 of them whatever its
// step size; a batch smaller than the threshold makes none, but the stop
// flag is still read at every call.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kesmo::project {

// Totals below which nothing is reported: inserting files as elements,
// replacing a source and importing a package (20 MiB + 1); pasting files and
// importing into the resources pane (20 MiB).
inline constexpr std::uint64_t insert_report_threshold = 20'971'521;
inline constexpr std::uint64_t paste_report_threshold = 20'971'520;

// Evaluates a script in the page that started the import, without waiting
// for it; the window's side fills it (the model has no windows).
using PageScriptSink = std::function<void(const std::string& script)>;

// One running import's progress. The stop flag is shared with the registry
// of running imports, which sets it from another thread; it is never
// cleared.
struct InsertProgress {
    std::uint64_t threshold = insert_report_threshold;
    PageScriptSink window;
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
    bool reported = false;
    std::uint64_t last_percent = 0;
};

// "window.kesmoInsertProgress?.(<done>,<total>)".
[[nodiscard]] std::string insert_progress_script(std::uint64_t done, std::uint64_t total);

// Reports `done` of `total` bytes when the total reaches the threshold and
// the whole percentage differs from the last one reported (the first report
// always goes); answers false once the stop flag is set.
[[nodiscard]] bool report_insert_progress(InsertProgress& progress, std::uint64_t done,
                                          std::uint64_t total);

// The byte counter a package import's file copy calls with each piece it
// copied: adds `n` to `copied` (saturating), then reports the smaller of
// `copied` and `total`.
[[nodiscard]] bool report_copied_bytes(InsertProgress& progress, std::uint64_t& copied,
                                       std::uint64_t total, std::uint64_t n);

} // namespace kesmo::project
