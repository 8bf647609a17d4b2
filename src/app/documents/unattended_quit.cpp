#include <cstdio>

#include <kesmo/app/documents/unattended_quit.hpp>
#include <kesmo/app/jobs/html_export_job.hpp>

namespace kesmo::app {

std::string kept_document_line(const KeptDocument& document) {
    const std::string prefix = std::string(product_name) + ": ";
    if (!document.backup)
        return prefix + document.name + " was never saved and is not kept";
    if (!document.written)
        return prefix + "cannot keep the unsaved changes of " + document.name + ": " +
               document.written.error().message;
    return prefix + "the unsaved changes of " + document.name + " are kept in " +
           document.backup->string() + "; opening the project offers them";
}

void quit_unattended(App& app) {
    if (app.quitting.exchange(true))
        return;
    // No launch opens another document while the backups are written.
    app.busy.store(true);
    bool all_kept = true;
    for (const KeptDocument& document : keep_unsaved_documents(app)) {
        all_kept = all_kept && document.written;
        std::fprintf(stderr, "%s\n", kept_document_line(document).c_str());
    }
    std::fflush(stderr);
    stop_html_export_on_close(app, false);
    exit_with_status(app, all_kept ? 0 : 1);
}

} // namespace kesmo::app
