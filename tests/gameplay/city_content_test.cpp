// The shipped city: everything it names resolves, the names and tags the game
// code looks for are there, and what the player walks on and into is where it is drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "core/language/language.h"
#include "gameplay/mission/PickNDrop.h"
#include "platform/animation/animation.h"
#include "platform/animation/model_renderer.h"
#include "platform/device/device.h"
#include "platform/input/input.h"
#include "platform/kits/vehicle.h"
#include "platform/models/model.h"
#include "platform/physics/physics.h"
#include "platform/render/render.h"
#include "platform/scene/content.h"
#include "platform/scene/scenes.h"
#include "platform/scene/world.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_events.h"

namespace {

namespace fs = std::filesystem;

class City : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {}
    eng::World world;
    void SetUp() override { world.scenes().switchNow("GamePlay"); }
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            world.runFrame(eng::World::kHeadlessStep);
    }
    eng::Entity* at(const char* path) {
        eng::Entity* e = world.findPath(path);
        EXPECT_NE(e, nullptr) << path;
        return e;
    }
};

// Every media path and template a content tree names, wherever it sits.
void collectNames(const eng::Json& j, std::set<std::string>& media, std::set<std::string>& templates) {
    if (j.is_object()) {
        for (auto& [k, v] : j.items()) {
            if (k == "template" && v.is_string()) templates.insert(v.get<std::string>());
            collectNames(v, media, templates);
        }
    } else if (j.is_array()) {
        for (auto& v : j)
            collectNames(v, media, templates);
    } else if (j.is_string()) {
        const std::string& s = j.get_ref<const std::string&>();
        for (const char* kind : {"Models/", "Sounds/", "Animations/", "Effects/", "Pictures/"})
            if (s.rfind(kind, 0) == 0) media.insert(s);
    }
}

TEST_F(City, EveryTemplateModelSoundAndClipItNamesResolves) {
    const fs::path content = world.contentDir();
    std::set<std::string> media, templates;
    collectNames(eng::readContentFile(content / "scenes/GamePlay.json", "scenes/GamePlay.json"), media,
                 templates);
    ASSERT_FALSE(templates.empty());
    for (const std::string& t : std::set<std::string>(templates)) {
        ASSERT_TRUE(world.resources().exists(t)) << t;
        collectNames(world.resources().templateJson(t), media, templates);
    }
    // The state machines name clips of their own.
    for (const std::string& m : std::set<std::string>(media))
        if (m.rfind("Animations/", 0) == 0)
            collectNames(eng::readContentFile(content / (m + ".json"), m), media, templates);
    size_t models = 0, sounds = 0;
    for (const std::string& m : media) {
        const std::string file = m.substr(0, m.find('#'));
        if (m.rfind("Models/", 0) == 0) {
            ++models;
            eng::ModelRef model;
            ASSERT_NO_THROW(model = world.service<eng::Models>().load(file)) << m;
            if (m.find('#') != std::string::npos) {
                EXPECT_NE(model->findClip(m.substr(m.find('#') + 1)), nullptr) << m;
            }
        } else if (m.rfind("Sounds/", 0) == 0) {
            ++sounds;
            EXPECT_TRUE(fs::is_regular_file(content / (file + ".wav"))) << m;
        } else {
            EXPECT_TRUE(fs::is_regular_file(content / (file + ".json")) ||
                        fs::is_regular_file(content / (file + ".png")))
                << m;
        }
    }
    EXPECT_GT(models, 5u);
    EXPECT_GT(sounds, 0u);
}

TEST_F(City, EveryShippedModelLoads) {
    for (auto& f : fs::directory_iterator(world.contentDir() / "Models"))
        if (f.path().extension() == ".glb") {
            EXPECT_NO_THROW(world.service<eng::Models>().load("Models/" + f.path().stem().string()))
                << f.path();
        }
}

TEST_F(City, NamesAndTagsAreThoseTheGameLooksFor) {
    std::set<std::string> tags;
    std::function<void(eng::Entity&)> walk = [&](eng::Entity& e) {
        tags.insert(e.tag());
        for (auto& c : e.children())
            walk(*c);
    };
    for (eng::Entity* r : world.roots())
        walk(*r);
    for (const char* t : {"Player", "MainCamera", "Enemy", "car", "heli"})
        EXPECT_TRUE(tags.count(t)) << "no object is tagged " << t;
    for (const std::string& t : tags)
        EXPECT_TRUE(
            std::set<std::string>({"Untagged", "Player", "MainCamera", "Enemy", "car", "heli", "carstop"})
                .count(t))
            << "unexpected tag " << t;

    EXPECT_EQ(world.findWithTag("Player"), at("Player"));
    EXPECT_NE(at("MainCamera")->get<eng::Camera>(), nullptr);
    for (const char* w : {"Player/Weapons/0", "Player/Weapons/1", "Player/Weapons/2"})
        ASSERT_NE(at(w), nullptr);
    for (int i = 0; i < 8; ++i) {
        std::string spot = "Spots/Spot" + std::to_string(i), mission = "Missions/Mission" + std::to_string(i);
        eng::Entity* s = at(spot.c_str());
        ASSERT_NE(s, nullptr);
        ASSERT_NE(s->getByTypeName("LevelSpot"), nullptr) << spot;
        ASSERT_NE(at(mission.c_str())->getByTypeName("LevelStats"), nullptr) << mission;
    }
    eng::Entity* loop = at("Waypoints/LoopA");
    ASSERT_GE(loop->childCount(), 4u);
    for (size_t i = 0; i < loop->childCount(); ++i)
        EXPECT_EQ(loop->child(i)->name(), std::to_string(i));
}

// What each system needs of the city is placed: the front end's services first,
// the HUD's dialogs, the combat controls, boarding and the vehicles it boards.
TEST_F(City, EverySystemFindsItsObjects) {
    std::vector<eng::Entity*> roots = world.roots();
    ASSERT_GE(roots.size(), 2u);
    EXPECT_EQ(roots[0]->name(), "ProcessServices")
        << "the services stand before any label asks for its language";
    EXPECT_EQ(roots[1]->name(), "SceneScript");
    struct Need {
        const char* path;
        const char* component;
    };
    for (Need n : {Need{"SceneScript", "GameScene"},
                   Need{"Player", "PlayerShootingControls"},
                   Need{"Player", "CharacterStickInput"},
                   Need{"Player/Weapons/0", "WeaponStats"},
                   Need{"Player/Weapons/2", "WeaponStats"},
                   Need{"MainCamera", "ShakeObject"},
                   Need{"MainCamera", "CameraSmoothFollow"},
                   Need{"Director", "UIManager"},
                   Need{"VehiclePlay/Entry", "CarEnterAnimation"},
                   Need{"VehiclePlay/DriverFigure", "Animator"},
                   Need{"VehiclePlay/NormalCar", "CarController"},
                   Need{"VehiclePlay/SuperCar", "CarController"},
                   Need{"Vehicles/Car0", "CarController"},
                   Need{"Vehicles/Car1", "CarController"},
                   Need{"Vehicles/Tank", "TankController"},
                   Need{"Helicopter", "HeliController"},
                   Need{"VehiclePlay/TrafficCar0", "AICarWaypoints"},
                   Need{"Missions/Mission1/Ring/GuardA", "EnemyFireGrounded"},
                   Need{"Missions/Mission1/Ring/RingCarA", "CarDamage"},
                   Need{"Missions/Mission3/Gunships/GunshipA", "EnemyHeliShooter"},
                   Need{"Missions/Mission2/0/HarbourDrop", "PickNDrop"},
                   Need{"Missions/Mission6/Convoy/ConvoyCar0", "AICarWaypoints"}}) {
        eng::Entity* e = at(n.path);
        ASSERT_NE(e, nullptr);
        EXPECT_NE(e->getByTypeName(n.component), nullptr) << n.path << " has no " << n.component;
    }
    for (const char* p : {"HUD/HudButtons", "HUD/Dialogs/MissionDailog", "StoryAnimations/Initial",
                          "Player/DoorProbe", "CombatHUD/MoveStick", "CombatHUD/AimStick",
                          "CombatHUD/MsgPanel", "HUD/VehicleHUD/CarBuyDailog", "Vehicles/Car1/Friend"})
        EXPECT_NE(at(p), nullptr);
    EXPECT_EQ(at("Player")->layer(), 8) << "the player's own shots pass it";
    EXPECT_EQ(at("Missions/Mission3/Gunships/GunshipA")->tag(), "heli");
}

// The HUD on foot and in each vehicle, at both orientations: on screen, clear of
// itself and of the overlay's pause and settings buttons in the top-right corner.
TEST_F(City, TheHudStaysOnScreenAndClearOfTheOverlay) {
    const std::vector<std::string> always = {"HUD/Canvas1", "HUD/Canvas2", "HUD/Canvas3", "HUD/HudButtons"};
    // Each way of getting about and the controls it shows (a drawn weapon shows the fire button).
    const std::vector<std::pair<std::string, std::vector<std::string>>> modes = {
        {"on foot", {"HUD/Canvas0", "HUD/Canvas0/FireButton", "CombatHUD"}},
        {"car", {"HUD/CarControls"}},
        {"tank", {"HUD/VehicleHUD/TankControls"}},
        {"helicopter", {"HUD/VehicleHUD/HeliControls"}}};
    for (auto [w, h] : {std::pair{1280, 720}, std::pair{720, 1280}})
        for (const auto& [mode, shows] : modes) {
            for (const auto& [other, paths] : modes)
                for (const std::string& p : paths)
                    at(p.c_str())->setActive(other == mode);
            world.service<eng::Device>().setScreenSize(w, h);
            frames(2);
            // The overlay's buttons, as the front end places them: 72 px squares 16 px in from the top right.
            std::vector<std::pair<std::string, eng::Rect>> placed;
            const float u = std::min(w / 1280.0f, h / 720.0f);
            placed.emplace_back("pause", eng::Rect{w - 88 * u, h - 88 * u, 72 * u, 72 * u});
            placed.emplace_back("settings", eng::Rect{w - 88 * u, h - 172 * u, 72 * u, 72 * u});
            std::vector<eng::Entity*> controls;
            std::vector<std::string> roots = always;
            roots.insert(roots.end(), shows.begin(), shows.end());
            for (const std::string& root : roots)
                for (eng::UiRect* r : at(root.c_str())->getAllInChildren<eng::UiRect>()) {
                    eng::Entity& e = r->entity();
                    if (std::find(controls.begin(), controls.end(), &e) != controls.end()) continue;
                    for (const char* kind :
                         {"Button", "ScreenButton", "Joystick", "Slider", "Minimap", "ObjectiveLine"})
                        if (auto* c = e.getByTypeName(kind); c && c->enabled()) {
                            controls.push_back(&e);
                            break;
                        }
                }
            ASSERT_GT(controls.size(), 5u) << mode;
            for (eng::Entity* e : controls) {
                auto box = eng::uiBoxOf(*e, {w, h});
                ASSERT_TRUE(box) << e->path();
                eng::Rect r = box->rect();
                std::string where =
                    mode + ": " + e->path() + " at " + std::to_string(w) + "x" + std::to_string(h);
                EXPECT_GE(r.x, -0.5f) << where;
                EXPECT_GE(r.y, -0.5f) << where;
                EXPECT_LE(r.xMax(), w + 0.5f) << where;
                EXPECT_LE(r.yMax(), h + 0.5f) << where;
                for (auto& [other, o] : placed) {
                    eng::Rect i = r.intersect(o);
                    EXPECT_FALSE(i.width > 0.5f && i.height > 0.5f) << where << " overlaps " << other;
                }
                placed.emplace_back(e->path(), r);
            }
        }
}

// Boarding and the director hide and show the fire button's canvas, an intro and the
// drop-off scene the time bar's: the on-foot controls and the HUD's own buttons go with them.
TEST_F(City, TheOnFootControlsAndTheHudButtonsGoWithTheirCanvases) {
    frames(2);
    struct Pair {
        const char* leader;
        const char* follower;
    };
    for (Pair p : {Pair{"HUD/Canvas0", "CombatHUD"}, Pair{"HUD/Canvas3", "HUD/HudButtons"}}) {
        eng::Entity* leader = at(p.leader);
        eng::Entity* follower = at(p.follower);
        ASSERT_TRUE(leader && follower);
        ASSERT_TRUE(follower->activeSelf()) << p.follower;
        leader->setActive(false);
        frames(1);
        EXPECT_FALSE(follower->activeSelf()) << p.follower << " stays up without " << p.leader;
        leader->setActive(true);
        frames(1);
        EXPECT_TRUE(follower->activeSelf()) << p.follower << " stays hidden with " << p.leader;
        // Hidden on its own (the weapons on a death), it waits for the leader's next change.
        follower->setActive(false);
        frames(2);
        EXPECT_FALSE(follower->activeSelf()) << p.follower;
        follower->setActive(true);
    }
    // Shown again, the weapon column speaks the player's language.
    LanguageManager::mLanguage = Language::Chinese;
    at("HUD/Canvas0")->setActive(false);
    frames(1);
    at("HUD/Canvas0")->setActive(true);
    frames(1);
    std::vector<std::string> names;
    for (const char* w : {"CombatHUD/Weapon0/Label", "CombatHUD/Weapon1/Label", "CombatHUD/Weapon2/Label"})
        names.push_back(at(w)->get<eng::Label>()->text);
    LanguageManager::mLanguage = Language::English;
    EXPECT_EQ(names, (std::vector<std::string>{"步枪", "火箭", "机枪"}));
}

// Flying by touch, at both orientations: the UP/DOWN pair holds the lift axis while
// pressed and lets go on release, and the flying stick turns and flies on.
TEST_F(City, TheHelicoptersTouchControlsDriveItsAxes) {
    at("HUD/Canvas0")->setActive(false);
    at("HUD/VehicleHUD/HeliControls")->setActive(true);
    auto& in = world.service<eng::Input>();
    auto& ui = world.service<eng::Ui>();
    for (auto [w, h] : {std::pair{1280, 720}, std::pair{720, 1280}}) {
        world.service<eng::Device>().setScreenSize(w, h);
        frames(2);
        const eng::ScreenSize screen{w, h};  // clang 14 lets no lambda capture a structured binding
        auto centre = [&](const char* p) { return eng::uiBoxOf(*at(p), screen)->rect().center(); };
        for (auto [button, value] : {std::pair{"Climb", 1.0f}, std::pair{"Descend", -1.0f}}) {
            const std::string p = std::string("HUD/VehicleHUD/HeliControls/") + button;
            ui.pointerDown(0, centre(p.c_str()));
            frames(2);
            EXPECT_FLOAT_EQ(in.axis("Up/Down"), value) << button << " at " << w << "x" << h;
            ui.pointerUp(0, centre(p.c_str()));
            frames(2);
            EXPECT_FLOAT_EQ(in.axis("Up/Down"), 0) << button << " at " << w << "x" << h;
        }
        // Pushed to the right and forward from the stick's centre.
        eng::Vec2 c = centre("HUD/VehicleHUD/HeliControls/FlyStick");
        ui.pointerDown(1, c);
        ui.pointerMove(1, c + eng::Vec2{200, 200});
        frames(2);
        EXPECT_GT(in.axis("Horizontal"), 0.5f) << w << "x" << h;
        EXPECT_GT(in.axis("Vertical"), 0.5f) << w << "x" << h;
        ui.pointerUp(1, c + eng::Vec2{200, 200});
        frames(2);
        EXPECT_FLOAT_EQ(in.axis("Horizontal"), 0);
    }
}

// Every HUD dialog, the armoury the widest, stands whole on the screens we ship for.
TEST_F(City, EveryDialogFitsTheScreen) {
    eng::Entity* dialogs = at("HUD/Dialogs");
    ASSERT_NE(dialogs, nullptr);
    for (auto [w, h] : {std::pair{1280, 720}, std::pair{720, 1280}, std::pair{2400, 1080}}) {
        world.service<eng::Device>().setScreenSize(w, h);
        for (auto& d : dialogs->children()) {
            auto box = eng::uiBoxOf(*d, {w, h});
            ASSERT_TRUE(box) << d->path();
            eng::Rect r = box->rect();
            std::string where = d->path() + " at " + std::to_string(w) + "x" + std::to_string(h);
            EXPECT_GE(r.x, -0.5f) << where;
            EXPECT_GE(r.y, -0.5f) << where;
            EXPECT_LE(r.xMax(), w + 0.5f) << where;
            EXPECT_LE(r.yMax(), h + 0.5f) << where;
        }
    }
}

TEST_F(City, TheTrafficLoopRunsClearAlongTheRoads) {
    // The cars that drive the loop are not what stands in its way.
    for (eng::Entity* car : world.findAllWithTag("car"))
        car->setActive(false);
    frames(1);
    auto& physics = world.service<eng::Physics>();
    eng::Entity* loop = at("Waypoints/LoopA");
    const size_t n = loop->childCount();
    for (size_t i = 0; i < n; ++i) {
        eng::Vec3 a = loop->child(i)->transform().position(),
                  b = loop->child((i + 1) % n)->transform().position();
        // At bonnet height from one point to the next, and back: nothing in the way.
        for (auto [from, to] : {std::pair{a, b}, std::pair{b, a}}) {
            auto hit = physics.castLine(from + eng::Vec3{0, 0.8f, 0}, to + eng::Vec3{0, 0.8f, 0});
            EXPECT_FALSE(hit) << "waypoint " << i << " to " << (i + 1) % n << " runs into "
                              << (hit ? hit->entity().path() : "");
        }
        auto ground = physics.castRay(a + eng::Vec3{0, 5, 0}, {0, -1, 0}, 10);
        ASSERT_TRUE(ground);
        EXPECT_NEAR(ground->point.y, 0, 0.05f) << "waypoint " << i << " is not on the street";
    }
}

TEST_F(City, TheHealthBarStartsFull) {
    frames(2);
    auto* bar = at("HUD/Canvas2/HealthBar")->get<eng::Slider>();
    ASSERT_NE(bar, nullptr);
    EXPECT_GT(bar->value(), 0);
    EXPECT_FLOAT_EQ(bar->value(), bar->maxValue());
}

TEST_F(City, TheWarehouseRoofIsReachedByItsStairs) {
    frames(1);
    auto& physics = world.service<eng::Physics>();
    const eng::Vec3 w = at("City/Buildings/Warehouse")->transform().position();
    const float stairX = w.x - 15.75f;
    // Down onto the stairs from the front to the landing: always a rise the
    // character steps or walks up, never a wall.
    float last = 0;  // the ground
    for (float z = 9.5f; z >= -9.5f; z -= 0.5f) {
        auto hit = physics.castRay({stairX, 30, w.z + z}, {0, -1, 0});
        ASSERT_TRUE(hit) << z;
        EXPECT_GE(hit->point.y, last - 0.01f) << z;
        EXPECT_LE(hit->point.y - last, 0.35f) << z;
        last = hit->point.y;
    }
    EXPECT_NEAR(last, 9.0f, 0.15f);
    // From the landing across the gap in the parapet onto the roof.
    auto across = physics.castRay({stairX, 9.5f, w.z - 9}, {1, 0, 0}, 20);
    EXPECT_FALSE(across) << "something stands between the landing and the roof";
    auto roof = physics.castRay({w.x, 30, w.z}, {0, -1, 0});
    ASSERT_TRUE(roof);
    EXPECT_NEAR(roof->point.y, 9.2f, 0.05f);
}

TEST_F(City, TheCityEdgeStopsAWalker) {
    frames(1);
    eng::Entity* player = at("Player");
    player->transform().setPosition({-110, 0, 0});
    frames(2);
    auto& input = world.service<eng::Input>();
    input.setAxis("Horizontal", -1);  // left of the camera, which looks north: west
    for (int i = 0; i < 60 * 5; ++i) {
        input.setAxis("Horizontal", -1);
        frames(1);
    }
    const eng::Vec3 p = player->transform().position();
    EXPECT_LT(p.x, -114) << "the walker did not walk";
    EXPECT_GT(p.x, -120) << "the walker left the city";
    EXPECT_GT(p.y, -0.5f);
}

// The nearest triangle of a model along a ray in its own space (the buildings are one node at the origin).
float drawnHit(const eng::ModelData& m, eng::Vec3 o, eng::Vec3 d) {
    float best = 1e9f;
    for (auto& mesh : m.meshes)
        for (auto& p : mesh.primitives)
            for (size_t i = 0; i + 2 < p.indices.size(); i += 3) {
                eng::Vec3 a = p.positions[p.indices[i]], b = p.positions[p.indices[i + 1]],
                          c = p.positions[p.indices[i + 2]];
                eng::Vec3 e1 = b - a, e2 = c - a, q = eng::cross(d, e2);
                float det = eng::dot(e1, q);
                if (std::fabs(det) < 1e-9f) continue;
                eng::Vec3 s0 = o - a;
                float u = eng::dot(s0, q) / det;
                eng::Vec3 r = eng::cross(s0, e1);
                float v = eng::dot(d, r) / det, t = eng::dot(e2, r) / det;
                if (u >= 0 && v >= 0 && u + v <= 1 && t > 0) best = std::min(best, t);
            }
    return best;
}

TEST_F(City, BuildingsStopAWalkerWhereTheyAreDrawn) {
    frames(1);
    auto& physics = world.service<eng::Physics>();
    size_t checked = 0;
    for (eng::ModelRenderer* mr : world.findAll<eng::ModelRenderer>()) {
        const std::string& path = mr->model->path;
        if (path != "Models/BuildingA" && path != "Models/BuildingB" && path != "Models/BuildingC") continue;
        // The drawn front wall at chest height straight ahead of the middle of the building...
        const float front = 50 - drawnHit(*mr->model, {0, 1.4f, 50}, {0, 0, -1});
        ASSERT_GT(front, 0) << path;
        // ...is where a ray from the pavement meets its collider.
        eng::Transform& t = mr->transform();
        eng::Vec3 from = t.position() + t.forward() * (front + 3) + eng::Vec3{0, 1.4f, 0};
        auto hit = physics.castRay(from, -t.forward(), 10);
        ASSERT_TRUE(hit) << mr->entity().path();
        EXPECT_NEAR(hit->distance, 3, 0.35f) << mr->entity().path();
        ++checked;
    }
    EXPECT_GT(checked, 10u);
}

// A drop point puts the arriving car onto itself; from every one of them the
// car must drive off again, not sit with its wheels under the road.
TEST_F(City, ACarPutOntoADropPointDrivesOff) {
    frames(1);
    eng::Entity* car = at("VehiclePlay/NormalCar");
    auto* cc = car->get<eng::CarController>();
    auto& in = world.service<eng::Input>();
    const auto drops = world.findAll<PickNDrop>(true);
    ASSERT_FALSE(drops.empty());
    for (PickNDrop* d : drops) {
        car->transform().setPosition(d->transform().position());
        car->transform().setRotation(d->transform().rotation());
        cc->canControl = false;  // the brakes on while it settles
        frames(60);
        const eng::Vec3 start = car->transform().position();
        cc->canControl = true;
        in.pressButton("Throttle");
        frames(120);
        in.releaseButton("Throttle");
        frames(1);
        const eng::Vec3 end = car->transform().position();
        EXPECT_GT(std::hypot(end.x - start.x, end.z - start.z), 4) << d->entity().path();
    }
}

}  // namespace
