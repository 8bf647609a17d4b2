#include <kesmo/app/jobs/command_line_jobs.hpp>
#include <kesmo/app/jobs/html_export_run.hpp>
#include <kesmo/export/publish/publish.hpp>
#include <kesmo/project/files/open_project.hpp>
#include <kesmo/project/files/project_lock.hpp>
#include <kesmo/project/storage/file_system.hpp>

namespace kesmo::app {

Result<std::filesystem::path> export_runtime_folder(const AppPaths& paths) {
    return KESMO_TRY(resource_folder(paths)) / "resources";
}

Result<std::filesystem::path> export_runtime_folder(const App& app) {
    return export_runtime_folder(app.paths);
}

Result<void> run_export_html5(const AppPaths& paths, const ExportHtml5& job) {
    KESMO_TRY(project::finish_interrupted_save(job.source));
    Result<project::Project> opened = project::open_project_file(job.source, nullptr);
    if (!opened) {
        // A system error names the file it concerns.
        Error error = std::move(opened).error();
        if (error.kind != ErrorKind::invalid_data && !error.message.starts_with(job.source))
            error = project::at_path(std::move(error), job.source);
        return fail(std::move(error));
    }
    HtmlExportRun run;
    run.project = &*opened;
    run.project_path = job.source;
    run.project_name = std::filesystem::path(job.source).stem().string();
    run.output = job.output;
    // The file is exported as it is saved, and only into a folder of its own.
    run.reading = ProjectReading::direct;
    run.into = HtmlExportInto::new_folder;
    // All options off but the click-through and the backup image, so every
    // resource is kept as it is.
    run.settings = html_export::fixed_publish_settings();
    run.runtime_folder = KESMO_TRY(export_runtime_folder(paths));
    KESMO_TRY(run_html_export(run));
    return {};
}

Result<void> run_command_line_job(const AppPaths& paths, const CommandLineMode& mode) {
    if (const auto* html = std::get_if<ExportHtml5>(&mode))
        return run_export_html5(paths, *html);
    return fail("Kesmo Studio: The command-line modes are not available yet");
}

} // namespace kesmo::app
