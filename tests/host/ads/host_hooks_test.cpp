#include "host/bridge/host_hooks.h"

#include "host/ads_fixture.h"
#include "platform/device/device.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"

TEST_F(AdsTest, SceneLoadFitsTheRealCanvasesAndCamera) {
    writeFile("scenes/Menu.json", R"({"objects": [
        {"name": "Main Camera", "tag": "MainCamera",
         "components": [{"type": "Camera", "orthographic": true, "orthographicSize": 5}]},
        {"name": "Menu", "components": [{"type": "Canvas"},
            {"type": "CanvasFit", "referenceResolution": [1280, 720], "match": 0.5}]},
        {"name": "Plain", "components": [{"type": "Canvas"}]}
    ]})");
    // A 4:3 screen is narrower than the 16:9 design: fit the width, open the camera up.
    world_->service<eng::Device>().setScreenSize(1440, 1080);
    world_->scenes().switchNow("Menu");
    auto* fit = world_->findByName("Menu")->get<eng::CanvasFit>();
    auto* camera = eng::Camera::main(*world_);
    ASSERT_TRUE(camera);
    EXPECT_EQ(fit->match, 0);
    EXPECT_FLOAT_EQ(camera->orthographicSize, 5.0f * (16.0f / 9.0f) / (4.0f / 3.0f));
    EXPECT_EQ(ClientIdeMessage::OldorthographicSize, 5);
    EXPECT_TRUE(logged(logs(), "Canvas ReferenceResolution: (1280, 720)"));

    // The host's size wins over the device's; the camera goes back to its authored size.
    answer("AdjustCanvasScalers", "2400_1080");
    EXPECT_EQ(fit->match, 1);
    EXPECT_FLOAT_EQ(camera->orthographicSize, 5);

    // A perspective camera is left alone.
    camera->orthographic = false;
    camera->orthographicSize = 9;
    answer("AdjustCanvasScalers", "1440_1080");
    EXPECT_EQ(camera->orthographicSize, 9);
    EXPECT_EQ(fit->match, 0);
}
