// Saves a small loose project so that its system calls can be traced from
// outside.
// Usage:
//   staged_save_probe <folder>: a loose save to "target/Show.kesmo", into
//     its resource folder when there is one, published through the
//     project's recovery journal; the folder holds "source/Show.kesmo" and
//     its resources, and "target".
//   staged_save_probe replace|redirect <project file>: the open project
//     saved over its files with a wider stage, or with its symbol "Button"
//     edited and a new symbol file beside it.

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/files/loose_writer.hpp>
#include <kesmo/project/files/project_replace.hpp>
#include <kesmo/project/files/sidecar_save.hpp>
#include <kesmo/project/records/resource_folder.hpp>
#include <kesmo/project/storage/file_system.hpp>

namespace {

namespace fs = std::filesystem;
using namespace kesmo::project;

int report(const kesmo::Error& error) {
    std::fprintf(stderr, "%s\n", error.message.c_str());
    return 1;
}

int staged_save(const fs::path& folder) {
    auto text = read_whole_file(folder / "source/Show.kesmo");
    auto project = text ? parse_manifest(*text) : kesmo::Result<Project>(kesmo::fail(text.error()));
    if (!project)
        return report(project.error());
    auto saved =
        write_loose_project(*project, folder / "source/Show.kesmo", folder / "target/Show.kesmo");
    return saved ? 0 : report(saved.error());
}

int save_open_project(std::string_view mode, const fs::path& project_file) {
    auto state = lock_loose_project(project_file);
    if (!state)
        return report(state.error());
    std::string text = state->saved;
    if (mode == "replace") {
        const std::size_t width = text.find("\"width\": 400");
        if (width == std::string::npos)
            return report(kesmo::Error("no stage width of 400", kesmo::ErrorKind::invalid_data));
        text.replace(width, 12, "\"width\": 480");
    }
    auto project = parse_manifest(text);
    if (!project)
        return report(project.error());
    project->file_path = state->project_path;
    if (mode == "replace") {
        auto replaced = replace_project_files(*state, *project, state->project_path);
        return replaced ? 0 : report(replaced.error());
    }
    auto folder = project_file_name(state->project_path);
    if (!folder)
        return report(folder.error());
    auto button = read_whole_file(*folder / "Button.kesmosym");
    if (!button)
        return report(button.error());
    std::string edited = *button;
    edited.insert(edited.rfind('}'), ",\"marker\":\"edited\"");
    project->file_set["Button.kesmosym"] = {edited, *button};
    project->file_set["New.kesmosym"] = {std::string("{\"new\":true}")};
    auto saved = redirect_related_files(*state, *project, state->saved);
    return saved ? 0 : report(saved.error());
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2)
        return staged_save(argv[1]);
    if (argc == 3 &&
        (std::string_view(argv[1]) == "replace" || std::string_view(argv[1]) == "redirect"))
        return save_open_project(argv[1], argv[2]);
    std::fputs("usage: staged_save_probe <folder> | staged_save_probe replace|redirect <project>\n",
               stderr);
    return 2;
}
