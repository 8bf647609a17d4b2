// A backup's bytes from anywhere, read back as the owner of a small project
// would after a crash, and checked as a custom preloader's backup. Nothing
// crashes or trips a sanitizer; a read either fails with a message or gives
// a project whose recorded files all count as unsaved, and only the project
// a preloader backup was sealed for recognises it.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/files/project_lock.hpp>
#include <kesmo/project/related/recovery_record.hpp>

#include "fuzz_checks.hpp"

namespace fs = std::filesystem;
namespace project = kesmo::project;

namespace {

using kesmo::fuzzing::check;

// The related-documents fixture copied to a private folder and locked once
// for the whole run (its folder is left for the system's temporary clean-up:
// a fuzzer ends by being stopped).
project::ProjectFileState& owner() {
    static project::ProjectFileState state = [] {
        std::string folder = (fs::temp_directory_path() / "kesmo-fuzz-recovery-XXXXXX").string();
        check(::mkdtemp(folder.data()) != nullptr);
        const fs::path copy = fs::path(folder) / "show";
        fs::copy(fs::path(KESMO_FIXTURES) / "project/related/show", copy,
                 fs::copy_options::recursive);
        auto locked = project::lock_loose_project(copy / "Show.kesmo");
        check(locked.has_value());
        return std::move(*locked);
    }();
    return state;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    project::ProjectFileState& state = owner();

    state.recorded_backup = std::string(input);
    auto restored = project::read_related_recovery(state);
    if (!restored) {
        check(!restored.error().message.empty());
    } else {
        for (const auto& [key, entry] : restored->file_set)
            check(!key.empty() && !entry.automatic);
        check(project::write_manifest_text(*restored).has_value());
    }
    state.recorded_backup.reset();

    // Bytes as found at a preloader backup's place, and the same sealed.
    const fs::path other = state.project_path.parent_path() / "Other.kesmo";
    (void)project::is_preloader_recovery_for(state.project_path, input);
    if (auto sealed = project::preloader_recovery_text(state.project_path, input)) {
        check(project::is_preloader_recovery_for(state.project_path, *sealed));
        check(!project::is_preloader_recovery_for(other, *sealed));
    } else {
        check(!sealed.error().message.empty());
    }
    return 0;
}
