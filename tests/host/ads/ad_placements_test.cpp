/*
 * Checks which advert requests reach the host when an entity carrying AdShowOnE or AdShowBtn is
 * shown or hidden. The entity's name selects the requests, and showing or hiding it triggers them.
 * Reading sent() hands over the calls recorded so far and empties the record, so each expectation
 * covers just the steps since the previous read and their order matters.
 */
#include "host/ads/ad_placements.h"

#include "host/ads_fixture.h"

namespace {
// A dialog as the gameplay scene authors it: hidden until the HUD shows it.
template <class Hook>
eng::Entity* dialog(eng::World& w, const std::string& name) {
    eng::Entity* e = w.create(name);
    // Hidden before the hook is added, so the hook's first activation is the setActive(true) made
    // by the test.
    e->setActive(false);
    e->add<Hook>();
    return e;
}
}  // namespace

TEST_F(AdsTest, DialogPlacementsByName) {
    struct Case {
        const char* name;
        Sent onShow;
        Sent onHide;
    };
    const Case cases[] = {
        {"GameWinDailog", {{"onReqOperate", "3"}, {"TestADShowNative", "103"}}, {}},
        {"GameOverDailog", {{"onReqOperate", "4"}, {"TestADShowNative", "104"}}, {}},
        {"Loading", {{"ADShowNative", "102"}}, {{"ADShowNative", "144"}}},
        {"PauseDailog", {{"ADShowNative", "101"}, {"TestADInterstitial", ""}}, {}},
        {"MissionDailog", {{"ADShowNative", "109"}}, {}},
        {"CarBuyDailog", {{"ADShowNative", "109"}}, {}},
        {"InAppStoreDialog", {{"ADShowNative", "109"}}, {}},
        {"InstallmentDialog", {{"ADShowNative", "109"}}, {}},
        {"MoreHealthDailog", {{"ADShowNative", "109"}}, {}},
        {"StoryDailog", {{"ADShowNative", "109"}}, {}},
        {"MoreTimeDailog", {{"ADShowNative", "109"}}, {}},
        {"InventoryDailog", {{"ADShowNative", "109"}}, {}},
        {"HelpDailog", {}, {}},
        {"gamewindailog", {}, {}},  // names match exactly
    };
    for (const Case& c : cases) {
        eng::Entity* d = dialog<AdShowOnE>(*world_, c.name);
        // This read also clears the record, so the next one holds only what showing the dialog
        // sent.
        EXPECT_TRUE(sent().empty()) << c.name << ": nothing while hidden";
        d->setActive(true);
        EXPECT_EQ(sent(), c.onShow) << c.name;
        d->setActive(false);
        // Loading is the one row with a request on hiding: 102 goes out when it appears and 144
        // when it disappears. For the others an empty list proves that hiding is silent.
        EXPECT_EQ(sent(), c.onHide) << c.name;
        // Shown again, it fires again.
        d->setActive(true);
        EXPECT_EQ(sent(), c.onShow) << c.name;
    }
}

TEST_F(AdsTest, WinAdvertStillShowsWhenTheOperationRequestFails) {
    auto host = std::make_unique<FailingHost>("onReqOperate");
    // Kept before the move, since setBridge takes ownership; the pointer serves to read the calls
    // afterwards.
    FailingHost* h = host.get();
    world_->service<eng::HostLink>().setBridge(std::move(host));
    dialog<AdShowOnE>(*world_, "GameWinDailog")->setActive(true);
    dialog<AdShowBtn>(*world_, "LevelUnlockedPanel")->setActive(true);
    // FailingHost records a call before throwing, so the failed onReqOperate is listed too. The
    // advert request after it shows that the exception did not end either hook's sequence.
    EXPECT_EQ(h->sent, (Sent{{"onReqOperate", "3"},
                             {"TestADShowNative", "103"},
                             {"onReqOperate", "3"},
                             {"TestADShowNative", "103"}}));
    EXPECT_TRUE(logged(logs(), "operation request 3 failed in the host"));
}

TEST_F(AdsTest, ButtonPlacements) {
    dialog<AdShowBtn>(*world_, "OtherPanel")->setActive(true);
    // The same hook sends nothing under this name, so the requests below come from the name
    // LevelUnlockedPanel.
    EXPECT_TRUE(sent().empty());
    eng::Entity* unlocked = dialog<AdShowBtn>(*world_, "LevelUnlockedPanel");
    unlocked->setActive(true);
    EXPECT_EQ(sent(), (Sent{{"onReqOperate", "3"}, {"TestADShowNative", "103"}}));

    // The handlers as a button wired in content calls them.
    struct Case {
        const char* op;
        Sent want;
    };
    const Case cases[] = {
        {"show_01", {{"ADShowNative", "101"}}},
        {"show_05", {{"ADShowNative", "105"}}},
        {"show_06", {{"ADShowNative", "106"}}},
        {"show_08", {{"ADShowNative", "108"}}},
        {"show_09", {{"ADShowNative", "109"}}},
        {"showPause", {{"ADShowNative", "101"}, {"TestADShowNative", "101"}}},
    };
    AdShowBtn* b = unlocked->get<AdShowBtn>();
    for (const Case& c : cases) {
        const eng::OpInfo* op = b->typeInfo()->findOp(c.op);
        // Stops the test on an unknown operation name, because the next line dereferences op.
        ASSERT_TRUE(op) << c.op;
        op->call(*b, {});
        EXPECT_EQ(sent(), c.want) << c.op;
    }
}
