/*
 * Tests the shared cache behind ResourceLoader<Item>. A loader's get looks the name up in
 * ResourceCache<Item>::registry and calls the overridden load only when no live object holds that
 * name. Each hand-out is counted twice: per loader in handedOut and across all loaders in
 * refCounts. Destroying a loader returns every hand-out it made, and an object whose count reaches
 * zero is deleted and its name dropped from the registry. Text thrown by load is wrapped with
 * "Failed to load <name>\n"; other exceptions pass through, and null results count nowhere.
 */
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>

#include "assets/ResourceLoader.h"

namespace {

// A resource kind of its own, so the shared maps hold nothing but what each test puts there.
struct Item {
    std::string name;
    // Counts constructions minus destructions; TearDown requires 0, so a leaked or twice-deleted
    // object fails the test.
    static inline int alive = 0;
    explicit Item(std::string n) : name(std::move(n)) { ++alive; }
    ~Item() { --alive; }
};

// Loads every name except "missing" (a text failure), "null" (no object) and "bad"
// (a failure that is not a text). Counts its loads per name.
class ItemLoader final : public ResourceLoader<Item> {
public:
    // Shows whether get reused a cached object (the count stays 1) or called load again.
    static inline std::map<std::string, int> loads;

protected:
    Item* load(std::string name) override {
        ++loads[name];
        if (name == "missing") throw std::string("file not found: missing");
        if (name == "null") return nullptr;
        if (name == "bad") throw std::runtime_error("not a text");
        return new Item(name);
    }
};

using Cache = ResourceCache<Item>;

class ResourceCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        // These maps are static and shared by every Item loader, so without clearing them one
        // test's entries would leak into the next.
        Cache::registry.clear();
        Cache::refCounts.clear();
        ItemLoader::loads.clear();
        Item::alive = 0;
    }
    void TearDown() override { EXPECT_EQ(Item::alive, 0) << "every object dies with its last loader"; }
};

TEST_F(ResourceCacheTest, OneLoadSharedByTwoLoadersDiesWithTheLast) {
    auto first = std::make_unique<ItemLoader>();
    auto second = std::make_unique<ItemLoader>();
    Item* a = first->get("a.png");
    Item* b = second->get("a.png");
    EXPECT_EQ(a, b);
    EXPECT_EQ(ItemLoader::loads["a.png"], 1);
    // One shared object, handed out once through each loader, so the cross-loader count is 2 while
    // each handedOut holds 1.
    EXPECT_EQ(Cache::refCounts[a], 2);
    EXPECT_EQ(first->handedOut[a], 1);
    EXPECT_EQ(second->handedOut[a], 1);

    first.reset();
    EXPECT_EQ(Item::alive, 1);
    EXPECT_EQ(Cache::refCounts[a], 1);
    EXPECT_EQ(second->get("a.png"), a) << "still alive through the second loader";
    second.reset();
    EXPECT_EQ(Item::alive, 0);
    EXPECT_EQ(Cache::registry.count("a.png"), 0u) << "a destroyed object's name is forgotten";
}

TEST_F(ResourceCacheTest, DestroyingALoaderReleasesEachHandOut) {
    ItemLoader keeper;
    {
        ItemLoader loader;
        for (int i = 0; i < 3; ++i) loader.get("x");
        keeper.get("x");
        // Three gets through loader plus one through keeper give 4 on the same object.
        EXPECT_EQ(Cache::refCounts[loader.handedOut.begin()->first], 4);
    }
    Item* x = keeper.handedOut.begin()->first;
    EXPECT_EQ(Cache::refCounts[x], 1) << "exactly three hand-outs were returned";
    EXPECT_EQ(Item::alive, 1);
}

TEST_F(ResourceCacheTest, ADeadObjectIsLoadedAnew) {
    {
        ItemLoader loader;
        loader.get("x");
    }
    ItemLoader other;
    Item* again = other.get("x");
    EXPECT_EQ(ItemLoader::loads["x"], 2);
    EXPECT_EQ(again->name, "x");
    EXPECT_EQ(Cache::refCounts[again], 1);
}

TEST_F(ResourceCacheTest, LetterCaseMakesTwoEntries) {
    ItemLoader loader;
    // Names are keys as given, so the two spellings load twice and give two objects.
    EXPECT_NE(loader.get("a.png"), loader.get("A.PNG"));
    EXPECT_EQ(ItemLoader::loads.size(), 2u);
}

TEST_F(ResourceCacheTest, FailuresAndNullsCountNothingAndAreRetried) {
    ItemLoader loader;
    for (int attempt = 1; attempt <= 2; ++attempt) {
        try {
            loader.get("missing");
            FAIL() << "a failed load throws";
        } catch (const std::string& e) {
            // The thrown text gains the "Failed to load missing" line. Neither the failure nor the
            // null leaves an entry, so the second attempt calls load again.
            EXPECT_EQ(e, "Failed to load missing\nfile not found: missing");
        }
        EXPECT_EQ(loader.get("null"), nullptr);
        EXPECT_EQ(ItemLoader::loads["missing"], attempt);
        EXPECT_EQ(ItemLoader::loads["null"], attempt);
    }
    EXPECT_TRUE(loader.handedOut.empty());
    EXPECT_TRUE(Cache::refCounts.empty());
}

TEST_F(ResourceCacheTest, OtherExceptionsPassThroughUnwrapped) {
    ItemLoader loader;
    // A failure that is not a std::string is not caught and wrapped.
    EXPECT_THROW(loader.get("bad"), std::runtime_error);
    EXPECT_TRUE(loader.handedOut.empty());
}

}  // namespace
