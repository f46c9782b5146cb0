/*
 * Plays the host's part towards the two advert canvases: a test creates a canvas, answers one of
 * its hooks with JSON, and compares the texts, groups, pictures and reports that result. The hooks
 * are bound when the canvas starts, so frames must run before the first answer. Pictures come from
 * a loopback server, and a test waits for the downloads before it looks at a sprite. sent() and
 * logs() hand over what has gathered since their last call, so a bare call clears the record for
 * the next check. The placement of the icon is tested as a plain function, without a canvas.
 */
#include "host/ads/ad_canvas.h"

#include "host/ads_fixture.h"
#include "platform/device/device.h"
#include "platform/pictures/loopback_http.h"
#include "platform/pictures/test_pictures.h"
#include "platform/ui/ui_events.h"

namespace {

// Picks the reply by path. The two pictures differ in width, 6 against 3, so a test can tell from
// a sprite's width which address filled it. Any path not listed gets a 404, which serves as the
// failed download.
LoopbackHttp::Reply pictures(const std::string& path) {
    LoopbackHttp::Reply r;
    auto png = [](int w, int h) {
        auto b = testpics::png(w, h);
        return std::string(b.begin(), b.end());
    };
    if (path == "/six.png") {
        r.body = png(6, 4);
    } else if (path == "/icon.png") {
        r.body = png(3, 3);
    } else if (path == "/slow.png") {
        r.body = png(6, 4);
        // The delay leaves time to replace or close the advert while its picture is still on the
        // way.
        r.stallSeconds = 1;
    } else {
        r.status = 404;
        r.body = "not here";
    }
    return r;
}

// One advert of the host's data, with the given creative type and picture addresses.
std::string advert(int creativeType, const std::vector<std::string>& urls, const std::string& extra = "") {
    // Created as an array so that an advert without addresses carries [] and not null.
    eng::Json list = eng::Json::array();
    for (auto& u : urls)
        list.push_back(u);
    eng::Json ad = {{"adId", "ad-1"},           {"title", "Steel City Racing"}, {"source", "Publisher"},
                    {"clickBtnTxt", "Install"}, {"creativeType", creativeType}, {"imgUrlList", list}};
    eng::Json data = {{"code", 200}, {"adList", eng::Json::array({ad})}};
    // Works on the top-level keys: "config" or "icon" is added, while an "adList" in extra takes
    // the place of the whole list built above.
    if (!extra.empty()) data.update(eng::Json::parse(extra));
    return data.dump();
}

}  // namespace

// Every test has its own world and its own picture server, so the server's request count covers
// that test alone.
class AdCanvasTest : public AdsTest {
  protected:
    AdCanvasTest() : server_(pictures) {}

    // Creates the advert canvas and clears what its start sent and logged, so a test sees only the
    // effects of its own answers. The canvas belongs to the world; the pointer is good until the
    // canvas is removed.
    ADCanvasInfo* mainCanvas() {
        eng::Entity* e = world_->resources().instantiate("UI/ADCanvasInfo");
        frames();  // start: the hooks are bound
        sent();
        logs();
        return e->get<ADCanvasInfo>();
    }
    // Like mainCanvas(), for the icon canvas. It listens to hooks of its own, such as
    // callIconNaviteData, and its reports start with "icon_".
    ADCanvasIconInfo* iconCanvas() {
        eng::Entity* e = world_->resources().instantiate("UI/ADCanvasIconInfo");
        frames();
        sent();
        logs();
        return e->get<ADCanvasIconInfo>();
    }

    LoopbackHttp server_;
};

TEST_F(AdCanvasTest, TextOnlyAdvertIsShownAndReported) {
    ADCanvasInfo* c = mainCanvas();
    // Small-picture type (7 + 100) with an empty first address: texts, no picture.
    answer("callNaviteData", advert(107, {""}));
    EXPECT_EQ(c->AdTitle->text, "Steel City Racing");
    EXPECT_EQ(c->AdSourceText->text, "Publisher");
    EXPECT_EQ(c->AdBtnText->text, "Install");
    // Without a picture the group stays hidden, so no empty frame is shown beside the texts.
    EXPECT_FALSE(c->AdSmallGroup->activeSelf());
    EXPECT_TRUE(c->AdSmallImage->sprite.empty());
    EXPECT_TRUE(c->NativeAd->activeSelf());
    EXPECT_EQ(c->adId, "ad-1");
    EXPECT_EQ(sent(), (Sent{{"reportAdShow", "ad-1"}}));
    // An empty address must not start a download.
    EXPECT_EQ(world_->service<eng::WebImages>().inFlight(), 0u);
    EXPECT_TRUE(logged(logs(), "=================>>>>>>>>>>>"));
}

TEST_F(AdCanvasTest, DataWithoutAnAdvertShowsNothing) {
    ADCanvasInfo* c = mainCanvas();
    // Three ways to have no advert: a code other than 200 even though the list is filled, an empty
    // list, and no list at all. A report without a visible advert would count a showing that did
    // not happen.
    for (std::string data :
         {std::string(R"({"code": 500, "adList": [{"adId": "x"}]})"),
          std::string(R"({"code": 200, "adList": []})"), std::string(R"({"code": 200})")}) {
        answer("callNaviteData", data);
        EXPECT_FALSE(c->NativeAd->activeSelf()) << data;
        EXPECT_TRUE(sent().empty()) << data;
    }
}

TEST_F(AdCanvasTest, CloseAreaAndClicksFollowTheConfig) {
    ADCanvasInfo* c = mainCanvas();
    answer("callNaviteData",
           advert(5, {}, R"({"config": {"closeBgBtn": true, "isTest": true, "isTextBtn": false,
        "closeBtnWidth": 30, "closeBtnHeight": 20, "closePosX": 5, "closePosY": 7}})"));
    // Takes the show report away, so that the comparison below holds the clicks alone.
    sent();
    auto* area = c->AdCloseIcon->get<eng::UiRect>();
    EXPECT_EQ(area->size(), (eng::Vec2{30, 20}));
    EXPECT_EQ(area->anchoredPosition(), (eng::Vec2{5, -7}));  // the host's y grows downward
    eng::Color shown = c->AdCloseIcon->get<eng::Picture>()->color;
    // In test mode the area is painted an opaque green, so that its place can be seen.
    EXPECT_EQ(shown.a, 1);
    EXPECT_EQ(shown.g, 1);
    EXPECT_EQ(shown.r, 0);

    c->clickNativeCloseBg();    // counts as a click
    c->clickNativeTextGroup();  // does not
    c->clickNativeBtn();
    c->onNativeDownload();
    // Four calls but three messages: closeBgBtn makes the area count as a click, the button counts
    // too, and the text group is silent because isTextBtn is false.
    EXPECT_EQ(sent(),
              (Sent{{"reportAdClick", "ad-1"}, {"reportAdClick", "ad-1"}, {"startDownload", "ad-1"}}));

    // Out of test mode the area is invisible; taps on it and on the text swap roles.
    answer("callNaviteData", advert(5, {}, R"({"config": {"isTextBtn": true}})"));
    sent();
    EXPECT_EQ(c->AdCloseIcon->get<eng::Picture>()->color.a, 0);
    c->clickNativeCloseBg();
    c->clickNativeTextGroup();
    // One report for two taps. closeBgBtn is missing from this config and reads as false, so the
    // tap on the area does not count and the one on the text does.
    EXPECT_EQ(sent(), (Sent{{"reportAdClick", "ad-1"}}));

    // An advert without an id reports no clicks.
    answer("callNaviteData", R"({"code": 200, "adList": [{"creativeType": 5}],
                                 "config": {"closeBgBtn": true, "isTextBtn": true}})");
    // The showing is reported even with an empty id; clicks and the download below are held back.
    EXPECT_EQ(sent(), (Sent{{"reportAdShow", ""}}));
    c->clickNativeBtn();
    c->clickNativeCloseBg();
    c->onNativeDownload();
    EXPECT_TRUE(sent().empty());
}

TEST_F(AdCanvasTest, CloseButtonClosesEvenUnderTheCloseArea) {
    ADCanvasInfo* c = mainCanvas();
    // The host lays the invisible area over the top-right corner, where the close button is.
    answer("callNaviteData", advert(5, {}, R"({"config": {"closeBgBtn": true, "closeBtnWidth": 80,
        "closeBtnHeight": 60, "closePosX": 560, "closePosY": 0}})"));
    sent();
    // The click goes through the Ui service and not straight to the handler, so the area lying
    // over the button takes part in the test.
    eng::ClickResult r = world_->service<eng::Ui>().click(*c->AdCloseBtn);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_FALSE(c->NativeAd->activeSelf());
    // The close report stands alone, so the covering area has not counted a click as well.
    EXPECT_EQ(sent(), (Sent{{"reportAdclose", "ad-1"}}));
    EXPECT_TRUE(logged(logs(), "关闭广告"));
    // Closing also empties the texts, so nothing of this advert is left for the next one.
    EXPECT_EQ(c->AdTitle->text, "");

    // The host's hide: the same without the report.
    answer("callNaviteData", advert(5, {}));
    sent();
    answer("hideNavite", "");
    EXPECT_FALSE(c->NativeAd->activeSelf());
    EXPECT_TRUE(sent().empty());
}

TEST_F(AdCanvasTest, PicturesAreDownloadedIntoTheirImages) {
    // Has to come before the first answer with an address, because the answer is what starts the
    // download.
    allowLoopbackDownloads();
    ADCanvasInfo* c = mainCanvas();
    answer("callNaviteData", advert(2, {server_.url("/six.png")}));
    // The group is up before the wait for the download: the advert does not hold back until its
    // picture is there.
    EXPECT_TRUE(c->AdImageGroup->activeSelf());
    ASSERT_TRUE(downloadsDone());
    const eng::Sprite& s = c->AdImage->sprite;
    ASSERT_TRUE(s.pixels);
    EXPECT_EQ(s.width, 6);
    EXPECT_EQ(s.height, 4);
    EXPECT_EQ(s.pivot, (eng::Vec2{0, 0}));
    EXPECT_TRUE(logged(logs(), "图片加载完成"));

    // A failed download leaves the image empty; the advert is still shown and reported.
    sent();
    answer("callNaviteData", advert(106, {server_.url("/missing.png")}));
    // downloadsDone() is true for a failed download too; it says that nothing is pending, not that
    // a picture arrived.
    ASSERT_TRUE(downloadsDone());
    EXPECT_TRUE(c->Advideo->sprite.empty());
    EXPECT_TRUE(c->AdImage->sprite.empty());  // emptied by the reset
    EXPECT_TRUE(c->AdVideoGroup->activeSelf());
    EXPECT_TRUE(c->NativeAd->activeSelf());
    EXPECT_EQ(sent(), (Sent{{"reportAdShow", "ad-1"}}));
}

// One address more than there are places. The extra one must be logged and must not run past the
// end of the three images.
TEST_F(AdCanvasTest, ThreePicturesFillTheirPlacesOnly) {
    allowLoopbackDownloads();
    ADCanvasInfo* c = mainCanvas();
    ASSERT_EQ(c->AdThreeImages.size(), 3u);
    std::string six = server_.url("/six.png");
    answer("callNaviteData", advert(8, {six, six, server_.url("/icon.png"), six}));
    EXPECT_TRUE(logged(logs(), "4 pictures for 3 places"));
    ASSERT_TRUE(downloadsDone());
    EXPECT_TRUE(c->AdThreeGroup->activeSelf());
    EXPECT_EQ(c->AdThreeGroup->get<eng::Picture>()->sprite.width, 6);
    EXPECT_EQ(c->AdThreeImages[0]->sprite.width, 6);
    // The third address is the only one with a width of 3, so finding it at index 2 shows that the
    // places are filled in the order of the list.
    EXPECT_EQ(c->AdThreeImages[2]->sprite.width, 3);
    EXPECT_EQ(server_.requests(), 4);
}

// A download may fill its image only while the advert that asked for it is still up. Both ways of
// losing that advert are tried: a new advert and a close.
TEST_F(AdCanvasTest, LatePictureOfAReplacedAdvertIsDropped) {
    allowLoopbackDownloads();
    ADCanvasInfo* c = mainCanvas();
    answer("callNaviteData", advert(2, {server_.url("/slow.png")}));
    answer("callNaviteData", advert(5, {}));  // text only, while the picture is on its way
    // Waits until the slow picture has really arrived; an empty image before that would prove
    // nothing.
    ASSERT_TRUE(downloadsDone());
    EXPECT_TRUE(c->AdImage->sprite.empty());
    EXPECT_TRUE(logged(logs(), "arrived after its advert was replaced"));

    answer("callNaviteData", advert(2, {server_.url("/slow.png")}));
    c->onNativeClose();
    ASSERT_TRUE(downloadsDone());
    EXPECT_TRUE(c->AdImage->sprite.empty());
}

TEST_F(AdCanvasTest, CanvasFollowsTheScreenAndLeavesWithItsHooks) {
    ADCanvasInfo* c = mainCanvas();  // the default screen is 1280 x 720
    auto* fit = c->entity().get<eng::CanvasFit>();
    EXPECT_EQ(fit->referenceResolution, (eng::Vec2{1024, 576}));
    EXPECT_EQ(fit->match, 1);

    // Set before the second canvas is created. With the screen upright the reference size is
    // turned from 1024 x 576 to 576 x 1024, and match changes from 1 to 0.
    world_->service<eng::Device>().setScreenSize(720, 1280);
    ADCanvasInfo* portrait = mainCanvas();
    fit = portrait->entity().get<eng::CanvasFit>();
    EXPECT_EQ(fit->referenceResolution, (eng::Vec2{576, 1024}));
    EXPECT_EQ(fit->match, 0);

    // The newer canvas took the hooks; removing the older one leaves them.
    world_->remove(&c->entity());
    frames();
    answer("callNaviteData", advert(5, {}));
    EXPECT_TRUE(portrait->NativeAd->activeSelf());
    // With the last canvas gone, an answer from the host must end in a log message and not reach a
    // removed object.
    world_->remove(&portrait->entity());
    frames();
    // Clears the log, so the message looked for comes from the answer that follows.
    logs();
    answer("callNaviteData", advert(5, {}));
    EXPECT_TRUE(logged(logs(), "请添加广告预制体"));
    answer("hideNavite", "");
    EXPECT_TRUE(logged(logs(), "请添加广告预制体"));
}

TEST(IconPlacement, SideOffsetsAndScreenLimits) {
    // Half of this rectangle is 50 x 30, which is what the expected positions are built from.
    // "right" by 20 gives -(20 + 50) = -70 and "top" by 4 gives -(4 + 30) = -34, while "left" and
    // "bottom" give the same with a plus sign. Without a side the anchor is the centre and the
    // offset is used as it is. The limits are 1280 - 50 = 1230 and 720 - 30 = 690 in either
    // direction.
    const eng::Vec2 rect{100, 60}, screen{1280, 720};
    struct Case {
        const char* horizontal;
        const char* vertical;
        int h, v;
        eng::Vec2 anchor, position;
    };
    const Case cases[] = {
        {"right", "top", 20, 4, {1, 1}, {-70, -34}},
        {"left", "bottom", 20, 4, {0, 0}, {70, 34}},
        {"middle", "", 20, 4, {0.5f, 0.5f}, {20, 4}},
        {"Right", "Top", 0, 0, {0.5f, 0.5f}, {0, 0}},         // the names match exactly
        {"left", "top", 100000, -9000, {0, 1}, {1230, 690}},  // held within the screen
        {"", "", -100000, 100000, {0.5f, 0.5f}, {-1230, 690}},
    };
    for (const Case& c : cases) {
        QelIconAd icon;
        icon.horizontal = c.horizontal;
        icon.vertical = c.vertical;
        icon.horizontal_num = c.h;
        icon.vertical_num = c.v;
        IconPlacement p = iconPlacement(rect, icon, screen);
        EXPECT_EQ(p.anchor, c.anchor) << c.horizontal << " " << c.vertical;
        EXPECT_EQ(p.position, c.position) << c.horizontal << " " << c.vertical;
    }
    // Half the rectangle wider than the screen: it stays on its anchor (no inverted range).
    QelIconAd right;
    right.horizontal = "right";
    // Half the width is 1500, so the limit would come to 1280 - 1500 = -220; a clamp needs a limit
    // of at least 0.
    EXPECT_EQ(iconPlacement({3000, 60}, right, screen).position.x, 0);
}

TEST_F(AdCanvasTest, MiniIconIsPlacedAndShown) {
    allowLoopbackDownloads();
    ADCanvasIconInfo* c = iconCanvas();
    answer("callIconNaviteData", advert(2, {server_.url("/six.png")}, R"({
        "icon": {"type": 2, "horizontal": "right", "horizontal_num": 20, "vertical": "top", "vertical_num": 4},
        "config": {"isTest": true, "closeBtnWidth": 24, "closeBtnHeight": 24, "closePosX": 1, "closePosY": 2}})"));
    // Icon type 2 selects the small icon, so the card of the same canvas stays hidden.
    EXPECT_TRUE(c->Icon_NativeGroup->activeSelf());
    EXPECT_TRUE(c->Icon_miniAD->activeSelf());
    EXPECT_FALSE(c->NativeAd->activeSelf());
    EXPECT_EQ(sent(), (Sent{{"icon_reportAdShow", "ad-1"}}));

    auto* mini = c->Icon_miniAD->get<eng::UiRect>();  // 96 x 96 in the template
    EXPECT_EQ(mini->anchorMin, (eng::Vec2{1, 1}));
    EXPECT_EQ(mini->anchorMax, (eng::Vec2{1, 1}));
    // Half of 96 is 48, so the offsets 20 and 4 from the top-right corner become -(20 + 48) = -68
    // and -(4 + 48) = -52.
    EXPECT_EQ(mini->anchoredPosition(), (eng::Vec2{-68, -52}));
    EXPECT_EQ(c->Icon_miniAdCloseIcon->get<eng::UiRect>()->size(), (eng::Vec2{24, 24}));
    EXPECT_EQ(c->Icon_miniAdCloseIcon->get<eng::Picture>()->color.a, 1);
    // No icon address: the first picture stands in.
    ASSERT_TRUE(downloadsDone());
    EXPECT_EQ(c->Icon_miniAdImage->sprite.width, 6);

    // The advert's own icon wins when it has one.
    answer("callIconNaviteData",
           advert(2, {server_.url("/six.png")},
                  eng::cat(R"({"icon": {"type": 2}, "adList": [{"adId": "ad-2", "icon": ")",
                           server_.url("/icon.png"), R"(", "imgUrlList": [")", server_.url("/six.png"),
                           R"("]}]})")));
    // The adList given as extra has replaced the first list, so this advert is ad-2, with both an
    // icon and a picture. Width 3 shows that the icon was used.
    ASSERT_TRUE(downloadsDone());
    EXPECT_EQ(c->Icon_miniAdImage->sprite.width, 3);

    sent();
    // The host passes the switch as text. It hides and shows the whole group without a report,
    // which is why the close is the only message found below.
    answer("IconSetActive", "false");
    EXPECT_FALSE(c->Icon_NativeGroup->activeSelf());
    answer("IconSetActive", "true");
    EXPECT_TRUE(c->Icon_NativeGroup->activeSelf());
    c->onNativeClose();
    EXPECT_FALSE(c->Icon_miniAD->activeSelf());
    // The id is that of the advert shown last, not of the first one.
    EXPECT_EQ(sent(), (Sent{{"icon_reportAdclose", "ad-2"}}));
}

// The icon data has no type here, which selects the card and not the small icon.
TEST_F(AdCanvasTest, IconCardShowsPicturesByType) {
    allowLoopbackDownloads();
    ADCanvasIconInfo* c = iconCanvas();
    answer("callIconNaviteData",
           advert(103, {server_.url("/six.png")}, R"({"icon": {"horizontal": "left"}})"));
    EXPECT_TRUE(c->NativeAd->activeSelf());
    EXPECT_FALSE(c->Icon_miniAD->activeSelf());
    EXPECT_TRUE(c->AdImageGroup->activeSelf());
    // "left" sets the horizontal anchor to 0; no vertical side is given, so that one stays at the
    // middle, 0.5.
    EXPECT_EQ(c->NativeAd->get<eng::UiRect>()->anchorMin, (eng::Vec2{0, 0.5f}));
    EXPECT_EQ(c->AdTitle->text, "Steel City Racing");
    EXPECT_EQ(c->AdBtnText->text, "");  // the icon card carries no button text
    ASSERT_TRUE(downloadsDone());
    EXPECT_EQ(c->AdImage->sprite.width, 6);

    c->clickNativeBtn();
    c->onNativeDownload();
    // Nothing has cleared the record since the answer, so the show report comes first in the list.
    EXPECT_EQ(sent(), (Sent{{"icon_reportAdShow", "ad-1"},
                            {"icon_reportAdClick", "ad-1"},
                            {"icon_startDownload", "ad-1"}}));
    // A hide ordered by the host is not reported back, unlike a close made on the canvas.
    answer("hideIconNavite", "");
    EXPECT_FALSE(c->NativeAd->activeSelf());
    EXPECT_TRUE(sent().empty());
}
