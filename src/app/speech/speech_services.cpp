/*
 * Connects the speech code to the application's shared state. register_speech_services puts a
 * SpeechServices into the app's states, and the other functions fetch it from there, so
 * registration has to come first. connect_provider runs the whole path from stored credentials to
 * an open client.
 */
#include <kesmo/app/speech/speech_services.hpp>
#include <kesmo/app/state/app.hpp>
#include <kesmo/app/state/document_relations.hpp>
#include <kesmo/app/state/page_routes.hpp>
#include <kesmo/app/state/session.hpp>
#include <kesmo/app/state/session_lookups.hpp>
#include <kesmo/app/state/settings_store.hpp>
#include <kesmo/app/state/states.hpp>
#include <kesmo/app/state/window_labels.hpp>

namespace kesmo::app::speech {

void register_speech_services(App& app) {
    SpeechServices& services = app.states.add<SpeechServices>("SpeechServices");
    {
        std::lock_guard lock(services.mutex);
        // A location that is already set is kept; the default only fills the gap.
        if (!services.settings_location)
            services.settings_location = [] { return settings::settings_ini_path(); };
    }
}

SpeechServices& speech_services(App& app) {
    return app.states.get<SpeechServices>();
}

CredentialContext credential_context(App& app) {
    SpeechServices& services = speech_services(app);
    std::lock_guard lock(services.mutex);
    // The secret store is created on first use and then shared. The mutex keeps two callers from
    // both creating one, and settings_location is called while it is still held.
    if (!services.secrets)
        services.secrets = system_secret_store();
    return CredentialContext{
        services.secrets, services.settings_location ? services.settings_location() : std::nullopt,
        &app.clock()};
}

Result<void> check_editable_session(App& app, std::string_view label, std::string_view document,
                                    std::string_view page) {
    // Held until the function returns, since session refers into this map. The answer describes
    // the moment of the check; the session may change once the lock is gone.
    auto sessions = lock_shared(app.states.get<SessionMap>().shared);
    Session& session = *KESMO_TRY(require_session(*sessions, session_label(label)));
    KESMO_TRY(check_page_route(session, label, document, page));
    if (!session.editable())
        return fail("Project cannot be edited");
    return {};
}

Result<Credentials> load_provider_credentials(App& app, Provider provider) {
    auto stored = KESMO_TRY(read_voice_credentials(credential_context(app), provider));
    // Nothing stored is reported with the class "credentials", apart from an error while reading,
    // which is passed on as it is.
    if (!stored)
        return fail(speech_error(provider, "credentials"));
    return std::move(*stored);
}

Result<ProviderClient> connect_provider(App& app, Provider provider) {
    const Credentials credentials = KESMO_TRY(load_provider_credentials(app, provider));
    return open_provider(provider, credentials, speech_services(app).provider_settings);
}

std::string root_document_label(App& app, const std::string& label) {
    std::string current = label;
    // A document that is its own owner is the root. The limit of 64 steps ends the walk if owners
    // form a circle; the label reached by then is returned.
    for (int step = 0; step < 64; ++step) {
        std::string owner = owner_document_label(app, current);
        if (owner == current)
            break;
        current = std::move(owner);
    }
    return current;
}

} // namespace kesmo::app::speech
