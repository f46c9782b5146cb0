#pragma once
// The test city with its vehicles, and what a player does around them: stand
// at a door, press the buttons, hold the pedals.
#include "platform/input/input.h"
#include "platform/kits/vehicle.h"
#include "platform/physics/physics.h"
#include "tests/gameplay/mission_fixture.h"
#include "vehicles/CameraSmoothFollow.h"
#include "vehicles/CarEnterAnimation.h"
#include "vehicles/HeliController.h"
#include "vehicles/TankController.h"

namespace test {

class VehicleScene : public MissionScene {
  protected:
    CarEnterAnimation* entry = nullptr;

    VehicleScene() { entry = comp<CarEnterAnimation>("VehiclePlay/Entry"); }

    eng::Input& input() { return world->service<eng::Input>(); }
    void press(const char* button) {
        input().pressButton(button);
        frames(1);
        input().releaseButton(button);
    }
    // Places the player beside an object, facing a point of it, and lets the probe look.
    void standAt(eng::Vec3 spot, eng::Vec3 facing) {
        eng::Entity* p = at("Player");
        p->transform().setPosition(spot);
        eng::Vec3 d = facing - spot;
        d.y = 0;
        p->transform().setRotation(eng::Quat::lookRotation(d));
        world->service<eng::Physics>().syncTransforms();
        frames(3);
    }
    // In front of a car's left door.
    void standAtDoor(std::string_view car) {
        eng::Entity* door = at(cat(cat("VehiclePlay/", car), "/DoorLeft/DoorColliderCar"));
        eng::Vec3 d = door->transform().position();
        standAt({d.x - 1.5f, d.y - 1, d.z}, d);  // the probe looks from 1 m up
    }
    // A static box, centred at `centre`.
    eng::Entity* box(const std::string& name, eng::Vec3 centre, eng::Vec3 size) {
        eng::Entity* e = world->create(name);
        e->transform().setPosition(centre);
        e->add<eng::BoxCollider>()->size = size;
        world->service<eng::Physics>().syncTransforms();
        return e;
    }
    void walkAway() { standAt({0, 0, -5}, {0, 0, -10}); }
    // A car entered through the whole door sequence.
    void enterCar(std::string_view car) {
        standAtDoor(car);
        press("EnterCar");
        run(3.2);  // each timed step waits for the frame after it falls due
    }
};

}  // namespace test
