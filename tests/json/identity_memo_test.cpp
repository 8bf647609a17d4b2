// What a pass keeps, finds and lets go.

#include <gtest/gtest.h>

#include <kesmo/json/identity_memo.hpp>

namespace kesmo::json {
namespace {

using Memo = IdentityMemo<int>;

const auto any = [](int) { return true; };

// Built trees start handed out for writing; parsed ones start shareable.
Value shareable(Value tree) {
    tree.make_shareable();
    return tree;
}

const int* found(Memo& memo, const Value& tree) {
    Memo::Pass pass(memo);
    auto* entry = pass.find(tree, any);
    return entry ? &entry->made : nullptr;
}

TEST(IdentityMemo, FindsWhatTheLastPassMetByTheTreesBuffer) {
    Memo memo;
    const Value tree = shareable(Object{{"a", true}, {"b", "text"}});
    const Value other = shareable(Object{{"a", true}, {"b", "text"}}); // equal, another buffer
    {
        Memo::Pass pass(memo);
        EXPECT_EQ(pass.find(tree, any), nullptr);
        ASSERT_NE(pass.keep(tree, 7), nullptr);
        ASSERT_NE(pass.keep(other, 8), nullptr);
    }
    const Value copy = tree;
    {
        Memo::Pass pass(memo);
        auto* entry = pass.find(copy, any);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->made, 7);
        // Not what it was made under: not found, and not kept either.
        EXPECT_EQ(pass.find(other, [](int made) { return made != 8; }), nullptr);
    }
    EXPECT_EQ(*found(memo, tree), 7);
    // The last pass met `tree` alone.
    EXPECT_EQ(found(memo, other), nullptr);
}

TEST(IdentityMemo, APassThatMetNothingLeavesTheEntries) {
    Memo memo;
    const Value tree = shareable(Array{Value("a"), Value("b")});
    {
        Memo::Pass pass(memo);
        pass.keep(tree, 1);
    }
    { Memo::Pass pass(memo); }
    ASSERT_NE(found(memo, tree), nullptr);
    EXPECT_EQ(*found(memo, tree), 1);
}

TEST(IdentityMemo, KeepsNoTreeWhoseBufferACopyWouldNotShare) {
    Memo memo;
    Value changed = shareable(Object{{"a", "b"}});
    changed.as_object().set("c", "d"); // handed out for writing again
    const Value scalar = "text";
    const Value empty = Object{};
    Memo::Pass pass(memo);
    EXPECT_EQ(pass.keep(changed, 1), nullptr);
    EXPECT_EQ(pass.keep(scalar, 2), nullptr);
    EXPECT_EQ(pass.keep(empty, 3), nullptr);
    changed.make_shareable();
    EXPECT_NE(pass.keep(changed, 4), nullptr);
}

} // namespace
} // namespace kesmo::json
