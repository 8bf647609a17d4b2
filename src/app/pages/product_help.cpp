#include <array>
#include <span>
#include <utility>

#include <kesmo/app/pages/dispatch.hpp>
#include <kesmo/app/pages/product_help.hpp>
#include <kesmo/app/state/window_labels.hpp>
#include <kesmo/app/updates/update_command.hpp>
#include <kesmo/json/embedded_json.hpp>

namespace kesmo::embedded {
[[nodiscard]] std::span<const unsigned char> credits_stream();
} // namespace kesmo::embedded

namespace kesmo::app {

namespace fs = std::filesystem;

namespace {

// The maker's pages are build settings (see the KESMO_*_URL cache entries).
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> web_topics = {{
    {"demos", KESMO_DEMOS_URL},
    {"tutorials", KESMO_TUTORIALS_URL},
    {"report", KESMO_REPORT_URL},
    {"suggestion", KESMO_SUGGESTION_URL},
    {"support", KESMO_SUPPORT_URL},
    {"homepage", KESMO_HOMEPAGE_URL},
}};

std::string_view web_address(std::string_view topic) {
    for (const auto& [name, address] : web_topics)
        if (name == topic)
            return address;
    return {};
}

bool regular_file(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// The help document of the language ("pt-BR" and "pt_BR" look for "pt"),
// else the English one.
fs::path help_document(const fs::path& folder, std::string_view language) {
    const std::string_view code = language.substr(0, language.find_first_of("-_"));
    const auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
    if (code.size() == 2 && lower(code[0]) && lower(code[1])) {
        fs::path own = folder / ("Kesmo_help_" + std::string(code) + ".pdf");
        if (regular_file(own))
            return own;
    }
    return folder / "Kesmo_help_en.pdf";
}

Result<json::Value> open_manual(App& app, const std::optional<std::string>& language) {
    const fs::path folder = KESMO_TRY(resource_folder(app)) / "resources" / "help";
    const fs::path document = help_document(folder, language.value_or("en"));
    if (!regular_file(document))
        return fail("Help document is missing.");
    if (!open_local_file(app, document))
        return fail("Could not open help file.");
    return json::Value(nullptr);
}

bool credits_hold(const json::Value& credits, std::string_view link) {
    if (!credits.is_array())
        return false;
    for (const json::Value& group : credits.as_array()) {
        const json::Value* items = group.is_object() ? group.find("items") : nullptr;
        if (items == nullptr || !items->is_array())
            continue;
        for (const json::Value& row : items->as_array()) {
            if (!row.is_array())
                continue;
            for (const json::Value& part : row.as_array()) {
                const json::Value* href = part.is_object() ? part.find("href") : nullptr;
                if (href != nullptr && href->is_string() && href->as_string() == link)
                    return true;
            }
        }
    }
    return false;
}

Result<json::Value> open_credit_link(App& app, const std::optional<std::string>& link) {
    if (!link)
        return fail("Missing credit link");
    if (!credits_hold(KESMO_TRY(credits_list()), *link))
        return fail("Unknown credit link");
    if (link->find(':') != std::string::npos) {
        KESMO_TRY(app.platform.open_in_browser(*link));
        return json::Value(nullptr);
    }
    fs::path path = KESMO_TRY(resource_folder(app));
    std::string_view rest = *link;
    for (;;) {
        const std::size_t slash = rest.find('/');
        path /= rest.substr(0, slash);
        if (slash == std::string_view::npos)
            break;
        rest.remove_prefix(slash + 1);
    }
    KESMO_TRY(open_local_file(app, path));
    return json::Value(nullptr);
}

json::Object about_record() {
    return json::Object{{"name", std::string(product_name)},
                        {"version", std::string(application_version)}};
}

} // namespace

Result<json::Value> credits_list() {
    return json::parse(json::read_embedded_json(embedded::credits_stream()));
}

Result<void> open_local_file(App& app, const fs::path& path) {
    std::error_code error;
    // Absolute, so that no path reaches the opener looking like an option.
    const fs::path full = fs::absolute(path, error);
    if (error || !regular_file(full))
        return fail("Could not open " + (error ? path : full).string() + ".");
    return app.platform.open_with_default_application(full.string());
}

Result<json::Value> product_help(App& app, std::string_view label, std::string_view topic,
                                 const std::optional<std::string>& language,
                                 const std::optional<std::string>& link) {
    KESMO_TRY(require_product_window(label));
    if (topic == "about") {
        json::Object about = about_record();
        about.set("hasReleaseNotes", false);
        return json::Value(std::move(about));
    }
    if (topic == "about-details") {
        json::Object details = about_record();
        details.set("releaseDate", std::string(release_date));
        details.set("homepage", std::string(web_address("homepage")));
        details.set("support", std::string(web_address("support")));
        details.set("credits", KESMO_TRY(credits_list()));
        return json::Value(std::move(details));
    }
    if (topic == "manual")
        return open_manual(app, language);
    if (topic == "credit-link")
        return open_credit_link(app, link);
    if (const std::string_view address = web_address(topic); !address.empty()) {
        KESMO_TRY(app.platform.open_in_browser(std::string(address)));
        return json::Value(nullptr);
    }
    return fail("Unknown help topic");
}

Result<json::Value> product_help_body(CommandCall& call) {
    return product_help(call.app, call.label, *call.get<std::string>("topic"),
                        call.get<std::string>("language"), call.get<std::string>("link"));
}

Result<json::Value> product_update_body(CommandCall& call) {
    return product_update(call.app, call.label, *call.get<std::string>("action"));
}

} // namespace kesmo::app
