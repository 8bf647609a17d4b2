#pragma once

// The fixture family (a project with three nested symbols and a custom
// preloader owning a symbol of its own) and the steps its tests take as
// the editor pages would: opening related documents and editing them.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include <kesmo/app/state/states.hpp>

#include "documents_app.hpp"

namespace kesmo::app::testing {

inline const std::filesystem::path family_fixture =
    std::filesystem::path(KESMO_FIXTURES) / "app" / "documents" / "Family";

constexpr std::int64_t outer_id = 5, inner_id = 6, leaf_id = 7, spinner_id = 2;

inline Reply open_related(DocumentsApp& docs, const std::string& from,
                          std::optional<std::int64_t> id) {
    Reply reply =
        docs.call(from, "open_related_document",
                  docs.route(from, R"(,"id":)" + (id ? std::to_string(*id) : std::string("null"))));
    docs.settle();
    return reply;
}

inline RelationMap relations_of(DocumentsApp& docs) {
    return *lock_shared(docs.app.states.get<Relations>().shared);
}

// The related document `owner` owns with that kind and id.
inline std::string related_label(DocumentsApp& docs, const std::string& owner, std::uint32_t kind,
                                 std::uint64_t id) {
    for (const auto& [label, entry] : relations_of(docs))
        if (entry.owner == owner && entry.kind == kind && entry.value == id)
            return label;
    return {};
}

// A symbol opened from a symbol's window belongs to that level's owner.
inline std::string open_symbol(DocumentsApp& docs, const std::string& from, std::int64_t id) {
    const Reply reply = open_related(docs, from, id);
    EXPECT_TRUE(reply.resolved) << json::write_compact(reply.value);
    EXPECT_TRUE(reply.value.is_null());
    const RelationMap relations = relations_of(docs);
    const auto level = relations.find(from);
    const bool symbol = level != relations.end() && level->second.kind == 1;
    return related_label(docs, symbol ? level->second.owner : from, 1,
                         static_cast<std::uint64_t>(id));
}

// The project's custom preloader, opened in its window.
inline std::string open_preloader(DocumentsApp& docs, const std::string& project) {
    const Reply reply = open_related(docs, project, std::nullopt);
    EXPECT_TRUE(reply.resolved) << json::write_compact(reply.value);
    return related_label(docs, project, 2, 0);
}

inline void rename_first_scene(DocumentsApp& docs, const std::string& label,
                               const std::string& name) {
    const Reply renamed = docs.call(
        label, "edit", docs.route(label, R"(,"action":"rename","scene":1,"name":")" + name + "\""));
    ASSERT_TRUE(renamed.resolved) << json::write_compact(renamed.value);
}

} // namespace kesmo::app::testing
