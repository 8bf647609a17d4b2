#pragma once

// The pages' speech commands built so far: `voice_preference` (the Voices
// page of the preferences: list, test, save, save a region, remove),
// `speech_accounts` and `speech_voices` (the editor's speech dialog), and
// `show_backup_preferences`, which opens the preferences window and, for
// its Voices page, tells the asking page when that window is gone.

namespace kesmo::app {

class App;

namespace speech {

void register_speech_commands(App& app);

} // namespace speech
} // namespace kesmo::app
