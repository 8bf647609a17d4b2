#include <algorithm>
#include <cstdio>

#include <kesmo/app/documents/closing.hpp>
#include <kesmo/app/documents/document_state.hpp>
#include <kesmo/app/documents/unattended_quit.hpp>

namespace kesmo::app {

std::vector<std::string> unsaved_document_lines(App& app) {
    std::vector<std::string> labels = ordered_document_labels(app);
    std::vector<std::string> lines;
    auto sessions = lock_shared(app.states.get<SessionMap>().shared);
    // Documents the order does not know yet come last.
    for (const auto& [label, session] : *sessions)
        if (std::find(labels.begin(), labels.end(), label) == labels.end())
            labels.push_back(label);
    for (const std::string& label : labels) {
        const auto it = sessions->find(label);
        if (it == sessions->end() || it->second.closing)
            continue;
        const Session& session = it->second;
        // A project without a file of its own is lost on quit, changed or not.
        if (!session.project_path.empty() && !has_unsaved_changes(session))
            continue;
        const std::string name = session.project_path.empty() ? "Untitled (" + label + ")"
                                                              : session.project_path.string();
        lines.push_back(std::string(product_name) + " stays open: " + name +
                        " has unsaved changes; save or close it, then quit again");
    }
    return lines;
}

void quit_unattended(App& app) {
    const std::vector<std::string> lines = unsaved_document_lines(app);
    for (const std::string& line : lines)
        std::fprintf(stderr, "%s\n", line.c_str());
    if (!lines.empty())
        return;
    if (auto closed = app.hooks.close_all_projects(app); !closed)
        std::fprintf(stderr, "Cannot close all projects: %s\n", closed.error().message.c_str());
}

} // namespace kesmo::app
