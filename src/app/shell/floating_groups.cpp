#include <algorithm>

#include <kesmo/app/shell/floating_groups.hpp>
#include <kesmo/app/state/window_labels.hpp>

namespace kesmo::app {

namespace {

Result<std::string> pane_text(const json::Value& value, std::string_view what) {
    if (!value.is_string())
        return fail("Expected a text for " + std::string(what));
    return value.as_string();
}

Result<std::vector<std::string>> member_list(const json::Value* value) {
    if (value == nullptr)
        return fail("Missing floating group members");
    if (!value->is_array())
        return fail("Expected a list for members");
    std::vector<std::string> members;
    for (const json::Value& member : value->as_array())
        members.push_back(KESMO_TRY(pane_text(member, "a member")));
    return members;
}

Result<FloatingGroup> read_group(const json::Value& group) {
    if (group.is_array()) {
        if (group.as_array().size() != 2)
            return fail("Expected members and the active pane");
        return FloatingGroup{KESMO_TRY(member_list(&group.as_array()[0])),
                             KESMO_TRY(pane_text(group.as_array()[1], "active"))};
    }
    if (!group.is_object())
        return fail("Expected a floating group");
    const json::Value* active = group.find("active");
    if (active == nullptr)
        return fail("Missing floating group active pane");
    return FloatingGroup{KESMO_TRY(member_list(group.find("members"))),
                         KESMO_TRY(pane_text(*active, "active"))};
}

} // namespace

Result<FloatingGroup> parse_floating_group(std::string_view host, const json::Value& data) {
    const json::Value* group = data.is_object() ? data.find("group") : nullptr;
    if (group == nullptr || group->is_null())
        return FloatingGroup{{std::string(host)}, std::string(host)};
    FloatingGroup read = KESMO_TRY(read_group(*group));
    bool valid = group_contains(read, host) && group_contains(read, read.active);
    for (std::size_t i = 0; i < read.members.size() && valid; ++i)
        valid = is_pane_name(read.members[i]) &&
                std::find(read.members.begin() + i + 1, read.members.end(), read.members[i]) ==
                    read.members.end();
    if (!valid)
        return fail("Invalid floating pane group");
    return read;
}

bool group_contains(const FloatingGroup& group, std::string_view name) {
    return std::find(group.members.begin(), group.members.end(), name) != group.members.end();
}

json::Value floating_group_json(const FloatingGroup& group) {
    json::Array members;
    for (const std::string& member : group.members)
        members.emplace_back(member);
    return json::Object{{"active", group.active}, {"members", std::move(members)}};
}

Result<void> check_group_members(const Session& session, std::string_view host,
                                 const FloatingGroup& group) {
    for (const auto& [other, record] : session.floating_groups) {
        if (other == host)
            continue;
        for (const std::string& member : group.members)
            if (group_contains(record.group, member))
                return fail("A pane already belongs to another floating window");
    }
    return {};
}

std::string floating_host_of(const Session& session, std::string_view name) {
    for (const auto& [host, record] : session.floating_groups)
        if (group_contains(record.group, name))
            return host;
    return std::string(name);
}

} // namespace kesmo::app
