#pragma once

// What the resource dialogs share: a kind per purpose and resource type
// under which each document remembers the folder its dialogs last used,
// the stage-insert dialog, the proposed name of an exported HTML widget,
// and export writes that never leave a partial file.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <kesmo/app/platform/platform.hpp>
#include <kesmo/app/state/app.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::app {

using DialogKind = std::uint16_t;

inline constexpr DialogKind script_functions_export_kind = 1001;
inline constexpr DialogKind mixed_export_kind = 1002;

// 1003 video, 1004 audio, 1005 image, 1006 symbol, 1007 font, 1008
// javascript, 1009 css, 1010 html, 1011 anything else.
[[nodiscard]] DialogKind export_dialog_kind(std::string_view type);
// 1013 image, 1014 audio, 1015 video, 1016 symbol, 1017 font, 1018
// javascript, 1019 css, 1020 html, 1012 anything else.
[[nodiscard]] DialogKind import_dialog_kind(std::string_view type);

// The folder remembered for the kind by the window's owner document, if any.
[[nodiscard]] std::optional<std::filesystem::path>
choose_export_folder(App& app, const std::string& window, DialogKind kind);
// Opens the dialog in the remembered folder when it still exists.
[[nodiscard]] FileDialog start_in_remembered_folder(App& app, FileDialog dialog,
                                                    const std::string& window, DialogKind kind);
// "Editor closed" when the owner document's session is gone.
[[nodiscard]] Result<void> remember_dialog_folder(App& app, const std::string& window,
                                                  DialogKind kind,
                                                  const std::filesystem::path& folder);
// The file's folder; a path without one remembers nothing.
[[nodiscard]] Result<void> remember_file_folder(App& app, const std::string& window,
                                                DialogKind kind, const std::filesystem::path& file);

// The stage-insert dialog of a type ("image", "audio", "video", "symbol";
// an image of image type "inline_svg" offers SVG only) and its English
// title; "Unknown insert file kind" otherwise.
struct InsertDialog {
    FileDialog dialog;
    std::string title;
};
[[nodiscard]] Result<InsertDialog> insert_file_dialog(App& app, const std::string& window,
                                                      const json::Value& args,
                                                      std::string_view type,
                                                      std::string_view image_type);

// The one-file import dialog of a resource type: its title and one filter
// ("Import Resource" and none for another type), starting in the folder
// remembered for the type.
[[nodiscard]] FileDialog type_import_dialog(App& app, const std::string& window,
                                            const json::Value& args, std::string_view type);

// "untitled" for no or a blank name; else the trimmed name with control
// characters and " * / : < > ? \ | made "_", and ".html".
[[nodiscard]] std::string html_widget_file_name(const std::optional<std::string>& name);

// The bytes synced under a temporary name in the target's folder, then
// moved onto it; without `overwrite` an existing file is kept and the move
// fails with "failed to persist temporary file: <reason>". "Missing export
// folder" for a path without a folder.
[[nodiscard]] Result<void> write_through_temporary_file(const std::filesystem::path& path,
                                                        std::string_view bytes, bool overwrite);

// A dialog text in the page's language (`ui_locale`), every "%1" replaced
// by `argument`. Until the interface catalogue exists the English text is it.
[[nodiscard]] std::string catalog_text(const json::Value& args, std::string_view english,
                                       std::string_view argument = {});

} // namespace kesmo::app
