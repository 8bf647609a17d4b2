#pragma once

// Speech as the application holds it: the secret store the accounts live
// in, where the settings file is, how providers are opened, the voice cache,
// and the steps every speech command shares. Registered once at start-up
// with the bodies of the speech commands.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <kesmo/app/platform/secret_store.hpp>
#include <kesmo/app/speech/credentials.hpp>
#include <kesmo/app/speech/provider.hpp>
#include <kesmo/app/speech/voices.hpp>
#include <kesmo/app/state/shared.hpp>
#include <kesmo/app/state/speech_requests.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::app {

class App;
class Session;

namespace speech {

// Speech an assistant was billed for and that is not in a document yet.
struct BilledSpeech {
    project::SpeechInfo info;
    SharedMp3 mp3;
    std::uint32_t duration_ms = 0;
};
inline constexpr std::size_t billed_speech_kept = 8;

// The assistant's last speech that was added, to answer its exact repeat.
struct LastSpeechCall {
    std::string session_key;
    std::string document; // the document load
    json::Value arguments;
    json::Value answer;
    std::int64_t scene_id = 0;
    std::int64_t element_id = 0;
};

struct SpeechServices {
    // The store of the accounts: the session's secret store unless a test
    // puts another here before the first use.
    std::shared_ptr<SecretStore> secrets;
    // The settings file; none makes the accounts use their fallback form.
    std::function<std::optional<std::filesystem::path>()> settings_location;
    // How providers are opened (the product's limits unless a test shrinks them).
    ProviderSettings provider_settings;
    VoiceCache voices;
    // The pages that opened the Voices page, told when the preferences
    // window is gone.
    Shared<std::vector<std::string>> preference_watchers;
    // In memory only; each locked for a lookup or an update, never with
    // the session map (but the repeat check, which holds the last call).
    Poisonable<std::vector<BilledSpeech>> billed; // oldest first
    Poisonable<std::optional<LastSpeechCall>> last_speech_call;
    std::mutex mutex;
};

void register_speech_services(App& app);
[[nodiscard]] SpeechServices& speech_services(App& app);
[[nodiscard]] CredentialContext credential_context(App& app);

// The calling window's document is open, on this route and editable:
// "Editor closed", the route check's text, or "Project cannot be edited".
[[nodiscard]] Result<void> check_editable_session(App& app, std::string_view label,
                                                  std::string_view document, std::string_view page);
// The provider's stored credentials; with nothing stored, the failure
// "credentials" of that provider.
[[nodiscard]] Result<Credentials> load_provider_credentials(App& app, Provider provider);
[[nodiscard]] Result<ProviderClient> connect_provider(App& app, Provider provider);
// The top document of the label's chain of related documents (at most 64
// steps up).
[[nodiscard]] std::string root_document_label(App& app, const std::string& label);

// The script the page that asked for the Voices page runs when the
// preferences window goes.
inline constexpr std::string_view preferences_closed_script =
    "window.kesmoSpeechPreferencesClosed?.()";

} // namespace speech
} // namespace kesmo::app
