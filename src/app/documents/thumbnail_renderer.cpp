#include <charconv>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <kesmo/app/documents/destinations.hpp>
#include <kesmo/app/documents/thumbnail_cache.hpp>
#include <kesmo/app/documents/thumbnail_renderer.hpp>
#include <kesmo/app/shell/recent_projects.hpp>
#include <kesmo/app/stage/stage_server.hpp>
#include <kesmo/app/state/settings_store.hpp>
#include <kesmo/export/images/png_images.hpp>
#include <kesmo/http/url.hpp>
#include <kesmo/project/document/uuid.hpp>
#include <kesmo/project/files/open_project.hpp>
#include <kesmo/project/storage/temp_file.hpp>
#include <kesmo/text/ascii.hpp>
#include <kesmo/userdirs/private_files.hpp>

namespace kesmo::app {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr Clock::Duration page_limit = 6s;
constexpr Clock::Duration snapshot_limit = 5s;
constexpr Clock::Duration wait_slice = 50ms;

// One value handed from the main thread to the waiting worker; a second
// offer while the first is there is dropped, so the offering side never
// blocks.
template <class T>
class HandOver {
public:
    void offer(T value) {
        std::lock_guard lock(m_mutex);
        if (m_value)
            return;
        m_value.emplace(std::move(value));
        m_changed.notify_all();
    }
    // The value, or none when `slice` passed first. A test clock moves by
    // the wait alone; the offering side gets a moment of real time too.
    std::optional<T> take(Clock& clock, Clock::Duration slice) {
        std::unique_lock lock(m_mutex);
        if (&clock == &steady_clock()) {
            m_changed.wait_for(lock, slice, [this] { return m_value.has_value(); });
        } else if (!m_value) {
            lock.unlock();
            std::this_thread::sleep_for(200us);
            clock.sleep_for(slice);
            lock.lock();
        }
        return std::exchange(m_value, std::nullopt);
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<T> m_value;
};

struct Work {
    App& app;
    ThumbnailJob job;
    std::string cache_file;
    fs::path settings_file;
};

// The job's editor window still has the project open.
bool thumbnail_session_open(App& app, const ThumbnailJob& job) {
    auto sessions = lock_shared(app.states.get<SessionMap>().shared);
    auto it = sessions->find(job.window_label);
    return it != sessions->end() && !it->second.project_path.empty() &&
           it->second.project_path == job.canonical_path && !it->second.closing;
}

// Open in its window, and no newer request waits. Never holds both locks.
bool thumbnail_job_is_current(const Work& work) {
    if (work.app.runtime.stopping() || !thumbnail_session_open(work.app, work.job))
        return false;
    auto jobs = lock_shared(work.app.states.get<ThumbnailJobs>().shared);
    auto it = jobs->find(work.cache_file);
    return it != jobs->end() && !it->second;
}

// The renderer window goes with the attempt, whatever its end.
struct RendererWindow {
    Platform& platform;
    std::string label;
    ~RendererWindow() { (void)platform.destroy(label); }
};

Result<std::vector<std::uint8_t>> render_thumbnail(const Work& work) {
    App& app = work.app;
    const project::Project project =
        KESMO_TRY(project::open_project_file(work.job.project_path, nullptr));
    if (project.scenes.empty())
        return fail("No scene to render");
    const std::string scene = std::to_string(project.scenes.front().id);
    const fs::path resources = KESMO_TRY(resource_folder(app));
    // Without the page nothing would ever report; no server is started
    // for it.
    std::error_code missing;
    if (!fs::is_regular_file(stage_page_folder(resources) / "thumbnail.html", missing))
        return fail("The thumbnail page is not installed");
    const std::unique_ptr<Stage> stage =
        KESMO_TRY(start_document_stage(app, project, work.job.project_path));
    if (!thumbnail_job_is_current(work))
        return fail("Thumbnail superseded");
    const std::optional<std::string> base = stage ? stage->url() : std::nullopt;
    const auto address =
        base ? http::resolve_url(*base, "thumbnail.html?welcome#" + scene) : std::nullopt;
    if (!address)
        return fail("Cannot resolve the thumbnail page's address");

    auto reports = std::make_shared<HandOver<ThumbnailSize>>();
    WindowSpec spec;
    spec.label = "renderer-thumbnail-" + project::new_uuid_text();
    spec.url = address->text;
    spec.inner_width = thumbnail_view_width;
    spec.inner_height = thumbnail_view_height;
    spec.visible = false;
    spec.title_changed = [reports,
                          prefix = "welcome-thumbnail " + scene + " "](const std::string& title) {
        if (auto size = read_thumbnail_title(title, prefix))
            reports->offer(*size);
    };
    KESMO_TRY(app.platform.build_window(spec));
    const RendererWindow window{app.platform, spec.label};
    KESMO_TRY(app.platform.present_invisibly(spec.label));

    Clock& clock = app.clock();
    std::optional<ThumbnailSize> size;
    for (const auto deadline = clock.now() + page_limit; !size;) {
        if (!thumbnail_job_is_current(work) || clock.now() >= deadline)
            return fail("Thumbnail superseded or timed out");
        size = reports->take(clock, wait_slice);
    }
    // A request that came with the report: the snapshot is not worth it.
    if (!thumbnail_job_is_current(work))
        return fail("Thumbnail superseded or timed out");

    auto shots = std::make_shared<HandOver<Result<SnapshotBitmap>>>();
    app.platform.snapshot_page(
        spec.label, thumbnail_view_width, thumbnail_view_height,
        [shots](Result<SnapshotBitmap> shot) { shots->offer(std::move(shot)); });
    std::optional<Result<SnapshotBitmap>> shot;
    // The platform gives up after the same time; this wait also ends when
    // the application does.
    for (const auto deadline = clock.now() + snapshot_limit + wait_slice; !shot;) {
        if (app.runtime.stopping() || clock.now() >= deadline)
            return fail("The web view did not answer the snapshot");
        shot = shots->take(clock, wait_slice);
    }
    SnapshotBitmap bitmap = KESMO_TRY(std::move(*shot));
    if (bitmap.width != thumbnail_view_width || bitmap.height != thumbnail_view_height ||
        bitmap.rgba.size() != std::size_t{bitmap.width} * bitmap.height * 4)
        return fail("Unexpected thumbnail viewport size");
    const html_export::RgbaImage cropped = html_export::crop_rgba(
        {bitmap.width, bitmap.height, std::move(bitmap.rgba)}, size->width, size->height);
    const auto* profile = reinterpret_cast<const std::uint8_t*>(bitmap.icc_profile.data());
    return html_export::encode_rgba_png(cropped, std::span(profile, bitmap.icc_profile.size()));
}

// Moved over the cache file only under the settings lock, after the list
// check, so that a prune running with a list change never misses it.
Result<void> write_thumbnail(const Work& work, std::span<const std::uint8_t> png) {
    if (!thumbnail_job_is_current(work))
        return {};
    const fs::path file(work.cache_file);
    if (!file.has_parent_path())
        return fail("Missing thumbnail folder");
    const fs::path folder = file.parent_path();
    KESMO_TRY(userdirs::create_private_folders(folder));
    project::TempFile temporary = KESMO_TRY(project::new_temp_file(folder));
    KESMO_TRY(
        temporary.write(std::string_view(reinterpret_cast<const char*>(png.data()), png.size())));
    KESMO_TRY(temporary.sync());
    if (!thumbnail_session_open(work.app, work.job))
        return {};
    const fs::path& settings_file = work.settings_file;
    KESMO_TRY(userdirs::create_private_folders(
        settings_file.has_parent_path() ? settings_file.parent_path() : fs::path(".")));
    const settings::SettingsLock lock =
        KESMO_TRY(settings::lock_settings_file(settings_file, work.app.clock()));
    const std::string text = KESMO_TRY(settings::read_settings_text(settings_file));
    if (!thumbnail_keep_set(read_recent_lists(settings::parse_settings_ini(text)), folder)
             .contains(file))
        return {};
    auto jobs = lock_shared(work.app.states.get<ThumbnailJobs>().shared);
    if (auto it = jobs->find(work.cache_file); it != jobs->end() && !it->second)
        KESMO_TRY(temporary.persist(file, project::Replace::Allow));
    return {};
}

// Serves one cache file until no request waits; every attempt's error is
// dropped, so a failure never stops the next request.
void render_welcome_thumbnails(Work work) {
    for (;;) {
        if (thumbnail_job_is_current(work))
            if (auto png = render_thumbnail(work))
                (void)write_thumbnail(work, *png);
        auto jobs = lock_shared(work.app.states.get<ThumbnailJobs>().shared);
        auto it = jobs->find(work.cache_file);
        if (it == jobs->end())
            return;
        if (!it->second) {
            jobs->erase(it);
            return;
        }
        work.job = std::move(*it->second);
        it->second.reset();
    }
}

std::optional<std::uint32_t> read_decimal(std::string_view text) {
    if (text.starts_with('+'))
        text.remove_prefix(1);
    if (!text::is_ascii_digits(text))
        return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<ThumbnailSize> read_thumbnail_title(std::string_view title, std::string_view prefix) {
    if (!title.starts_with(prefix))
        return std::nullopt;
    const std::string_view rest = title.substr(prefix.size());
    const std::size_t space = rest.find(' ');
    if (space == std::string_view::npos)
        return std::nullopt;
    const auto width = read_decimal(rest.substr(0, space));
    const auto height = read_decimal(rest.substr(space + 1));
    if (!width || !height || *width < 1 || *width > thumbnail_view_width || *height < 1 ||
        *height > thumbnail_view_height)
        return std::nullopt;
    return ThumbnailSize{*width, *height};
}

void queue_project_thumbnail(App& app, const fs::path& project_path) {
    if (!serves_stage_pages(app))
        return;
    const auto settings_file = open_settings_store();
    const auto folder = thumbnail_cache_folder();
    if (!settings_file || !folder)
        return;
    const auto cache_file = thumbnail_cache_path(*folder, project_path.native());
    const auto canonical = loose_project_path(project_path);
    if (!cache_file || !canonical || !*canonical)
        return;
    std::optional<std::string> label;
    {
        auto sessions = lock_shared(app.states.get<SessionMap>().shared);
        for (const auto& [name, session] : *sessions)
            if (!session.project_path.empty() && session.project_path == **canonical &&
                !session.closing) {
                label = name;
                break;
            }
    }
    if (!label)
        return;
    Work work{app, ThumbnailJob{*label, project_path, **canonical}, cache_file->native(),
              *settings_file};
    auto& jobs = app.states.get<ThumbnailJobs>().shared;
    {
        auto entries = lock_shared(jobs);
        if (auto it = entries->find(work.cache_file); it != entries->end()) {
            it->second = std::move(work.job);
            return;
        }
        entries->emplace(work.cache_file, std::nullopt);
    }
    const std::string key = work.cache_file;
    // A thread of the runtime's own: its stop waits for the worker.
    if (!app.runtime.spawn_thread(
            [work = std::move(work)]() mutable { render_welcome_thumbnails(std::move(work)); }))
        lock_shared(jobs)->erase(key);
}

} // namespace kesmo::app
