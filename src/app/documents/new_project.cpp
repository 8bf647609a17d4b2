#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <system_error>

#include <kesmo/app/documents/destinations.hpp>
#include <kesmo/app/documents/new_project.hpp>
#include <kesmo/json/embedded_json.hpp>
#include <kesmo/project/document/container_id.hpp>
#include <kesmo/project/document/timeline_display.hpp>
#include <kesmo/project/files/project_lock.hpp>
#include <kesmo/project/records/built_in_data.hpp>
#include <kesmo/project/storage/temp_file.hpp>
#include <kesmo/text/utf8.hpp>

namespace kesmo::app {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view no_folder = "Could not create folder to store project files.";

void append_indented(std::string& out, const json::Value& value, std::size_t depth) {
    const auto newline = [&](std::size_t level) {
        out.push_back('\n');
        out.append(level * 2, ' ');
    };
    if (value.is_array() && !value.as_array().empty()) {
        out.push_back('[');
        bool first = true;
        for (const json::Value& item : value.as_array()) {
            if (!first)
                out.push_back(',');
            first = false;
            newline(depth + 1);
            append_indented(out, item, depth + 1);
        }
        newline(depth);
        out.push_back(']');
        return;
    }
    if (value.is_object() && !value.as_object().empty()) {
        out.push_back('{');
        bool first = true;
        for (const auto& [key, member] : value.as_object()) {
            if (!first)
                out.push_back(',');
            first = false;
            newline(depth + 1);
            json::append_quoted(out, key);
            out.append(": ");
            append_indented(out, member, depth + 1);
        }
        newline(depth);
        out.push_back('}');
        return;
    }
    json::append_compact(out, value);
}

std::string utc_now() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return std::string(text, length);
}

std::string user_name() {
    const char* user = std::getenv("USER");
    return user && text::is_valid_utf8(user) ? std::string(user) : std::string();
}

// One axis of a responsive document: ids from the running counter, the
// current id the largest breakpoint that fits the stage.
Result<json::Array> breakpoint_axis(std::vector<std::uint32_t> values, std::uint32_t dimension,
                                    std::int64_t& next_id, std::int64_t& current,
                                    std::vector<std::int64_t>& layouts) {
    if (values.size() > 64 ||
        std::any_of(values.begin(), values.end(), [](auto v) { return v < 1 || v > 10000; }))
        return fail("Invalid breakpoint");
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    json::Array pairs;
    for (const std::uint32_t value : values) {
        const std::int64_t id = next_id++;
        pairs.push_back(json::Array{json::Value::integer(id), json::Value::integer(value)});
        if (value <= dimension)
            current = id;
        layouts.push_back(id);
    }
    return pairs;
}

// The first record's layouts: the base entry, then one copy per layout pair.
void spread_layouts(json::Value& record, const std::vector<std::int64_t>& h,
                    const std::vector<std::int64_t>& v, const NewOptions* stage) {
    json::Value* entries = record.find("respProps");
    assert(entries && entries->is_array() && !entries->as_array().empty());
    json::Value base = entries->as_array().front();
    if (stage) {
        json::Value* path = base.at_pointer("/values/path");
        assert(path && path->is_object());
        const auto size = [&](std::uint32_t pixels) {
            return json::Value::integer(stage->responsive ? 1 : pixels);
        };
        path->as_object().set("w", size(stage->width));
        path->as_object().set("h", size(stage->height));
        path->as_object().set("unitW", json::Value::integer(stage->responsive ? 1 : 0));
        path->as_object().set("unitH", json::Value::integer(stage->responsive ? 1 : 0));
    }
    json::Array list{base};
    for (const std::int64_t hid : h)
        for (const std::int64_t vid : v) {
            if (hid == 0 && vid == 0)
                continue;
            json::Value copy = base;
            copy.as_object().set("hLayoutId", json::Value::integer(hid));
            copy.as_object().set("vLayoutId", json::Value::integer(vid));
            list.push_back(std::move(copy));
        }
    *entries = std::move(list);
}

// A failure of the file system while making folders, in the user's words.
Error folder_error(const std::error_code& code) {
    return code.category() == std::system_category() || code.category() == std::generic_category()
               ? Error(std::string(no_folder), ErrorKind::io)
               : Error(code.message(), ErrorKind::io);
}

} // namespace

std::string write_indented(const json::Value& value) {
    std::string out;
    append_indented(out, value, 0);
    return out;
}

Result<void> check_project_folder(const fs::path& location, const fs::path& folder) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(folder, error);
    if (error && status.type() != fs::file_type::not_found)
        return std::unexpected(folder_error(error));
    if (status.type() == fs::file_type::directory) {
        const fs::path resolved = fs::canonical(folder, error);
        const fs::path place = fs::canonical(location, error);
        if (error || resolved.parent_path() != place)
            return fail(std::string(no_folder));
    } else if (status.type() != fs::file_type::not_found) {
        return fail(std::string(no_folder));
    }
    return {};
}

Result<fs::path> check_project_location(const NewOptions& options) {
    const std::string name = KESMO_TRY(check_project_name(options.name));
    std::error_code error;
    const fs::path location = fs::canonical(options.location, error);
    if (error || !fs::is_directory(location, error))
        return fail("The selected folder does not exist.");
    const fs::path folder = location / name;
    KESMO_TRY(check_project_folder(location, folder));
    return folder / (name + ".kesmo");
}

Result<json::Value> new_project_document(const NewOptions& options) {
    return new_project_document(options, utc_now(), project::new_container_id());
}

Result<json::Value> new_project_document(const NewOptions& options, const std::string& now,
                                         const std::string& container_id) {
    // 1. The stage and scene count.
    if (options.width < 1 || options.width > 10000 || options.height < 1 ||
        options.height > 10000 || options.scene_count < 1 || options.scene_count > 1000)
        return fail("Invalid project dimensions or scene count");
    // 2. The template.
    auto parsed = json::parse(json::read_embedded_json(embedded::new_document_data_stream()));
    assert(parsed && "the new-project document is part of the program");
    json::Value root = std::move(*parsed);
    json::Value& document = root.as_object()["document"];
    // 3. Timeline zoom, 4. identity and stage.
    project::set_pixel_per_second(document);
    json::Object& members = document.as_object();
    if (options.autoplay)
        members.set("autoplay", *options.autoplay);
    const std::string user = user_name();
    members.set("created", now);
    members.set("modified", now);
    members.set("author", user);
    members.set("modifiedBy", user);
    members.set("containerID", container_id);
    members.set("width", json::Value::integer(options.width));
    members.set("height", json::Value::integer(options.height));
    // 5, 6. Layout ids of the breakpoints.
    std::vector<std::int64_t> h{0}, v{0};
    if (options.responsive) {
        std::int64_t next_id = 1, h_current = 0, v_current = 0;
        json::Array h_pairs =
            KESMO_TRY(breakpoint_axis(options.horizontal, options.width, next_id, h_current, h));
        json::Array v_pairs =
            KESMO_TRY(breakpoint_axis(options.vertical, options.height, next_id, v_current, v));
        members.set("layoutBreakpoints",
                    json::Object{{"h", std::move(h_pairs)},
                                 {"hCurrentId", json::Value::integer(h_current)},
                                 {"nextId", json::Value::integer(next_id)},
                                 {"responsiveMode", true},
                                 {"v", std::move(v_pairs)},
                                 {"vCurrentId", json::Value::integer(v_current)}});
        members.set("initResponsive", true);
        members.set("viewportWMeta", json::Value::integer(-2));
    }
    // 7. The first scene and the across layer get every layout.
    json::Array& scenes = document.find("scenes")->as_array();
    spread_layouts(scenes.front(), h, v, &options);
    spread_layouts(document.find("acrossScenes")->as_array().front(), h, v, nullptr);
    // 8. Further scenes are copies of the first.
    const json::Value first = scenes.front();
    for (std::uint32_t n = 2; n <= options.scene_count; ++n) {
        json::Value scene = first;
        scene.as_object().set("id", json::Value::integer(n));
        scene.as_object().set("name", "Scene_" + std::to_string(n));
        scene.as_object().set("isSelected", false);
        scenes.push_back(std::move(scene));
    }
    return root;
}

Result<void> create_project_folder(const fs::path& project_file, const json::Value& root) {
    const fs::path folder = project_file.parent_path();
    const std::string stem = project_file.stem().string();
    std::error_code error;
    // 1. A backup means an unfinished session of this name.
    const bool backup = fs::exists(project::backup_file_path(project_file), error);
    if (error)
        return fail(error.message(), ErrorKind::io);
    if (backup)
        return fail("This project has recovery data. Choose another name.");
    // 2. The project folder, kept when it was there.
    const bool made_folder = fs::create_directory(folder, error);
    if (error)
        return std::unexpected(folder_error(error));
    const auto undo_folder = [&] {
        std::error_code ignored;
        if (made_folder)
            fs::remove(folder, ignored);
    };
    // 3. The resource folder must be new.
    const fs::path resources = folder / (stem + "_res");
    if (!fs::create_directory(resources, error)) {
        undo_folder();
        return std::unexpected(error ? folder_error(error)
                                     : Error(std::string(no_folder), ErrorKind::io));
    }
    // 4, 5. The manifest, synced under a temporary name, moved in last.
    auto written = [&]() -> Result<void> {
        project::TempFile file = KESMO_TRY(project::new_temp_file(folder));
        KESMO_TRY(file.write(write_indented(root)));
        KESMO_TRY(file.sync());
        return file.persist(project_file, project::Replace::Refuse);
    }();
    if (!written) {
        std::error_code ignored;
        fs::remove(resources, ignored);
        undo_folder();
        return std::unexpected(std::move(written).error());
    }
    return {};
}

} // namespace kesmo::app
