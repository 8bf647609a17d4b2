#pragma once

// The desktop's store of secrets: items addressed by service and account,
// each holding one text. A missing item is an answer, not a failure; a
// store that cannot be reached is told apart from a call that failed.
//
// On Linux it is the Secret Service (libsecret, the default collection);
// where no secret service runs at all (no session bus, or nobody owns
// org.freedesktop.secrets and it cannot be started) it is a file of the
// user's own. A service that runs but refuses (a locked keyring, a failed
// call) is never replaced by the file.

#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kesmo::app {

class SecretStore {
public:
    struct Fault {
        enum class Kind { unreachable, failed };
        Kind kind = Kind::failed;
        std::string detail; // the store's own words, for diagnostics only
    };
    template <class T>
    using Outcome = std::expected<T, Fault>;

    virtual ~SecretStore() = default;
    // Whether the store can be reached at all.
    [[nodiscard]] virtual Outcome<void> reach() = 0;
    // The item's text, or nothing when there is no such item.
    [[nodiscard]] virtual Outcome<std::optional<std::string>> lookup(std::string_view service,
                                                                     std::string_view account) = 0;
    // Adds the item or replaces its text.
    [[nodiscard]] virtual Outcome<void> store(std::string_view service, std::string_view account,
                                              std::string_view label, std::string_view secret) = 0;
    // False when there was no such item.
    [[nodiscard]] virtual Outcome<bool> clear(std::string_view service,
                                              std::string_view account) = 0;
};

// The store of this session: the Secret Service, or the file
// "speech-credentials.json" in the application's data folder when no
// secret service runs (said once on standard error). Chosen once per process.
[[nodiscard]] std::shared_ptr<SecretStore> system_secret_store();

// Items in one JSON file, 0600 in a 0700 folder, replaced whole.
[[nodiscard]] std::shared_ptr<SecretStore>
file_secret_store(std::optional<std::filesystem::path> path);

// Items in memory, for tests; each operation can be made to fail.
class MemorySecretStore final : public SecretStore {
public:
    enum class Operation { reach, lookup, store, clear };

    [[nodiscard]] Outcome<void> reach() override;
    [[nodiscard]] Outcome<std::optional<std::string>> lookup(std::string_view service,
                                                             std::string_view account) override;
    [[nodiscard]] Outcome<void> store(std::string_view service, std::string_view account,
                                      std::string_view label, std::string_view secret) override;
    [[nodiscard]] Outcome<bool> clear(std::string_view service, std::string_view account) override;

    // Every later call of the operation fails so, until `heal`.
    void fail(Operation operation, Fault::Kind kind);
    void heal();
    [[nodiscard]] std::map<std::pair<std::string, std::string>, std::string> items() const;
    [[nodiscard]] std::size_t calls() const;

private:
    [[nodiscard]] std::optional<Fault> failure(Operation operation);

    mutable std::mutex m_mutex;
    std::map<std::pair<std::string, std::string>, std::string> m_items;
    std::map<Operation, Fault::Kind> m_failing;
    std::size_t m_calls = 0;
};

} // namespace kesmo::app
