#include <array>
#include <utility>

#include <kesmo/app/documents/file_dialogs.hpp>
#include <kesmo/app/state/document_relations.hpp>
#include <kesmo/app/state/session.hpp>
#include <kesmo/app/state/session_lookups.hpp>
#include <kesmo/app/state/states.hpp>
#include <kesmo/app/state/window_labels.hpp>
#include <kesmo/project/storage/temp_file.hpp>
#include <kesmo/text/unicode.hpp>

namespace kesmo::app {

namespace {

// Export lists the media types video first, import image first.
constexpr std::array<std::string_view, 8> export_types = {"video", "audio",      "image", "symbol",
                                                          "font",  "javascript", "css",   "html"};
constexpr std::array<std::string_view, 8> import_types = {"image", "audio",      "video", "symbol",
                                                          "font",  "javascript", "css",   "html"};

DialogKind kind_in(const std::array<std::string_view, 8>& types, std::string_view type,
                   DialogKind first, DialogKind other) {
    for (std::size_t i = 0; i < types.size(); ++i)
        if (types[i] == type)
            return static_cast<DialogKind>(first + i);
    return other;
}

std::string owner_of(App& app, const std::string& window) {
    return owner_document_label(app, session_label(window));
}

} // namespace

DialogKind export_dialog_kind(std::string_view type) {
    return kind_in(export_types, type, 1003, 1011);
}

DialogKind import_dialog_kind(std::string_view type) {
    return kind_in(import_types, type, 1013, 1012);
}

std::optional<std::filesystem::path> choose_export_folder(App& app, const std::string& window,
                                                          DialogKind kind) {
    const std::string owner = owner_of(app, window);
    auto sessions = lock_shared(app.states.get<SessionMap>().shared);
    const auto it = sessions->find(owner);
    if (it == sessions->end())
        return std::nullopt;
    const auto folder = it->second.dialog_folders.find(kind);
    if (folder == it->second.dialog_folders.end())
        return std::nullopt;
    return folder->second;
}

FileDialog start_in_remembered_folder(App& app, FileDialog dialog, const std::string& window,
                                      DialogKind kind) {
    // A folder removed since is ignored, and kept: it may come back.
    if (const auto folder = choose_export_folder(app, window, kind)) {
        std::error_code error;
        if (std::filesystem::is_directory(*folder, error))
            dialog.folder = folder->string();
    }
    return dialog;
}

Result<void> remember_dialog_folder(App& app, const std::string& window, DialogKind kind,
                                    const std::filesystem::path& folder) {
    const std::string owner = owner_of(app, window);
    auto sessions = lock_shared(app.states.get<SessionMap>().shared);
    Session& session = *KESMO_TRY(require_session(*sessions, owner));
    session.dialog_folders[kind] = folder;
    return {};
}

Result<void> remember_file_folder(App& app, const std::string& window, DialogKind kind,
                                  const std::filesystem::path& file) {
    const std::filesystem::path folder = file.parent_path();
    if (folder.empty())
        return {};
    return remember_dialog_folder(app, window, kind, folder);
}

Result<InsertDialog> insert_file_dialog(App& app, const std::string& window,
                                        const json::Value& args, std::string_view type,
                                        std::string_view image_type) {
    struct Row {
        std::string_view type, title, filter;
    };
    static constexpr Row rows[] = {
        {"image", "Insert Image", "Image Files (*.png *.jpg *.jpeg *.bmp *.gif *.svg *.webp)"},
        {"audio", "Insert Audio", "Audio Files (*.mp3 *.wav *.m4a *.aac *.ogg *.oga)"},
        {"video", "Insert Video", "Video Files (*.mp4 *.m4v *.webm *.ogv)"},
        {"symbol", "Insert Symbol", "Symbol Files (*.%1)"},
    };
    const Row* row = nullptr;
    for (const Row& candidate : rows)
        if (candidate.type == type)
            row = &candidate;
    if (row == nullptr)
        return fail("Unknown insert file kind");
    std::string_view filter = row->filter;
    if (type == "image" && image_type == "inline_svg")
        filter = "SVG Files (*.svg)";
    FileDialog dialog;
    dialog.mode = FileDialog::Mode::open_file;
    dialog.parent = window;
    dialog.title = catalog_text(args, row->title);
    dialog.filters = {catalog_text(args, filter, "kesmosym")};
    return InsertDialog{
        start_in_remembered_folder(app, std::move(dialog), window, import_dialog_kind(type)),
        std::string(row->title)};
}

FileDialog type_import_dialog(App& app, const std::string& window, const json::Value& args,
                              std::string_view type) {
    struct Row {
        std::string_view type, title, filter;
    };
    static constexpr Row rows[] = {
        {"image", "Import Image", "Image Files (*.png *.jpg *.jpeg *.bmp *.gif *.svg *.webp)"},
        {"audio", "Import Audio", "Audio Files (*.mp3 *.wav *.m4a *.aac *.ogg *.oga)"},
        {"video", "Import Video", "Video Files (*.mp4 *.m4v *.webm *.ogv)"},
        {"javascript", "Import JS", "JavaScript Files (*.js)"},
        {"css", "Import CSS", "CSS Files (*.css)"},
        {"html", "Import HTML", "HTML Files (*.html)"},
        {"symbol", "Import Symbol", "Symbol Files (*.%1)"},
    };
    FileDialog dialog;
    dialog.mode = FileDialog::Mode::open_file;
    dialog.parent = window;
    dialog.title = catalog_text(args, "Import Resource");
    for (const Row& row : rows)
        if (row.type == type) {
            dialog.title = catalog_text(args, row.title);
            dialog.filters = {catalog_text(args, row.filter, "kesmosym")};
        }
    return start_in_remembered_folder(app, std::move(dialog), window, import_dialog_kind(type));
}

std::string html_widget_file_name(const std::optional<std::string>& name) {
    const std::string_view trimmed = name ? text::trim_white_space(*name) : std::string_view();
    if (trimmed.empty())
        return "untitled";
    std::string file;
    for (std::size_t i = 0; i < trimmed.size(); ++i) {
        const auto c = static_cast<unsigned char>(trimmed[i]);
        // C1 controls (U+0080 to U+009F) are C2 80 to C2 9F in UTF-8.
        if (c == 0xC2 && i + 1 < trimmed.size() &&
            static_cast<unsigned char>(trimmed[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(trimmed[i + 1]) <= 0x9F) {
            file += '_';
            ++i;
            continue;
        }
        const bool replaced =
            c < 32 || c == 127 || std::string_view("\"*/:<>?\\|").find(c) != std::string_view::npos;
        file += replaced ? '_' : static_cast<char>(c);
    }
    return file + ".html";
}

Result<void> write_through_temporary_file(const std::filesystem::path& path, std::string_view bytes,
                                          bool overwrite) {
    const std::filesystem::path folder = path.parent_path();
    if (folder.empty())
        return fail("Missing export folder");
    project::TempFile file = KESMO_TRY(project::new_temp_file(folder));
    KESMO_TRY(file.write(bytes));
    KESMO_TRY(file.sync());
    // A dropped temporary file removes itself, so a failed move leaves nothing behind.
    if (auto moved =
            file.persist(path, overwrite ? project::Replace::Allow : project::Replace::Refuse);
        !moved)
        return fail("failed to persist temporary file: " + moved.error().message);
    return {};
}

std::string catalog_text(const json::Value& args, std::string_view english,
                         std::string_view argument) {
    // The interface catalogue has no translations yet: every language reads English.
    (void)args;
    std::string text(english);
    for (std::size_t at = text.find("%1"); at != std::string::npos;
         at = text.find("%1", at + argument.size()))
        text.replace(at, 2, argument);
    return text;
}

} // namespace kesmo::app
