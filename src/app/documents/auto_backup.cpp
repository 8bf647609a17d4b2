#include <cstdio>
#include <cstdlib>
#include <exception>
#include <thread>
#include <vector>

#include <kesmo/app/documents/auto_backup.hpp>
#include <kesmo/app/documents/document_state.hpp>
#include <kesmo/app/documents/family_merge.hpp>
#include <kesmo/app/shell/labels.hpp>
#include <kesmo/app/state/states.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/files/project_backup.hpp>

namespace kesmo::app {

namespace {

// What a pass writes for one document, copied out of the session map.
struct BackupJob {
    std::shared_ptr<Shared<project::ProjectFileState>> file;
    project::SharedText saved_text;          // shared, not copied, under the session lock
    std::optional<project::Project> changed; // none: nothing unsaved
};

// Whether the document or any document of its family differs from what
// was saved.
bool family_changed(const RelationMap& relations, const std::map<std::string, Session>& sessions,
                    const std::string& label) {
    for (const std::string& member : related_targets_of(relations, label)) {
        const auto it = sessions.find(member);
        if (it != sessions.end() && has_unsaved_changes(it->second))
            return true;
    }
    return false;
}

} // namespace

Clock::Duration backup_interval(App& app) {
    if (const char* ms = std::getenv("KESMO_TEST_BACKUP_INTERVAL_MS"); ms && *ms)
        return std::chrono::milliseconds(std::strtoull(ms, nullptr, 10));
    const std::uint32_t minutes = lock_shared(app.states.get<Requests>().preferences)->minutes;
    return std::chrono::minutes(minutes);
}

void auto_backup_pass(App& app) {
    if (!lock_shared(app.states.get<Requests>().preferences)->enabled)
        return;
    const Clock::Duration interval = backup_interval(app);
    const Clock::Duration now = app.clock().now();
    std::vector<BackupJob> jobs;
    {
        auto relations = lock_shared(app.states.get<Relations>().shared);
        auto sessions = lock_shared(app.states.get<SessionMap>().shared);
        for (auto& [label, session] : *sessions) {
            // Related documents are backed up with their family's root.
            if (!session.recovery || !session.recovery->file || session.closing ||
                relations->contains(label))
                continue;
            RecoveryRegistration& recovery = *session.recovery;
            if (!recovery.checkpoint) {
                recovery.checkpoint = now;
                continue;
            }
            if (now - *recovery.checkpoint < interval)
                continue;
            recovery.checkpoint = now;
            BackupJob job{recovery.file, session.saved_text, std::nullopt};
            if (family_changed(*relations, *sessions, label)) {
                auto merged = relocate_related_documents(*relations, *sessions, label, false,
                                                         FamilyMerge::merge_only);
                if (!merged) {
                    std::fprintf(stderr, "Backup of %s failed: %s\n", session.project_path.c_str(),
                                 merged.error().message.c_str());
                    continue;
                }
                // The state alone: the history stays with the session.
                job.changed.emplace();
                static_cast<project::ProjectState&>(*job.changed) = merged->at(label);
            }
            jobs.push_back(std::move(job));
        }
    }
    for (BackupJob& job : jobs) {
        auto state = lock_shared(*job.file);
        const Result<void> done =
            job.changed ? project::back_up_project(*state, job.saved_text, *job.changed)
                        : project::clear_recovery_if_recorded(*state, job.saved_text);
        if (!done)
            std::fprintf(stderr, "Backup of %s failed: %s\n", state->project_path.c_str(),
                         done.error().message.c_str());
    }
}

void auto_backup_loop(App& app) {
    // Short real-time steps, so that quitting never waits long on it.
    while (!app.runtime.stopping()) {
        // A broken invariant ends one pass, never the thread (and with it
        // the process).
        try {
            auto_backup_pass(app);
        } catch (const std::exception&) {
            std::fputs("A recovery checkpoint failed; the next one runs as scheduled.\n", stderr);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

} // namespace kesmo::app
