/*
 * Checks the components that show or hide entrances by the host's channel record. On start a
 * switch asks for the record and leaves a callback in a queue. Each answer serves the oldest
 * callback, which then acts on every entrance of its own kind, hidden ones included. So the order
 * in which entrances are created and started decides which answer reaches which switch.
 */
#include "host/ads/ad_switches.h"

#include "core/language/language.h"
#include "host/ads_fixture.h"

namespace {
// Only creates the entity with its switch; the request goes out when the caller next runs
// frames().
template <class Switch>
eng::Entity* entrance(eng::World& w, const std::string& name, bool active = true) {
    eng::Entity* e = w.create(name);
    e->add<Switch>();
    e->setActive(active);
    return e;
}
}  // namespace

TEST_F(AdsTest, OppoChannelsHideEveryTurnEntrance) {
    eng::Entity* a = entrance<AdShowTurn>(*world_, "TurnA");
    eng::Entity* b = entrance<AdShowTurn>(*world_, "TurnB");
    frames();  // start: each asks for the channel
    EXPECT_EQ(sent(), (Sent{{"onChannelInfo", ""}, {"onChannelInfo", ""}}));
    EXPECT_EQ(receiver_->ActionCh.size(), 2u);

    // One answer acts on every entrance of the kind.
    answer("callChannel", R"({"channelName": "oppo_rpk"})");
    EXPECT_FALSE(a->activeSelf());
    EXPECT_FALSE(b->activeSelf());
    // The second answer reaches the hidden ones too.
    answer("callChannel", R"({"channelName": "vivo"})");
    EXPECT_TRUE(a->activeSelf());
    EXPECT_TRUE(b->activeSelf());

    // The earlier answers used up the waiting callbacks, so each round needs a new entrance to ask
    // again. The two oppo names hide all entrances, xiaomi shows them.
    for (std::string channel : {"oppo", "oppo_o_rpk", "xiaomi"}) {
        entrance<AdShowTurn>(*world_, "Turn-" + channel);  // one more listener
        frames();
        answer("callChannel", eng::cat(R"({"channelName": ")", channel, R"("})"));
        // The search has to take in inactive entrances, since after an oppo answer there are no
        // others to check.
        for (AdShowTurn* t : world_->findAll<AdShowTurn>(true))
            EXPECT_EQ(t->entity().activeSelf(), channel == "xiaomi") << channel;
    }
}

TEST_F(AdsTest, EachSwitchActsOnItsOwnKindWithTheAnswerItWasServed) {
    eng::Entity* icon = entrance<AdShowIcon>(*world_, "Icon");
    eng::Entity* side = entrance<AdShowSideBar>(*world_, "Side");
    frames();
    // The first answer serves the icon switch, which asked first; the side card is not its kind.
    answer("callChannel", R"({"showAdIcon": false, "showSideCard": false})");
    EXPECT_FALSE(icon->activeSelf());
    EXPECT_TRUE(side->activeSelf());
    // This answer goes to the side card's request. Its showAdIcon is not read, so the icon stays
    // hidden, and the missing showSideCard hides the side card.
    answer("callChannel", R"({"showAdIcon": true})");  // absent keys read false
    EXPECT_FALSE(icon->activeSelf());
    EXPECT_FALSE(side->activeSelf());
    // A later request of the icon kind shows it again.
    entrance<AdShowIcon>(*world_, "Icon2");
    frames();
    answer("callChannel", R"({"showAdIcon": true})");
    // The first icon is checked, not the new one: the answer to Icon2's request acts on both.
    EXPECT_TRUE(icon->activeSelf());
}

TEST_F(AdsTest, SettingsViewShowsTheEntriesTheChannelAllows) {
    Language saved = LanguageManager::mLanguage;
    eng::Entity* view = world_->create("Settings");
    // The view stays inactive until its references are set, so its switch does not start with
    // empty ones.
    view->setActive(false);
    auto* v = view->add<AdShowView>();
    v->policyButton = world_->create("Policy", view);
    v->moreButton = world_->create("More", view);
    v->resButton = world_->create("Logout", view);
    v->emailText = world_->create("Email", view)->add<eng::Label>();
    view->setActive(true);
    frames();

    // Set before the answer, because the address line is written when the record arrives.
    LanguageManager::mLanguage = Language::Chinese;
    answer("callChannel", R"({"ysclBtn": true, "moreGames": false, "showLogout": true, "showMail": true,
                              "mail": "help@example.com"})");
    EXPECT_TRUE(v->policyButton->activeSelf());
    EXPECT_FALSE(v->moreButton->activeSelf());
    EXPECT_TRUE(v->resButton->activeSelf());
    EXPECT_TRUE(v->emailText->entity().activeSelf());
    EXPECT_EQ(v->emailText->text, "客服邮箱:help@example.com");
    LanguageManager::mLanguage = Language::English;
    EXPECT_EQ(contactLine("help@example.com"), "Email:help@example.com");
    // The language is a static shared by all tests, so the earlier one is put back.
    LanguageManager::mLanguage = saved;

    // Discards the messages sent so far, such as the channel request, to leave only those of the
    // four clicks.
    sent();
    v->OnClickPolicyButton();
    v->OnClickMoreButton();
    v->OnClickQuitButton();
    v->OnClickLogoutButton();
    EXPECT_EQ(sent(),
              (Sent{{"YinSiZhengCe", ""}, {"ADShowMoreExciting", ""}, {"ADShowQuit", ""}, {"onLogout", ""}}));
}

TEST_F(AdsTest, IconAdvertEntranceAsksForItsAdvertAtStart) {
    world_->create("IconView")->add<AdShowNotBtnView>();
    // Adding the component sends nothing; the request waits for the first frame. Unlike the
    // switches, this entrance asks for no channel record.
    EXPECT_TRUE(sent().empty());
    frames();
    EXPECT_EQ(sent(), (Sent{{"showIconNavtive", "0_100"}}));
    EXPECT_TRUE(receiver_->ActionCh.empty());
}
