#include <kesmo/app/jobs/command_line_jobs.hpp>
#include <kesmo/export/publish/publish.hpp>
#include <kesmo/project/files/open_project.hpp>
#include <kesmo/project/files/project_lock.hpp>
#include <kesmo/project/storage/file_system.hpp>

namespace kesmo::app {

Result<std::filesystem::path> export_runtime_folder(const App& app) {
    return KESMO_TRY(resource_folder(app)) / "resources";
}

Result<void> run_export_html5(const App& app, const ExportHtml5& job) {
    KESMO_TRY(project::finish_interrupted_save(job.source));
    Result<project::Project> opened = project::open_project_file(job.source, nullptr);
    if (!opened) {
        // A system error names the file it concerns.
        Error error = std::move(opened).error();
        if (error.kind != ErrorKind::invalid_data && !error.message.starts_with(job.source))
            error = project::at_path(std::move(error), job.source);
        return fail(std::move(error));
    }
    const project::Project& project = *opened;
    html_export::PublishRequest request;
    request.project = &project;
    request.project_path = job.source;
    request.runtime_folder = KESMO_TRY(export_runtime_folder(app));
    request.destination = job.output;
    request.kind = html_export::publish_kind::Html{};
    // All options off but the click-through and the backup image, so every
    // resource is kept as it is.
    request.settings = html_export::fixed_publish_settings();
    KESMO_TRY(html_export::publish_html(request));
    return {};
}

void register_command_line_jobs(App& app) {
    app.hooks.run_command_line_job = [](App& app, const CommandLineMode& mode) -> Result<void> {
        if (const auto* html = std::get_if<ExportHtml5>(&mode))
            return run_export_html5(app, *html);
        return fail("Kesmo Studio: The command-line modes are not available yet");
    };
}

} // namespace kesmo::app
