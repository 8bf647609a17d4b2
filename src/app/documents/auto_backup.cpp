#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <thread>
#include <vector>

#include <kesmo/app/documents/auto_backup.hpp>
#include <kesmo/app/documents/document_state.hpp>
#include <kesmo/app/documents/family_merge.hpp>
#include <kesmo/app/state/document_relations.hpp>
#include <kesmo/app/state/states.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/files/project_backup.hpp>
#include <kesmo/project/files/project_lock.hpp>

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

// The job of one family root, copied out under the locks: its family
// merged when any member differs from what was saved; the merge's error.
Result<BackupJob> backup_job(const RelationMap& relations,
                             const std::map<std::string, Session>& sessions,
                             const std::string& label, const Session& session) {
    BackupJob job{session.recovery->file, session.saved_text, std::nullopt};
    if (!family_changed(relations, sessions, label))
        return job;
    auto merged =
        relocate_related_documents(relations, sessions, label, false, FamilyMerge::merge_only);
    if (!merged)
        return fail(merged.error());
    // The state alone: the history stays with the session.
    job.changed.emplace();
    static_cast<project::ProjectState&>(*job.changed) = merged->at(label);
    return job;
}

// With only the project file's lock held.
Result<void> write_backup(BackupJob& job) {
    auto state = lock_shared(*job.file);
    return job.changed ? project::back_up_project(*state, job.saved_text, *job.changed)
                       : project::clear_recovery_if_recorded(*state, job.saved_text);
}

bool has_locked_file(const Session& session) {
    return session.recovery && session.recovery->file;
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
            if (!has_locked_file(session) || session.closing || relations->contains(label))
                continue;
            RecoveryRegistration& recovery = *session.recovery;
            if (!recovery.checkpoint) {
                recovery.checkpoint = now;
                continue;
            }
            if (now - *recovery.checkpoint < interval)
                continue;
            recovery.checkpoint = now;
            if (auto job = backup_job(*relations, *sessions, label, session))
                jobs.push_back(std::move(*job));
            else
                std::fprintf(stderr, "Backup of %s failed: %s\n", session.project_path.c_str(),
                             job.error().message.c_str());
        }
    }
    for (BackupJob& job : jobs)
        if (const Result<void> done = write_backup(job); !done)
            std::fprintf(stderr, "Backup of %s failed: %s\n",
                         lock_shared(*job.file)->project_path.c_str(),
                         done.error().message.c_str());
}

std::vector<KeptDocument> keep_unsaved_documents(App& app) {
    std::vector<std::string> labels = ordered_document_labels(app);
    std::vector<KeptDocument> kept;
    std::vector<std::pair<std::size_t, BackupJob>> jobs;
    {
        auto relations = lock_shared(app.states.get<Relations>().shared);
        auto sessions = lock_shared(app.states.get<SessionMap>().shared);
        // Documents the order does not know yet come last.
        for (const auto& [label, session] : *sessions)
            if (std::find(labels.begin(), labels.end(), label) == labels.end())
                labels.push_back(label);
        for (const std::string& label : labels) {
            const auto it = sessions->find(label);
            if (it == sessions->end() || it->second.closing || relations->contains(label))
                continue;
            const Session& session = it->second;
            if (!has_locked_file(session)) {
                // Nothing on disk can hold a project that never had a file.
                if (session.project_path.empty())
                    kept.push_back({"Untitled (" + label + ")", std::nullopt, {}});
                continue;
            }
            if (!family_changed(*relations, *sessions, label))
                continue;
            KeptDocument document{
                session.project_path.string(), project::backup_file_path(session.project_path), {}};
            if (auto job = backup_job(*relations, *sessions, label, session))
                jobs.emplace_back(kept.size(), std::move(*job));
            else
                document.written = fail(job.error());
            kept.push_back(std::move(document));
        }
    }
    for (auto& [index, job] : jobs)
        kept[index].written = write_backup(job);
    return kept;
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
