// The backup operations killed before each of their file operations in
// turn, and saves whose recovery is killed in turn as well: at the next lock
// the project folder holds the old files or the new ones, byte for byte,
// with nothing of the operation left over, and a backup that is there reads
// back.

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include <kesmo/project/files/project_backup.hpp>
#include <kesmo/project/files/project_replace.hpp>
#include <kesmo/project/files/sidecar_save.hpp>
#include <kesmo/project/related/recovery_record.hpp>
#include <kesmo/project/storage/recovery_journal.hpp>

#include "../related/related_test_support.hpp"
#include "../storage/scripted_file_system.hpp"

namespace kesmo::project::testing {
namespace {

// The Show project (two symbols, a preloader with one resource) with 20
// further resource files, copied afresh into `place` (the same for every
// run of a sweep, as a backup's seal depends on the project's path), opened
// by its owner, and backed up once with unsaved edits of a symbol, of the
// preloader and a new file.
struct Owner {
    fs::path folder;
    fs::path path;
    Project project;
    ProjectFileState state;
    std::string button_saved;
    std::string preloader_saved;

    explicit Owner(const fs::path& place)
        : folder(fresh(place)), path(folder / "parent" / "Show.kesmo"), project(opened(path)),
          state(prepare()) {
        button_saved = read_file(resource_folder() / "Button.kesmosym");
        preloader_saved = read_file(resource_folder() / "preloader" / "preloader.kesmo");
        Result<void> first = back_up_project(state, state.saved, edited("one"));
        EXPECT_TRUE(first) << first.error().message;
    }

    static fs::path fresh(const fs::path& place) {
        fs::remove_all(place);
        fs::create_directories(place);
        fs::copy(show_fixture, place / "parent", fs::copy_options::recursive);
        return place;
    }

    static Project opened(const fs::path& path) {
        auto project = open_project_file(path, nullptr);
        EXPECT_TRUE(project) << project.error().message;
        return project ? std::move(*project) : Project{};
    }

    [[nodiscard]] fs::path resource_folder() const { return folder / "parent" / "Show_res"; }

    ProjectFileState prepare() {
        for (int i = 0; i < 20; ++i)
            write_file(resource_folder() / ("image-" + std::to_string(i) + ".png"),
                       sample_bytes(3000, static_cast<unsigned>(i)));
        return lock();
    }

    ProjectFileState lock() {
        auto opened = lock_loose_project(path);
        EXPECT_TRUE(opened) << opened.error().message;
        return std::move(*opened);
    }

    [[nodiscard]] fs::path parent_folder() const { return folder / "parent"; }

    // The project with the symbol and the preloader holding `marker`, a new
    // preloader resource and, with `pending`, a new file of its own.
    [[nodiscard]] Project edited(const std::string& marker, bool pending = true) const {
        Project copy = clone_project(project);
        copy.file_path = state.project_path;
        auto with_marker = [&](std::string text) {
            text.insert(text.rfind('}'), ",\"marker\":\"" + marker + "\"");
            return text;
        };
        copy.file_set["Button.kesmosym"] = {with_marker(button_saved), button_saved};
        copy.file_set["preloader/preloader.kesmo"] = {with_marker(preloader_saved),
                                                      preloader_saved};
        copy.file_set["preloader/preloader_res/extra.js"] = {std::string("// extra"), std::nullopt};
        if (pending)
            copy.renamed_files["added-" + marker + ".txt"] = FileBytes(marker);
        return copy;
    }

    // The project itself changed, for a save over it.
    [[nodiscard]] Project resaved() const {
        std::string text = state.saved;
        text.replace(text.find("\"width\": 400"), 12, "\"width\": 480");
        Project copy = parsed(text);
        copy.file_path = state.project_path;
        return copy;
    }

    // Gives up the lock and takes it again as the next owner would, which
    // settles an interrupted operation.
    void relock() {
        { ProjectFileState released = std::move(state); }
        state = lock();
    }
};

struct Sweep {
    const char* name;
    std::function<Result<void>(Owner&, FileSystem&)> run;
    bool kill_recovery = false;
};

template <class T>
Result<void> done(Result<T> result) {
    if (!result)
        return fail(result.error());
    return {};
}

void sweep(const Sweep& operation) {
    SCOPED_TRACE(operation.name);
    auto run = [&](Owner& owner) {
        return [&](FileSystem& files) {
            Result<void> result = operation.run(owner, files);
            if (!result)
                std::fprintf(stderr, "%s\n", result.error().message.c_str());
            return result.has_value();
        };
    };
    TempFolder sweep_folder;
    const fs::path place = sweep_folder / "project";
    Files old_version;
    Files new_version;
    std::size_t steps = 0;
    {
        Owner owner(place);
        old_version = whole_tree(owner.parent_folder());
        std::optional<std::size_t> clean = run_in_killed_child(run(owner), std::nullopt);
        ASSERT_TRUE(clean) << "the operation fails unkilled";
        steps = *clean;
        new_version = whole_tree(owner.parent_folder());
    }
    ASSERT_GT(steps, 3u);
    ASSERT_NE(old_version, new_version);

    std::size_t forward = 0;
    std::size_t back = 0;
    std::size_t recoveries_killed = 0;
    for (std::size_t n = 1; n <= steps + 1; ++n) {
        SCOPED_TRACE("killed before operation " + std::to_string(n));
        Owner owner(place);
        write_file(sweep_folder / "neighbour.txt", "mine");
        (void)run_in_killed_child(run(owner), n);
        if (operation.kill_recovery) {
            // Killed again in the recovery, before each of its steps in turn,
            // until one runs to its end.
            auto recover = [&](FileSystem& files) {
                return recover_interrupted_save(owner.state.project_path, files).has_value();
            };
            std::size_t m = 1;
            while (!run_in_killed_child(recover, m) && m < 1000) {
                ++m;
                ++recoveries_killed;
            }
            ASSERT_LT(m, 1000u) << "the recovery never ends";
        }
        owner.relock();
        const Files after = whole_tree(owner.parent_folder());
        if (after == new_version)
            ++forward;
        else if (after == old_version)
            ++back;
        else
            ADD_FAILURE() << "a mix of the old and the new files, or something left over";
        if (owner.state.recorded_backup) {
            Result<Project> restored = read_related_recovery(owner.state);
            EXPECT_TRUE(restored) << restored.error().message;
        }
        EXPECT_EQ(read_file(sweep_folder / "neighbour.txt"), "mine");
    }
    EXPECT_GT(forward, 0u);
    EXPECT_GT(back, 0u);
    std::printf("[ sweep ] %s%s: %zu steps swept, %zu kills survived, %zu recoveries killed, "
                "%zu forward, %zu back\n",
                operation.name, operation.kill_recovery ? " (recovery killed)" : "", steps, steps,
                recoveries_killed, forward, back);
}

// Each swept twice: the next owner's recovery runs to its end, or is itself
// killed before each of its steps in turn first.
TEST(BackupCrashSafety, TheBackupOperations) {
    using Run = std::function<Result<void>(Owner&, FileSystem&)>;
    const std::pair<const char*, Run> operations[] = {
        {"auto-backup pass",
         [](Owner& o, FileSystem& files) {
             return back_up_project(o.state, o.state.saved, o.edited("two"), files);
         }},
        {"preloader backup",
         [](Owner& o, FileSystem& files) {
             return save_with_preloader_recovery(o.state.project_path, o.edited("two"), files);
         }},
        {"clearing recovery data",
         [](Owner& o, FileSystem& files) { return clear_recovery_data(o.state, files); }},
    };
    for (const auto& [name, run] : operations)
        for (bool kill_recovery : {false, true})
            sweep({name, run, kill_recovery});
}

TEST(BackupCrashSafety, SavesWhoseRecoveryIsKilledInTurn) {
    const Sweep sweeps[] = {
        {"sidecar save",
         [](Owner& o, FileSystem& files) {
             return done(
                 redirect_related_files(o.state, o.edited("two", false), o.state.saved, files));
         },
         true},
        {"replacing",
         [](Owner& o, FileSystem& files) {
             return replace_project_files(o.state, o.resaved(), o.state.project_path, {}, files);
         },
         true},
        {"overwriting",
         [](Owner& o, FileSystem& files) {
             return done(overwrite_project_files(o.state, manifest_with("[]"),
                                                 project_state_token(o.state), files));
         },
         true},
    };
    for (const Sweep& operation : sweeps)
        sweep(operation);
}

} // namespace
} // namespace kesmo::project::testing
