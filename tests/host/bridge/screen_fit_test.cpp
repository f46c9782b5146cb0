/*
 * Checks how a canvas and an orthographic camera adapt to a screen's shape, first as plain
 * arithmetic, then through a running scene. The first two tests call the calculation and the
 * size-text parser directly. The last swaps the host hooks for lambdas over local variables, so
 * the effect of a scene load or a message can be read from them; its order matters, because the
 * load captures the authored camera size that later messages scale from.
 */
#include "host/bridge/screen_fit.h"

#include <gtest/gtest.h>

#include "host/host_fixture.h"
#include "platform/ui/ui.h"

TEST(ScreenFit, MatchAndOrthographicSize) {
    const eng::Vec2 design{1280, 720};
    struct Case {
        eng::Vec2 screen;
        std::optional<float> authored;
        float match;
        std::optional<float> ortho;
    };
    // Landscape screens at least as wide as the design match the height (1), narrower ones the
    // width (0). The camera takes authored size * design aspect / screen aspect when that is
    // larger: 5 * 1.778 / 1.333 = 6.67.
    const Case cases[] = {
        {{1920, 1080}, 5.0f, 1, 5.0f},  // same aspect
        {{2400, 1080}, 5.0f, 1, 5.0f},  // wider: the candidate 4 is smaller than authored
        {{1440, 1080}, 5.0f, 0, 5.0f * (16.0f / 9.0f) / (4.0f / 3.0f)},  // narrower: the camera opens up
        {{1080, 1920}, 5.0f, 0.5f, 5.0f * (16.0f / 9.0f) / (9.0f / 16.0f)},
        {{1440, 1080}, std::nullopt, 0, std::nullopt},  // perspective camera
        {{1440, 1080}, 0.0f, 0, std::nullopt},          // never captured: left alone
    };
    for (const Case& c : cases) {
        auto fit = fitScreen(c.screen, design, c.authored);
        ASSERT_TRUE(fit);
        EXPECT_EQ(fit->match, c.match) << c.screen.x << "x" << c.screen.y;
        ASSERT_EQ(fit->orthoSize.has_value(), c.ortho.has_value());
        if (c.ortho) {
            EXPECT_FLOAT_EQ(*fit->orthoSize, *c.ortho);
        }
    }
    // Upright phones of every shape: the short side gets as many units as the design's, the
    // scale a landscape start gives, so no control shrinks when the phone is turned.
    for (eng::Vec2 phone : {eng::Vec2{1080, 1920}, eng::Vec2{780, 1688}, eng::Vec2{720, 1560}}) {
        auto fit = fitScreen(phone, design, std::nullopt);
        ASSERT_TRUE(fit);
        eng::CanvasFit canvas;
        canvas.referenceResolution = design;
        canvas.match = fit->match;
        // For 1080x1920 the width ratio 0.84375 and height ratio 2.667 meet at match 0.5 in their
        // geometric mean, 1.5, and 1080 / 1.5 = 720.
        const float scale = canvas.scaleFor({int(phone.x), int(phone.y)});
        EXPECT_NEAR(phone.x / scale, 720, 0.5) << phone.x << "x" << phone.y;
        canvas.match = fitScreen({phone.y, phone.x}, design, std::nullopt)->match;
        EXPECT_NEAR(canvas.scaleFor({int(phone.y), int(phone.x)}), scale, 0.02f * scale)
            << phone.x << "x" << phone.y;
    }
    // An unusable screen or design gives no fit at all. NaN needs its own care, since it passes a
    // plain "<= 0" check.
    EXPECT_FALSE(fitScreen({0, 1080}, design, 5.0f));
    EXPECT_FALSE(fitScreen({1920, 1080}, {1280, 0}, 5.0f));
    EXPECT_FALSE(fitScreen({NAN, 1080}, design, 5.0f));
}

TEST(ScreenFit, ScreenSizeText) {
    EXPECT_EQ(parseScreenSize("1920_1080")->x, 1920);
    EXPECT_EQ(parseScreenSize("1920_1080")->y, 1080);
    for (const char* bad :
         {"", "1920", "_", "a_b", "0_1080", "1920_-5", "+5_5", "19 20_5", "1920_1080_1", "1e3_5"})
        EXPECT_FALSE(parseScreenSize(bad)) << bad;
}

TEST_F(HostTest, ScreenAdaptationOnSceneLoadAndMessage) {
    auto& hooks = world_->service<HostHooks>();
    float cameraSize = 5;
    std::vector<float> matches;
    hooks.screenSize = [] { return std::optional<eng::Vec2>(eng::Vec2{2400, 1080}); };
    hooks.mainCameraOrthoSize = [&] { return std::optional<float>(cameraSize); };
    hooks.setMainCameraOrthoSize = [&](float s) { cameraSize = s; };
    hooks.setCanvasMatch = [&](float m) {
        matches.push_back(m);
        return std::vector<eng::Vec2>{{1280, 720}};
    };

    world_->scenes().switchNow("Menu");  // captures 5, fits the wide screen
    EXPECT_EQ(ClientIdeMessage::OldorthographicSize, 5);
    EXPECT_EQ(matches, (std::vector<float>{1}));
    EXPECT_FLOAT_EQ(cameraSize, 5);
    EXPECT_TRUE(logged(logs(), "Canvas ReferenceResolution: (1280, 720)"));

    answer("AdjustCanvasScalers", "1440_1080");
    EXPECT_EQ(matches.back(), 0);
    EXPECT_FLOAT_EQ(cameraSize, 5.0f * (16.0f / 9.0f) / (4.0f / 3.0f));
    // Sizes from the authored value, not the widened one.
    answer("AdjustCanvasScalers", "1440_1080");
    // Scaling the widened 6.67 again would give 8.89, so a repeated message must leave the size
    // where it was.
    EXPECT_FLOAT_EQ(cameraSize, 5.0f * (16.0f / 9.0f) / (4.0f / 3.0f));

    // A refused size must stop before the canvases are touched, so no further match is recorded.
    size_t before = matches.size();
    answer("AdjustCanvasScalers", "0_0");
    answer("AdjustCanvasScalers", "wide");
    EXPECT_EQ(matches.size(), before);
}
