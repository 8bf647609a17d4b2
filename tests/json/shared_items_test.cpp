/*
 * Checks that copies of a JSON tree share their items until one of them is changed, and that no
 * change is ever seen through another copy. Trees come from one fixed text, are copied, changed
 * through the mutable interface, and then compared with a fresh reading of that text.
 * shares_items_with shows which parts still use common storage. Further tests cover references
 * that outlive a copy, arrays that grow from their own items, and threads that copy one tree.
 */
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/json/json.hpp>

#include "read_value.hpp"

namespace kesmo::json {
namespace {

using testing::read;

// Holds an array, a nested branch and a plain string side by side, so a test can change one branch
// and see whether the others stay shared.
constexpr std::string_view tree_text =
    R"({"a":[1,2,3],"b":{"c":"x","d":[{"e":1},{"e":2}]},"f":"y"})";

// Every way of changing a tree, each on a copy: the copy shows the change and
// the tree it was copied from does not.
TEST(SharedItems, ACopyChangedAnyWayLeavesTheOriginalAsItWas) {
    // A named change to a tree. Each one runs a second time on a tree it has already changed, so
    // it must still be valid then: the pop, for example, takes the array from three items to two
    // and then to one.
    struct Case {
        const char* name;
        std::function<void(Value&)> change;
    };
    const Case cases[] = {
        {"member set", [](Value& v) { v.as_object().set("f", "z"); }},
        {"member added", [](Value& v) { v.as_object()["g"] = Value::integer(1); }},
        {"member erased", [](Value& v) { v.as_object().erase("a"); }},
        {"deep value through find",
         [](Value& v) { v.find("b")->find("d")->as_array()[1].as_object().set("e", nullptr); }},
        {"deep value through a pointer",
         [](Value& v) { *v.at_pointer("/b/d/0/e") = Value::integer(9); }},
        {"pushed", [](Value& v) { v.find("a")->as_array().push_back(Value::integer(4)); }},
        {"inserted",
         [](Value& v) {
             Array& a = v.find("a")->as_array();
             a.insert(a.begin() + 1, "in");
         }},
        {"erased by a const iterator",
         [](Value& v) {
             Array& a = v.find("a")->as_array();
             // The position comes from the const view of the array while the erase goes through
             // the mutable one, so the copy must stay separate even though no mutable iterator was
             // asked for.
             a.erase(std::as_const(a).begin());
         }},
        {"popped", [](Value& v) { v.find("a")->as_array().pop_back(); }},
        {"cleared", [](Value& v) { v.find("a")->as_array().clear(); }},
        {"resized", [](Value& v) { v.find("a")->as_array().resize(1); }},
        {"written through an iterator",
         [](Value& v) {
             for (Value& item : v.find("a")->as_array())
                 item = Value::integer(0);
         }},
        {"written through members",
         [](Value& v) {
             for (auto& [name, member] : v.as_object())
                 member = Value(name);
         }},
        {"front and back",
         [](Value& v) {
             v.find("a")->as_array().front() = nullptr;
             v.find("a")->as_array().back() = nullptr;
         }},
        {"string in place", [](Value& v) { v.find("f")->as_string() += "!"; }},
    };
    const Value original = read(tree_text);
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Value copy = original;
        row.change(copy);
        EXPECT_NE(copy, original);
        // The comparison is with a newly read tree, because another copy could share the damage
        // and still look equal.
        EXPECT_EQ(original, read(tree_text));
        // A copy of the changed copy (whose path it made its own) is
        // independent too.
        const std::string changed = write_compact(copy);
        Value second = copy;
        row.change(second);
        EXPECT_EQ(write_compact(copy), changed);
    }
}

// A reference taken before the copy must not reach into the copy.
TEST(SharedItems, AReferenceTakenBeforeACopyChangesOnlyItsOwnTree) {
    Value tree = read(tree_text);
    // Both the reference and the iterator below must be taken before the copy, and the writes must
    // come after it; any other order would not test references that are already out.
    Value& e = *tree.at_pointer("/b/d/0/e");
    auto first = tree.find("a")->as_array().begin();
    const Value copy = tree;
    e = Value::integer(7);
    *first = Value::integer(8);
    EXPECT_EQ(copy, read(tree_text));
    // The writes must also arrive in the tree the references came from, so copying may not move
    // its items away from under them.
    EXPECT_EQ(tree.at_pointer("/b/d/0/e")->as_integer(), 7);
    EXPECT_EQ(tree.at_pointer("/a/0")->as_integer(), 8);
}

TEST(SharedItems, CopiesShareWhatNeitherChangedAndShareAgainWhenDeclaredFree) {
    Value tree = read(tree_text);
    Value copy = tree;
    EXPECT_TRUE(copy.shares_items_with(tree));
    // Only the containers on the way to the changed member become the copy's own: the root, b, d
    // and the second item of d. The first item of d stays shared even though the array around it
    // no longer is.
    copy.at_pointer("/b/d/1")->as_object().set("e", Value::integer(5));
    // The changed path is copy's own; the rest is still shared.
    EXPECT_FALSE(copy.shares_items_with(tree));
    EXPECT_FALSE(copy.find("b")->shares_items_with(*tree.find("b")));
    EXPECT_TRUE(copy.find("a")->shares_items_with(*tree.find("a")));
    EXPECT_TRUE(copy.at_pointer("/b/d/0")->shares_items_with(*tree.at_pointer("/b/d/0")));
    // While references may be alive, a copy of the changed path is its own...
    Value third = copy;
    EXPECT_FALSE(third.find("b")->shares_items_with(*copy.find("b")));
    EXPECT_TRUE(third.find("a")->shares_items_with(*copy.find("a")));
    // ...and once the owner says none are, copies share it again.
    copy.make_shareable();
    Value fourth = copy;
    // Checked before the at_pointer calls on the next line: a pointer that can be written through
    // needs a path of its own, so asking for one may end the sharing of the root.
    EXPECT_TRUE(fourth.shares_items_with(copy));
    EXPECT_TRUE(fourth.at_pointer("/b/d/1")->shares_items_with(*copy.at_pointer("/b/d/1")));
    EXPECT_EQ(fourth, copy);
}

TEST(SharedItems, GrowingFromOneOfItsOwnItemsKeepsThatItem) {
    Array grown{Value("first")};
    // One more than the capacity forces a new buffer while the fill value still refers to an item
    // in the old one. The item has to be copied before the old buffer is given up.
    grown.resize(grown.capacity() + 1, grown[0]);
    EXPECT_EQ(grown.back(), Value("first"));

    Array items{Value("first"), Value("second")};
    // Filling the array to its capacity makes certain that the next push has to grow it.
    while (items.size() < items.capacity())
        items.push_back(Value("more"));
    items.push_back(items[0]); // needs a larger buffer
    EXPECT_EQ(items.back(), Value("first"));
    Array copy = items;
    copy.push_back(copy[1]);
    EXPECT_EQ(copy.back(), Value("second"));
    EXPECT_EQ(items.size() + 1, copy.size());
}

// Copies made and changed in several threads at once from one shared tree.
TEST(SharedItems, ThreadsCopyAndChangeOneSharedTree) {
    const Value shared = read(tree_text);
    std::vector<std::thread> threads;
    // Ints rather than bools, because std::vector<bool> packs its elements into shared words and
    // threads writing neighbouring ones would race.
    std::vector<int> ok(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            bool fine = true;
            for (int round = 0; round < 2000; ++round) {
                Value copy = shared;
                copy.at_pointer("/b/d/0")->as_object().set("e", Value::integer(t));
                fine = fine && copy.at_pointer("/b/d/0/e")->as_integer() == t &&
                       std::as_const(copy).find("a")->shares_items_with(
                           *std::as_const(shared).find("a"));
            }
            ok[static_cast<std::size_t>(t)] = fine ? 1 : 0;
        });
    for (auto& thread : threads)
        thread.join();
    // Read only after the joins, when no thread writes the results any more.
    for (int fine : ok)
        EXPECT_EQ(fine, 1);
    EXPECT_EQ(shared, read(tree_text));
}

} // namespace
} // namespace kesmo::json
