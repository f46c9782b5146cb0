/*
 * Runs the privacy screens, the lucky bag operations and the advert mask against a live world.
 * Clicks and host messages go in; scene names, stored consent, sent messages and log lines are
 * checked afterwards. Several components install a hook or callback as they start and must
 * withdraw it when removed, so tests run frames after adding or removing one before looking at the
 * result.
 */
#include "host/privacy/privacy.h"

#include "host/ads/vo_operate.h"
#include "host/ads_fixture.h"
#include "platform/storage/prefs.h"
#include "platform/ui/ui_events.h"

TEST_F(AdsTest, PrivacySceneStoresConsentOnlyOnAgree) {
    copyGameFile("scenes/VoPrivacyPolicy.json");
    copyGameFile("Boot/Services.json");
    eng::PrefStore& prefs = world_->prefs();
    auto click = [&](const std::string& path) {
        eng::Entity* e = world_->findPath(path);
        // A failed ASSERT leaves only this lambda, not the test, but it does keep the null entity
        // from being dereferenced.
        ASSERT_TRUE(e) << path;
        eng::ClickResult r = world_->service<eng::Ui>().click(*e);
        EXPECT_TRUE(r.ok) << r.error;
    };

    // Read the policy, the full text, decline: none of it is consent.
    world_->scenes().switchNow("VoPrivacyPolicy");
    click("PrivacyCanvas/Notice/PolicyButton");
    click("PrivacyCanvas/Notice/DetailsButton");
    click("PrivacyCanvas/Notice/ExitButton");
    // No frame has run since the scene switch, so the entry has not started yet and the scene is
    // still there for all three clicks.
    EXPECT_EQ(sent(), (Sent{{"YinSiZhengCe", ""}, {"YinSiZhengCeVal", ""}, {"ADShowQuit", ""}}));
    EXPECT_FALSE(prefs.has(kPrivacyConsentKey));

    // The entry opens the game (build index 1) as soon as it starts, consent or not.
    frames();
    EXPECT_EQ(world_->scenes().activeName(), "Menu");
    EXPECT_FALSE(prefs.has(kPrivacyConsentKey));
    // Its host hook went with it.
    EXPECT_FALSE(world_->service<HostHooks>().privacyEntry);
    // With the hook gone this message finds no one to act on it, and Menu stays open.
    answer("callSHowPP", "jump");
    EXPECT_EQ(world_->scenes().activeName(), "Menu");

    // Between frames the agree button switches the scene at once, removing itself.
    world_->scenes().switchNow("VoPrivacyPolicy");
    eng::ClickResult agreed =
        world_->service<eng::Ui>().click(*world_->findPath("PrivacyCanvas/Notice/AgreeButton"));
    EXPECT_TRUE(agreed.ok) << agreed.error;
    // The button was destroyed along with its scene during the click, so the result must not hand
    // back a pointer to it.
    EXPECT_EQ(agreed.clicked, nullptr);
    EXPECT_EQ(prefs.getString(kPrivacyConsentKey), "Agreed");
    EXPECT_EQ(prefs.pendingCount(), 0u);  // flushed at once
    EXPECT_EQ(world_->scenes().activeName(), "Menu");
}

TEST_F(AdsTest, HostOpensTheGameOrThePrivacyScene) {
    // Kept, so that it outlives the scene its start opens.
    eng::Entity* e = world_->create("Entry");
    world_->keep(e);
    auto* entry = e->add<VoPrivacyPolicy>();
    frames();
    EXPECT_EQ(world_->scenes().activeName(), "Menu");

    answer("callSHowPP", "other");
    EXPECT_EQ(world_->scenes().activeName(), "VoPrivacyPolicy");
    answer("callSHowPP", "jump");
    EXPECT_EQ(world_->scenes().activeName(), "Menu");
    // Being sent to the game by the host is not agreement; only onEnter() below stores it.
    EXPECT_FALSE(world_->prefs().has(kPrivacyConsentKey));

    entry->onEnter();
    EXPECT_EQ(world_->prefs().getString(kPrivacyConsentKey), "Agreed");
}

namespace {
struct DetailsView {
    VoPPDetails* details;
    eng::ScrollView* scroll;
};
// Builds the smallest tree VoPPDetails needs: a canvas with a 300-high view over 2000-high
// content, so there is a real distance to scroll. The view starts switched off, which lets the
// test see when it opens.
DetailsView detailsView(eng::World& w) {
    eng::Entity* canvas = w.create("Details");
    canvas->add<eng::Canvas>();
    auto* d = canvas->add<VoPPDetails>();
    eng::Entity* view = w.create("View", canvas);
    view->add<eng::UiRect>()->sizeOffset = {400, 300};
    eng::Entity* content = w.create("Content", view);
    auto* r = content->add<eng::UiRect>();
    r->sizeOffset = {400, 2000};
    auto* label = content->add<eng::Label>();
    label->text = "authored";
    auto* scroll = view->add<eng::ScrollView>();
    scroll->content = r;
    view->setActive(false);
    d->contetText = label;
    d->View = view;
    d->scrollView = scroll;
    return {d, scroll};
}
}  // namespace

TEST_F(AdsTest, PrivacyTextOpensTheViewAtTheTop) {
    DetailsView v = detailsView(*world_);
    v.details->show();
    EXPECT_EQ(sent(), (Sent{{"YinSiZhengCeVal", ""}}));
    EXPECT_TRUE(logged(logs(), " , parame: 隐私政策内容 ============ </color>"));
    // show() only asks the host for the text; the view opens when the answer arrives.
    EXPECT_FALSE(v.details->View->activeSelf());

    // "-1" is no text: the view still opens, with what it had.
    answer("callYSVal", "-1");
    EXPECT_TRUE(v.details->View->activeSelf());
    EXPECT_EQ(v.details->contetText->text, "authored");

    // Scrolls to the bottom first, as 0 is the bottom and 1 the top, so the check below proves
    // that the answer moved it.
    v.scroll->setScrollFraction({0, 0});
    v.details->show();
    answer("callYSVal", "第一条 我们收集的信息");
    EXPECT_EQ(v.details->contetText->text, "第一条 我们收集的信息");
    EXPECT_FLOAT_EQ(v.scroll->scrollFraction().y, 1);

    v.details->hide();
    EXPECT_FALSE(v.details->View->activeSelf());

    // Gone before the answer: nothing is touched.
    v.details->show();
    world_->remove(&v.details->entity());
    frames();
    answer("callYSVal", "late");
    // No callback into the removed object may remain on the receiver after the late answer.
    EXPECT_FALSE(receiver_->ActionString);
}

TEST_F(AdsTest, OperationHookOpensTheLuckyBagScreens) {
    // Stored inactive, so the activeSelf() check further down proves that opening the screen
    // switches it on.
    writeFile("UI/LuckyBagRain.json", R"({"name": "LuckyBagRain", "active": false})");
    answer("callAcceptOperate", "Lucky bag rain");  // no hook in the scene yet: dropped

    eng::Entity* e = world_->create("Operate");
    auto* op = e->add<VoOperateFunction>();
    op->LBR.path = "UI/LuckyBagRain";  // RP left unset
    frames();
    // Clears the log so that the lines checked next come from this message.
    logs();
    answer("callAcceptOperate", "Lucky bag rain");
    ASSERT_EQ(e->childCount(), 1u);
    EXPECT_EQ(e->child(0)->name(), "LuckyBagRain");
    EXPECT_TRUE(e->child(0)->activeSelf());
    auto lines = logs();
    EXPECT_TRUE(logged(lines, "接收到类型Lucky bag rain,请求显示"));
    EXPECT_TRUE(logged(lines, "福袋雨事件处理"));

    // RP has no path yet: the operation is recognised and logged, but no child is created.
    answer("callAcceptOperate", "Random props");
    EXPECT_TRUE(logged(logs(), "随机道具事件处理"));
    answer("callAcceptOperate", "Something else");
    EXPECT_EQ(e->childCount(), 1u);

    op->RP.path = "UI/NoSuchScreen";
    answer("callAcceptOperate", "Random props");
    // A path that cannot be loaded ends in a log line, and the screen opened earlier stays the
    // only child.
    EXPECT_TRUE(logged(logs(), "cannot open UI/NoSuchScreen"));
    EXPECT_EQ(e->childCount(), 1u);

    world_->remove(e);
    frames();
    // The hook must be cleared on removal, or the next message would call into a destroyed
    // component.
    EXPECT_FALSE(world_->service<HostHooks>().acceptOperate);
}

TEST_F(AdsTest, AdvertMaskHidesAtStartAndOnTheHostsWord) {
    eng::Entity* e = world_->create("Mask");
    eng::Entity* view = world_->create("View", e);
    e->add<VoADMask>()->View = view;
    frames();
    EXPECT_FALSE(view->activeSelf());
    // Shown again by hand, otherwise the check after the message would pass on the hiding done at
    // start.
    view->setActive(true);
    answer("abMask", "");
    EXPECT_FALSE(view->activeSelf());
}
