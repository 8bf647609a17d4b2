#pragma once

// The groups of panes that share one floating pane window: reading one from
// a page's request, writing it back for a page, and the check that a pane
// floats in one window only.

#include <string>
#include <string_view>

#include <kesmo/app/state/session.hpp>
#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::app {

// `data.group` for the window of `host`: {"active", "members"} or the pair
// [members, active]; absent or null gives the group of `host` alone. The
// reader's message for a group of another shape; "Invalid floating pane
// group" unless the host and the active pane are members, every member is
// a pane name and none repeats.
[[nodiscard]] Result<FloatingGroup> parse_floating_group(std::string_view host,
                                                         const json::Value& data);
[[nodiscard]] bool group_contains(const FloatingGroup& group, std::string_view name);
[[nodiscard]] json::Value floating_group_json(const FloatingGroup& group);

// "A pane already belongs to another floating window" when a member of
// `group` is listed by the record of a host other than `host`.
[[nodiscard]] Result<void> check_group_members(const Session& session, std::string_view host,
                                               const FloatingGroup& group);

// The host of the first record (in host order) that lists `name`; `name`
// itself when none does.
[[nodiscard]] std::string floating_host_of(const Session& session, std::string_view name);

} // namespace kesmo::app
