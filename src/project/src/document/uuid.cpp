/*
 * Generates random UUIDs through libuuid and formats them as lower-case text, with or without
 * braces, or as text without hyphens.
 */
#include <uuid/uuid.h>

#include <kesmo/project/document/uuid.hpp>

namespace kesmo::project {

Uuid random_uuid() {
    uuid_t raw;
    uuid_generate_random(raw);
    Uuid uuid;
    for (std::size_t i = 0; i < uuid.size(); ++i)
        uuid[i] = raw[i];
    return uuid;
}

std::string uuid_text(const Uuid& uuid, UuidForm form) {
    uuid_t raw;
    for (std::size_t i = 0; i < uuid.size(); ++i)
        raw[i] = uuid[i];
    // Room for 36 characters and the terminating null that uuid_unparse_lower writes.
    char text[37];
    uuid_unparse_lower(raw, text);
    if (form == UuidForm::Plain)
        return std::string(text, 36);
    std::string braced;
    braced.reserve(38);
    braced.push_back('{');
    braced.append(text, 36);
    braced.push_back('}');
    return braced;
}

std::string new_uuid_text(UuidForm form) {
    return uuid_text(random_uuid(), form);
}

std::string new_uuid_hex() {
    std::string hex = new_uuid_text();
    // Only hyphens are removed, so this relies on a default form without braces.
    std::erase(hex, '-');
    return hex;
}

} // namespace kesmo::project
