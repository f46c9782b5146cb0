// The key table is the whole of what the game keeps: every key the shipped scenes and
// panels write is in it, under the type the table gives.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "core/wallet/BrawnManager.h"
#include "core/wallet/keys.h"
#include "frontend/UIManager1.h"
#include "shell/console/console.h"
#include "tests/e2e/purchase_table.h"
#include "tests/test_content.h"

namespace {

using game::keys::Type;

eng::PrefType storedAs(Type t) {
    switch (t) {
        case Type::Int:
            return eng::PrefType::Int;
        case Type::Float:
            return eng::PrefType::Float;
        case Type::String:
            return eng::PrefType::String;
    }
    return eng::PrefType::Absent;
}

std::vector<std::string> shippedScenes() {
    std::ifstream in(eng::World::defaultContentDir().string() + "/scenes/build.json");
    nlohmann::json j = nlohmann::json::parse(in, nullptr, true, /*ignore_comments=*/true);
    return j["scenes"].get<std::vector<std::string>>();
}

TEST(SavedKeys, TheTableNamesEachKeyOnceAndNoFamilyHidesAnother) {
    std::set<std::string_view> names;
    for (const game::keys::Key* k : game::keys::all()) {
        EXPECT_TRUE(names.insert(k->name).second) << k->name;
        EXPECT_FALSE(k->owner.empty()) << k->name;
        EXPECT_FALSE(k->absent.empty()) << k->name;
        // A whole key must be found as itself, not as a member of a family.
        if (!k->family) {
            EXPECT_EQ(game::keys::find(k->name), k) << k->name;
        } else {
            EXPECT_EQ(game::keys::find(k->at(3)), k) << k->name;
            EXPECT_EQ(game::keys::find(k->name), nullptr) << "a bare prefix is no key: " << k->name;
        }
    }
    EXPECT_EQ(game::keys::find("RealCash"), nullptr);
}

TEST(SavedKeys, EveryKeyTheShippedScenesAndPanelsWriteIsInTheTableWithItsType) {
    auto world = std::make_unique<eng::World>(test::testContent());
    BrawnManager& wallet = BrawnManager::Instance();
    wallet.brawns = -1;
    wallet.getBrawnsTime.clear();
    wallet.levels = 1;
    shell::Console console(*world);
    for (const std::string& scene : shippedScenes()) {
        // The entry and the title card move on by themselves.
        EXPECT_EQ(console.handle("scene " + scene).rfind("ok", 0), 0u) << scene;
        console.handle("frames 120");
    }
    console.handle("scene MainMenu");
    for (const auto& entry :
         std::filesystem::directory_iterator(eng::World::defaultContentDir().string() + "/UI")) {
        if (entry.path().extension() != ".json") continue;
        const std::string panel = entry.path().stem().string();
        if (!world->service<UIManager1>().ShowPanel(panel)) continue;  // a canvas, not a panel
        console.handle("frames 40");
    }
    // Every purchase and reward, one after another in the one store.
    for (const test::PurchaseRow& row : test::purchaseTable())
        for (const auto* lines : {&row.setup, &row.act, &row.settle})
            for (const std::string& line : *lines)
                console.handle(line[0] == '?' ? line.substr(1) : line);
    console.handle("pref flush");

    const std::vector<std::string> stored = world->prefs().keys();
    EXPECT_GT(stored.size(), 30u) << "the run reached too little to say much";
    for (const std::string& key : stored) {
        const game::keys::Key* k = game::keys::find(key);
        if (!k) {
            ADD_FAILURE() << "\"" << key << "\" is written but not in the key table";
            continue;
        }
        EXPECT_EQ(world->prefs().get(key).type, storedAs(k->type)) << key;
    }
}

}  // namespace
