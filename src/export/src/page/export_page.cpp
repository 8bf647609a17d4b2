#include <array>
#include <set>

#include <kesmo/export/export_errors.hpp>
#include <kesmo/export/fonts/web_font_families.hpp>
#include <kesmo/export/names/url_names.hpp>
#include <kesmo/export/page/export_page.hpp>
#include <kesmo/json/json_members.hpp>
#include <kesmo/project/document/document_output.hpp>
#include <kesmo/project/html/text_fonts.hpp>
#include <kesmo/project/records/element_record.hpp>

namespace kesmo::html_export {

namespace {

constexpr std::string_view web_font_stylesheet = "https://fonts.googleapis.com/css";

// A silent 8-sample WAV: playing it tells whether the browser lets the page
// start sound without a click.
constexpr std::string_view silent_sound =
    "data:audio/"
    "wav;base64,UklGRiwAAABXQVZFZm10IBAAAAABAAEAQB8AAEAfAAABAAgAZGF0YQgAAACAgICAgICAgA==";

constexpr std::string_view preview_key_script = R"(
const previewKey = "kesmo-preview", previewId = String(Date.now());
localStorage.setItem(previewKey, previewId);
addEventListener("storage", event => {
    if (event.key === previewKey && event.newValue !== previewId) window.close();
});
)";

// The button a preview shows when the browser holds sound back until a click.
std::string sound_start_script(std::string_view body, std::string_view label) {
    std::string script = "(function() {\nfunction start(held) { ";
    script += body;
    script += " }\nvar label = ";
    script += script_safe_quote(label);
    script += ";\nvar probe = new Audio(";
    script += json::quote(silent_sound);
    script += R"();
var played = probe.play();
if (!played) { start(false); return; }
played.then(function() { probe.pause(); start(false); }, function(error) {
  if (!error || error.name !== "NotAllowedError") { start(false); return; }
  start(true);
  var style = document.createElement("style");
  style.textContent = ".kesmo-start{position:fixed;inset:0;z-index:2147483647;border:0;margin:0;padding:0;" +
    "background:rgba(0,0,0,.2);display:flex;flex-direction:column;align-items:center;justify-content:center;" +
    "gap:12px;cursor:pointer;color:#fff;font:500 14px/1.2 system-ui,-apple-system,'Segoe UI',sans-serif;outline:none}" +
    ".kesmo-start-play{width:76px;height:54px;border-radius:14px;background:rgba(28,28,28,.85);" +
    "display:flex;align-items:center;justify-content:center}" +
    ".kesmo-start:hover .kesmo-start-play,.kesmo-start.kesmo-start-key:focus .kesmo-start-play{background:#2090e6}" +
    ".kesmo-start.kesmo-start-key:focus{outline:2px solid #fff;outline-offset:3px}" +
    ".kesmo-start-label{display:flex;align-items:center;gap:8px;max-width:80%;padding:6px 12px;" +
    "border-radius:8px;background:rgba(28,28,28,.85)}" +
    ".kesmo-start-text{white-space:nowrap;overflow:hidden;text-overflow:ellipsis}";
  var button = document.createElement("button");
  button.type = "button";
  button.className = "kesmo-start";
  button.innerHTML = '<span class="kesmo-start-play"><svg width="34" height="34" viewBox="0 0 24 24">' +
    '<path fill="#fff" d="M8 5v14l11-7z"/></svg></span><span class="kesmo-start-label">' +
    '<svg width="18" height="18" viewBox="0 0 24 24"><path fill="#fff" d="M3 9v6h4l5 5V4L7 9H3zm13.5 3A4.5 4.5 0 0 0 14 8v8a4.5 4.5 0 0 0 2.5-4z"/></svg>' +
    '<span class="kesmo-start-text"></span></span>';
  button.querySelector(".kesmo-start-text").textContent = label;
  button.addEventListener("keydown", function() { button.classList.add("kesmo-start-key"); }, { once: true });
  button.addEventListener("click", function() {
    button.remove();
    style.remove();
    (function play() {
      var doc = window.BrenxKesmo && BrenxKesmo.topDocs[0];
      if (doc && doc.getScene()) doc.play(); else setTimeout(play, 50);
    })();
  });
  document.head.appendChild(style);
  document.body.appendChild(button);
  button.focus();
});
})();)";
    return script;
}

std::string center_text(const json::Value& document) {
    const json::Value* align = document.find("align");
    if (align == nullptr || !align->as_integer())
        return "horizontal";
    switch (*align->as_integer()) {
    case 132:
        return "both";
    case 128:
        return "vertical";
    case 4:
        return "horizontal";
    default:
        return "none";
    }
}

bool is_true_at(const json::Value& object, std::string_view key) {
    const json::Value* value = object.find(key);
    return value != nullptr && value->is_true();
}

std::string string_or_empty(const json::Value& object, std::string_view key) {
    const json::Value* value = object.find(key);
    return value != nullptr && value->is_string() ? value->as_string() : std::string();
}

// The document's title, or the project's name where it has none: a page's
// title must hold more than white space.
std::string page_title(const json::Value& document, std::string_view project_name) {
    std::string title = string_or_empty(document, "title");
    if (title.find_first_not_of(" \t\n\f\r") == std::string::npos)
        return std::string(project_name);
    return title;
}

std::string viewport_part(const json::Value& document, std::string_view key,
                          std::string_view name) {
    const std::optional<std::int64_t> value = json::integer_at(document, key);
    if (!value || *value == -3)
        return {};
    std::string text = *value == -2   ? "device-width"
                       : *value == -1 ? "device-height"
                                      : std::to_string(*value);
    return std::string(name) + "=" + text + ", ";
}

const json::Array* resources_of(const json::Value& document, Result<void>& failed) {
    const json::Value* resources = document.find("resources");
    if (resources == nullptr || resources->is_null())
        return nullptr;
    if (!resources->is_array())
        failed = fail(export_error("Expected an array"));
    return resources->is_array() ? &resources->as_array() : nullptr;
}

Result<std::string> web_font_link(const json::Value& document) {
    Result<void> failed;
    const json::Array* resources = resources_of(document, failed);
    KESMO_TRY(std::move(failed));
    if (resources == nullptr)
        return std::string();
    project::FontUses uses;
    project::collect_text_fonts(document, uses);
    std::vector<std::string> families;
    for (const json::Value& entry : *resources) {
        if (json::integer_at(entry, "type") != 4 || is_true_at(entry, "deleted"))
            continue;
        const json::Value* font = entry.find("googlefont");
        const json::Value* family = json::member_at(font, "family");
        if (family == nullptr || !family->is_string())
            continue;
        bool used = false, bold = false, italic = false;
        for (const project::FontUse& use : uses) {
            if (use.family != family->as_string())
                continue;
            used = true;
            bold = bold || use.bold;
            italic = italic || use.italic;
        }
        if (!used)
            continue;
        std::vector<std::string> kept;
        if (const json::Value* variants = json::member_at(font, "variants"); variants != nullptr) {
            if (!variants->is_array())
                return fail(export_error("Expected an array"));
            for (const json::Value& variant : variants->as_array())
                if (auto token = page_font_variant(bold, italic, variant))
                    kept.push_back(std::move(*token));
        }
        std::string text = family->as_string();
        for (char& c : text)
            if (c == ' ')
                c = '+';
        if (!kept.empty() && !(kept.size() == 1 && kept.front() == "400")) {
            text += ':';
            for (std::size_t i = 0; i < kept.size(); ++i)
                text += (i > 0 ? "," : "") + kept[i];
        }
        families.push_back(std::move(text));
    }
    if (families.empty())
        return std::string();
    std::string joined;
    for (std::size_t i = 0; i < families.size(); ++i)
        joined += (i > 0 ? "|" : "") + families[i];
    return "<link href=\"" + std::string(web_font_stylesheet) + "?family=" + html_escape(joined) +
           "\" rel=\"stylesheet\">";
}

struct HeaderLists {
    std::string scripts;
    std::string stylesheets;
};

Result<HeaderLists> header_lists(const json::Value& document, bool render) {
    Result<void> failed;
    const json::Array* resources = resources_of(document, failed);
    KESMO_TRY(std::move(failed));
    HeaderLists lists;
    const json::Value* folder_value = document.find("resFolderHtml5Output");
    const std::string folder = folder_value != nullptr && folder_value->is_string()
                                   ? folder_value->as_string()
                                   : std::string("resources");
    for (const json::Value& entry : resources != nullptr ? *resources : json::Array{}) {
        if (is_true_at(entry, "deleted") || !is_true_at(entry, "includeHeader"))
            continue;
        const std::int64_t type = KESMO_TRY(require_integer(entry, "type"));
        if (type != 5 && type != 6)
            continue;
        const json::Value* file_name = entry.find("fileName");
        if (file_name == nullptr || !file_name->is_string())
            return fail(export_error("Missing script or stylesheet URL"));
        const std::optional<std::int64_t> kind = json::integer_at(entry, "resourceType");
        const std::string address = kind == 1 || kind == 3
                                        ? file_name->as_string()
                                        : resource_url(folder, file_name->as_string());
        if (type == 5)
            lists.scripts += "<script src=\"" + html_escape(address) + "\"></script>\n";
        else
            lists.stylesheets +=
                "<link rel=\"stylesheet\" href=\"" + html_escape(address) + "\">\n";
    }
    if (render)
        lists.scripts += "<script src=\"ksexportvideo.js\"></script>";
    return lists;
}

std::string load_script(const json::Value& document, const PageRequest& request,
                        const std::string& container_id) {
    json::Object options;
    options.set("autofit", request.render || is_true_at(document, "autofit"));
    options.set("center", center_text(document));
    if (request.click_through)
        options.set("clickThrough", true);
    const bool paused = !request.render && !is_true_at(document, "autoplay");
    options.set("paused", paused);
    if (std::holds_alternative<std::monostate>(request.preloader)) {
        const json::Value* props = document.find("defaultLoadingIndicatorProps");
        options.set(
            "preloaderOptions",
            loading_indicator_options(props != nullptr && props->is_object() ? props : nullptr));
    }
    const bool held = request.sound_start_label.has_value() && !paused;

    std::string script =
        "(function(Kesmo) {\nvar options = " + json::write_compact(options) + ";\n";
    if (held)
        script += "options.paused = held;";
    // In a function of its own, so that a preloader function named like a
    // variable of this script (options, held) does not replace it.
    if (const auto* inline_data = std::get_if<InlinePreloader>(&request.preloader))
        script += "(function() {\n" + inline_data->script + "})();\n";
    if (!std::holds_alternative<std::monostate>(request.preloader))
        script += "options.preloaderDoc = window.preloaderDocData;\n";
    script += "Kesmo.openDoc(" +
              json::quote(percent_encode(std::string(request.base_name) + ".js")) + ", " +
              script_safe_quote(container_id) + ", options);\n})(BrenxKesmo);";
    if (const auto* file = std::get_if<PreloaderFile>(&request.preloader))
        script = "(function() { var script = document.createElement('script'); script.src = " +
                 json::quote(percent_encode(file->file_name)) + "; script.onload = function() { " +
                 script + " }; document.head.appendChild(script); })();";
    if (held)
        script = sound_start_script(script, *request.sound_start_label);
    if (request.preview)
        script += preview_key_script;
    return script;
}

bool plays_media(const json::Value& record, const json::Array* resources,
                 std::set<std::int64_t>& searched, int depth);

bool elements_play_media(const json::Value* elements, const json::Array* resources,
                         std::set<std::int64_t>& searched, int depth) {
    if (elements == nullptr || !elements->is_array() || depth > 200)
        return false;
    for (const json::Value& element : elements->as_array()) {
        const std::optional<std::int64_t> code = json::integer_at(element, "k");
        const auto kind = code ? project::element_type_of_code(*code) : std::nullopt;
        if (project::is_audio_or_video(kind))
            return true;
        if (kind == project::ElementType::Symbol && resources != nullptr) {
            const std::optional<std::int64_t> index = json::integer_at(element, "rs");
            if (index && searched.insert(*index).second)
                for (const json::Value& entry : *resources) {
                    if (!entry.is_array() || entry.as_array().size() < 4)
                        continue;
                    const json::Array& fields = entry.as_array();
                    if (fields[0].as_integer() == index && fields[1].as_integer() == 3 &&
                        plays_media(fields[3], resources, searched, depth + 1))
                        return true;
                }
        }
        if (elements_play_media(element.find("elems"), resources, searched, depth + 1))
            return true;
    }
    return false;
}

bool plays_media(const json::Value& record, const json::Array* resources,
                 std::set<std::int64_t>& searched, int depth) {
    if (const json::Array* scenes = json::array_at(&record, "scenes"))
        for (const json::Value& scene : *scenes)
            if (elements_play_media(scene.find("elems"), resources, searched, depth))
                return true;
    const json::Value* across = record.find("ascene");
    return across != nullptr &&
           elements_play_media(across->find("elems"), resources, searched, depth);
}

} // namespace

std::string_view default_html() {
    return project::default_page_html();
}

std::string html_escape(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&#39;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

std::string script_safe_quote(std::string_view text) {
    const std::string quoted = json::quote(text);
    std::string safe;
    safe.reserve(quoted.size());
    for (const char c : quoted) {
        if (c == '<')
            safe += "\\u003c";
        else
            safe += c;
    }
    return safe;
}

Result<std::uint32_t> read_output_dimension(const json::Value& player_document,
                                            std::string_view key) {
    const std::int64_t value = KESMO_TRY(require_integer(player_document, key));
    if (value < 0 || value > 4294967295)
        return fail(export_error("Invalid output dimensions or duration"));
    return static_cast<std::uint32_t>(value);
}

std::optional<std::string> sound_start_label(const std::optional<std::string>& label, bool preview,
                                             const json::Value& player_document) {
    if (!label || !preview)
        return std::nullopt;
    std::set<std::int64_t> searched;
    if (!plays_media(player_document, json::array_at(&player_document, "resources"), searched, 0))
        return std::nullopt;
    return label;
}

Result<std::string> write_export_page(const json::Value& document, const PageRequest& request) {
    const json::Value* container = document.find("containerID");
    if (container == nullptr || !container->is_string())
        return fail(export_error("Missing player container ID"));
    const std::string fonts = KESMO_TRY(web_font_link(document));
    const std::string script = load_script(document, request, container->as_string());
    const HeaderLists lists = KESMO_TRY(header_lists(document, request.render));

    const json::Value* custom = document.find("htmlOutput");
    const std::string_view source =
        custom != nullptr && custom->is_string() && !custom->as_string().empty()
            ? std::string_view(custom->as_string())
            : project::default_page_html();
    const std::array<std::pair<std::string_view, std::string>, 12> placeholders{{
        {"{$title}", html_escape(page_title(document, request.project_name))},
        {"{$author}", html_escape(string_or_empty(document, "author"))},
        {"{$description}", html_escape(string_or_empty(document, "description"))},
        {"{$keywords}", html_escape(string_or_empty(document, "keywords"))},
        {"{$containerID}", html_escape(container->as_string())},
        {"{$playerURL}", "ksplayer.js"},
        {"{$viewportWidth}", viewport_part(document, "viewportWMeta", "width")},
        {"{$viewportHeight}", viewport_part(document, "viewportHMeta", "height")},
        {"{$cssFiles}", lists.stylesheets},
        {"{$jsFiles}", lists.scripts},
        {"{$googleFonts}", fonts},
        {"{$loadDocumentScript}", script},
    }};
    std::string page;
    page.reserve(source.size() + script.size() + 256);
    std::size_t at = 0;
    while (at < source.size()) {
        const std::size_t open = source.find("{$", at);
        if (open == std::string_view::npos) {
            page += source.substr(at);
            break;
        }
        page += source.substr(at, open - at);
        const std::string_view rest = source.substr(open);
        const auto match =
            std::find_if(placeholders.begin(), placeholders.end(),
                         [&](const auto& entry) { return rest.starts_with(entry.first); });
        if (match == placeholders.end()) {
            page += "{$";
            at = open + 2;
        } else {
            page += match->second;
            at = open + match->first.size();
        }
    }
    return page;
}

} // namespace kesmo::html_export
