#include <kesmo/app/pages/preferences_commands.hpp>
#include <kesmo/app/state/preferences.hpp>
#include <kesmo/app/state/preferences_store.hpp>
#include <kesmo/app/state/states.hpp>

namespace kesmo::app {

namespace {

constexpr std::string_view preferences_window = "backup-preferences";

} // namespace

Result<json::Value> backup_preferences_body(CommandCall& call) {
    return settings::preferences_json(*lock_shared(call.app.states.get<Requests>().preferences));
}

Result<json::Value> set_backup_preferences_body(CommandCall& call) {
    App& app = call.app;
    if (call.label != preferences_window)
        return fail("Invalid preferences window");
    if (const auto sent = call.get<json::Value>("settings")) {
        const settings::Preferences chosen =
            KESMO_TRY(settings::read_preferences(json::write_compact(*sent)));
        KESMO_TRY(store_preferences(app, [&](settings::Preferences& p) { p = chosen; }));
        if (call.get<bool>("applyOnly").value_or(false))
            return json::Value(nullptr);
    }
    (void)app.platform.destroy(call.label);
    return json::Value(nullptr);
}

} // namespace kesmo::app
