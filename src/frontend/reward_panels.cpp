/*
 * Hands out stamina, coins, machine-gun rounds and sign-in rewards from four panels. Apart from
 * the daily sign-in, each reward goes through front::rewardVideo: the success callback pays inside
 * a walletOp, then updates what is on screen, and the failure callback only shows a message. A
 * callback that wants its panel holds a handle, because the panel may close while the video plays.
 * The calendar lives in the preferences as a count, a first day and seven records; load works out
 * the day states from them, and signing writes them back and loads again.
 */
#include "frontend/reward_panels.h"

#include <algorithm>
#include <cstdio>

#include "core/wallet/BrawnManager.h"
#include "core/wallet/keys.h"
#include "core/wallet/store.h"
#include "frontend/UIManager1.h"
#include "frontend/wallet_ops.h"
#include "host/ads/ad_show.h"
#include "platform/base/log.h"
#include "platform/base/wall_clock.h"
#include "platform/scene/entity.h"
#include "platform/scene/world.h"

ENG_COMPONENT(BrawnPanel)
ENG_COMPONENT(GetCoinsPanel)
ENG_COMPONENT(SummaGiftPanel)
ENG_COMPONENT(SignPanel)

// Free stamina

void BrawnPanel::Init() {
    wire(noBtn, [] { UIManager1::Instance().HidePanel<BrawnPanel>(); });
    wire(freeBtn, [this] { GetBrawn(); });
}

// Neither callback uses the panel object, so the stamina is paid even if the panel has closed
// meanwhile. After a failure the panel is not hidden, and the player can try again.
void BrawnPanel::GetBrawn() {
    front::rewardVideo(
        "Brawns",
        [] {
            game::walletOp("free stamina", [] { BrawnManager::Instance().AddBrawns(10); });
            // Comes after the payment, so the display picks up the new amount.
            front::refreshBrawn();
            UIManager1::Instance().HidePanel<BrawnPanel>();
            AdShow::AdAlert("恭喜成功领取10体力!", "Congratulations on successfully get 10 brawns!");
        },
        [] { AdShow::AdAlert("领取体力失败!", "Failed to collect brawns!"); });
}

void BrawnPanel::ShowPanel() {
    PanelFadeIn();
    AdShow::AdCom();
}

void BrawnPanel::HidePanel(std::function<void()> callback) {
    BasePanel::HidePanel(std::move(callback));
    AdShow::AdHome();
}

void BrawnPanel::describe(eng::Describe<BrawnPanel>& d) {
    d.base<BasePanel>();
    d.field("noBtn", &BrawnPanel::noBtn);
    d.field("freeBtn", &BrawnPanel::freeBtn);
    d.op("GetBrawn", &BrawnPanel::GetBrawn);
}

// Free coins

void GetCoinsPanel::Init() {
    wire(noBtn, [] { UIManager1::Instance().HidePanel<GetCoinsPanel>(); });
    wire(freeBtn, [this] { GetCoins(); });
}

// Follows the same path as BrawnPanel::GetBrawn, paying coins and refreshing the coin display
// instead.
void GetCoinsPanel::GetCoins() {
    front::rewardVideo(
        "Coins",
        [] {
            game::walletOp("free coins", [] { BrawnManager::Instance().AddCoins(20000); });
            front::refreshCoins();
            UIManager1::Instance().HidePanel<GetCoinsPanel>();
            AdShow::AdAlert("恭喜成功领取20000金币!", "Congratulations on successfully get 20000 coins!");
        },
        [] { AdShow::AdAlert("领取金币失败!", "Failed to collect coins!"); });
}

void GetCoinsPanel::ShowPanel() {
    PanelFadeIn();
    AdShow::AdCom();
}

void GetCoinsPanel::HidePanel(std::function<void()> callback) {
    BasePanel::HidePanel(std::move(callback));
    AdShow::AdHome();
}

void GetCoinsPanel::describe(eng::Describe<GetCoinsPanel>& d) {
    d.base<BasePanel>();
    d.field("noBtn", &GetCoinsPanel::noBtn);
    d.field("freeBtn", &GetCoinsPanel::freeBtn);
    d.op("GetCoins", &GetCoinsPanel::GetCoins);
}

// Big gift

void SummaGiftPanel::Init() {
    // A gift taken earlier must show as taken as soon as the panel is set up.
    Refresh();
    wire(closeBtn, [] {
        // Called from the close button here, while the other panels in this file call it in
        // HidePanel.
        AdShow::AdHome();
        UIManager1::Instance().HidePanel<SummaGiftPanel>();
    });
    wire(rewardBtn, [this] { RewardBtn(); });
}

void SummaGiftPanel::Refresh() {
    const bool taken = game::prefs().getInt(game::keys::BigGiftTaken) == 1;
    eng::Button* b = rewardBtn.get();
    // Only ever locks the button; nothing here unlocks it, as a taken gift stays taken.
    if (taken && b) b->interactable = false;
    if (eng::Label* l = rewardText.get())
        l->text = taken ? AdShow::AdFanYi("已领取", "Rewarded") : AdShow::AdFanYi("领取", "Reward");
    // The mark is found by position, as the button's second child, so the order of children in the
    // layout matters. It shows until the gift is taken.
    if (b)
        if (eng::Entity* mark = b->entity().child(1)) mark->setActive(!taken);
}

void SummaGiftPanel::RewardBtn() {
    front::rewardVideo(
        "buy",
        [self = eng::Handle<SummaGiftPanel>(this)] {
            AdShow::AdAlert("奖励获取成功", " Rewarded for successfully");
            game::walletOp("big gift", [] {
                eng::PrefStore& prefs = game::prefs();
                // addCash stops at INT_MAX, so a huge stock of rounds cannot wrap to a negative
                // number.
                prefs.setInt(game::keys::MachineGunAmmo,
                             game::addCash(prefs.getInt(game::keys::MachineGunAmmo), 200));
                // Written in the same wallet operation as the rounds, so payment and flag belong
                // together.
                prefs.setInt(game::keys::BigGiftTaken, 1);
            });
            // Locks the button at once if the panel is still there; otherwise the next Init reads
            // the flag.
            if (SummaGiftPanel* p = self.get()) p->Refresh();
        },
        [] { AdShow::AdAlert("奖励获取失败", "Watch videos to earn rewards"); });
}

void SummaGiftPanel::ShowPanel() {
    PanelFadeIn();
    AdShow::AdOther();
}

void SummaGiftPanel::HidePanel(std::function<void()> callback) {
    BasePanel::HidePanel(std::move(callback));
}

void SummaGiftPanel::describe(eng::Describe<SummaGiftPanel>& d) {
    d.base<BasePanel>();
    d.field("closeBtn", &SummaGiftPanel::closeBtn);
    d.field("rewardBtn", &SummaGiftPanel::rewardBtn);
    d.field("rewardText", &SummaGiftPanel::rewardText);
    d.op("RewardBtn", &SummaGiftPanel::RewardBtn);
    d.op("Refresh", &SummaGiftPanel::Refresh);
}

// Sign-in calendar

std::string SignPanel::dayText(std::chrono::system_clock::time_point t) {
    // The date is the first ten characters of the formatted time, the same length parseDay insists
    // on.
    return eng::WallClock::format(t).substr(0, 10);
}

std::optional<std::chrono::system_clock::time_point> SignPanel::parseDay(std::string_view text) {
    // Empty or cut-off text is refused here, and dayIndex then treats the key as damaged.
    if (text.size() != 10) return std::nullopt;
    // Noon: no daylight-saving change skips it.
    return eng::WallClock::parse(std::string(text) + " 12:00:00");
}

std::chrono::system_clock::time_point SignPanel::now() {
    return world().wallClock().now();
}

int SignPanel::RewardOf(int dayIndex) {
    static constexpr int kRewards[] = {2000, 4000, 6000, 7000, 9000, 10000, 30000};
    // Index 0 gives 2000, index 6 gives 30000, and -1 or 7 gives 200. Being static, it can still
    // price a day for BuSign after the panel has gone.
    return dayIndex >= 0 && dayIndex < 7 ? kRewards[dayIndex] : 200;
}

// Counts the days from the stored first day to today, so a first day two days back gives 2. The
// result has no upper limit here; load caps it. An unreadable or future first day is replaced by
// today in the preferences, so this call can write as well as read.
int SignPanel::dayIndex() {
    eng::PrefStore& prefs = game::prefs();
    const std::string first = prefs.getString(game::keys::SignInFirstDay);
    std::optional<std::chrono::system_clock::time_point> start = parseDay(first);
    if (!start) {
        // Only this panel writes the key; a damaged one restarts the count from today
        // so the calendar moves on tomorrow instead of standing still.
        eng::logWarning("sign-in: the first day \"", first,
                        "\" cannot be read; today counts as the first day");
        game::walletOp("sign-in", [&] { prefs.setString(game::keys::SignInFirstDay, dayText(now())); });
        return 0;
    }
    if (const int days = AdShow::AdDayDiff(*start, now()); days >= 0) return days;
    // A first day after today (a clock set back) counts as today: otherwise the week would
    // stand still until the clock caught up with it.
    eng::logWarning("sign-in: the first day \"", first,
                    "\" lies in the future; today counts as the first day");
    game::walletOp("sign-in", [&] { prefs.setString(game::keys::SignInFirstDay, dayText(now())); });
    return 0;
}

void SignPanel::Init() {
    load(true);
}

// Init passes true; the reloads after signing pass false, so the close button is not wired again
// each time.
void SignPanel::load(bool wireClose) {
    if (wireClose) wire(closeBtn, [] { UIManager1::Instance().HidePanel<SignPanel>(); });
    eng::PrefStore& prefs = game::prefs();
    diffDay = 0;
    // Before the first sign-in there is no first day to read, so dayIndex is not asked and cannot
    // log or repair anything. With rewardDay 7, nine days after the start still gives 7, meaning
    // the week is over.
    if (prefs.getInt(game::keys::SignInCount) > 0) diffDay = std::min(dayIndex(), rewardDay);
    checkInRecords.assign(7, 0);
    for (int i = 0; i < 7; ++i) {
        // Any stored value other than Signed reads as Open; Future is worked out afresh from
        // today. With diffDay 2 and only day 0 signed, index 1 is Open (missed), 2 is Open (today)
        // and 3 to 6 are Future.
        checkInRecords[i] = prefs.getInt(game::keys::SignInRecord.at(i)) == Signed ? Signed : Open;
        if (i > diffDay && checkInRecords[i] != Signed) checkInRecords[i] = Future;
    }
    for (size_t i = 0; i < checkInButtons.size() && i < checkInRecords.size(); ++i) {
        eng::Entity* day = checkInButtons[i].get();
        if (!day) continue;
        const int state = checkInRecords[i];
        // When the week is over diffDay is 7 and matches no button, so no day is marked as today.
        const bool today = static_cast<int>(i) == diffDay;
        bool future = false, todayMark = false, signedMark = false;
        // Signed is tested first, so today shows its signed marker once it has been collected.
        if (state == Signed)
            signedMark = true;
        else if (today)
            todayMark = true;
        else if (state == Future)
            future = true;
        // A missed day shows none of the three markers but its make-up button (child 2).
        if (eng::Entity* c = day->child(2)) c->setActive(!future && !todayMark && !signedMark);
        if (eng::Entity* c = day->child(3)) c->setActive(future);
        if (eng::Entity* c = day->child(4)) c->setActive(todayMark);
        if (eng::Entity* c = day->child(5)) c->setActive(signedMark);
    }
    if (eng::Button* b = newCycleBtn.get()) b->entity().setActive(diffDay >= rewardDay);
}

// Only signed days are stored: "future" is how a day looks from today, and a
// stored one would hide a missed day's make-up button once that day has passed.
void SignPanel::storeRecords() {
    eng::PrefStore& prefs = game::prefs();
    for (int i = 0; i < 7; ++i)
        prefs.setInt(game::keys::SignInRecord.at(i), checkInRecords[i] == Signed ? Signed : Open);
}

// Signs the day held in diffDay; `id` is only noted in signId and does not choose the day.
void SignPanel::Sign(int id) {
    signId = id - 1;
    eng::PrefStore& prefs = game::prefs();
    const int count = prefs.getInt(game::keys::SignInCount);
    const bool newWeek = count >= 1 && diffDay >= rewardDay;
    // Day 0 with a count of at least 1 means the first day is today and has already been signed.
    if (count >= 1 && diffDay <= 0) {
        AdShow::AdAlert("今日已签到!", "Signed in!");
        return;
    }
    game::walletOp("sign-in", [&] {
        // Has to come before the lookup below: diffDay is 7 here when rewardDay is 7, one past the
        // last record. After the reset, today becomes day 0 of a clean week.
        if (newWeek) {
            checkInRecords.assign(7, Open);
            diffDay = 0;
        }
        int& today = checkInRecords[diffDay];
        // A day already signed falls through, so pressing again pays nothing.
        if (today == Open || today == Future) {
            today = Signed;
            prefs.setInt(game::keys::SignInCount, game::addCash(count, 1));  // stops at INT_MAX
            // Only day 0 moves the start of the week. Signing at index 2 pays 6000 and keeps the
            // stored day, so the following day still counts as index 3.
            if (diffDay == 0) prefs.setString(game::keys::SignInFirstDay, dayText(now()));
            GetReward(diffDay);
        }
        storeRecords();
    });
    load(false);
}

void SignPanel::BuSign(int id) {
    signId = id - 1;
    // Numbers 1 to 7 pass; 0 and 8 are turned away before they can index the records.
    if (signId < 0 || signId >= 7) {
        eng::logWarning("sign-in: there is no day ", id, " to make up");
        return;
    }
    // A copy for the callback, since signId may change before the video ends.
    const int day = signId;
    front::rewardVideo(
        "sign",
        [self = eng::Handle<SignPanel>(this), day] {
            // The video may end after the panel closed: the day is paid all the same.
            game::walletOp("make-up sign-in", [&] {
                // Goes straight to the preferences, so it works without the panel. The count and
                // the first day stay as they are: making up a day does not shift the week.
                game::prefs().setInt(game::keys::SignInRecord.at(day), Signed);
                if (SignPanel* p = self.get()) {
                    // The open panel's copy must change too, or storeRecords would write this day
                    // back as Open.
                    p->checkInRecords[day] = Signed;
                    p->storeRecords();
                    p->GetReward(day);
                } else {
                    // Without the panel the coins are paid directly and no message appears.
                    BrawnManager::Instance().AddCoins(RewardOf(day));
                    front::refreshCoins();
                }
            });
            if (SignPanel* p = self.get()) p->load(false);
        },
        [] {
            AdShow::AdAlert("观看完整视频才能补签成功!",
                            "Only by watching the complete video can the endorsement be successful!");
        });
}

// Pays and announces, but leaves the records alone; Sign and BuSign mark the day before calling
// it.
void SignPanel::GetReward(int today) {
    const int amount = RewardOf(today);
    BrawnManager::Instance().AddCoins(amount);
    front::refreshCoins();
    const std::string n = std::to_string(amount);
    AdShow::AdAlert("恭喜签到获得 " + n + " 金币奖励!",
                    "Congratulations on signing get " + n + " coin rewards!");
}

void SignPanel::ShowPanel() {
    PanelFadeIn();
    AdShow::AdOther();
}

void SignPanel::HidePanel(std::function<void()> callback) {
    BasePanel::HidePanel(std::move(callback));
    AdShow::AdHome();
}

void SignPanel::describe(eng::Describe<SignPanel>& d) {
    d.base<BasePanel>();
    d.field("closeBtn", &SignPanel::closeBtn);
    d.field("newCycleBtn", &SignPanel::newCycleBtn);
    d.field("checkInButtons", &SignPanel::checkInButtons);
    d.field("checkInRecords", &SignPanel::checkInRecords);
    d.field("diffDay", &SignPanel::diffDay);
    d.field("signId", &SignPanel::signId);
    // Days index the week's seven records.
    d.field("rewardDay", &SignPanel::rewardDay, 1, 7);
    d.op("Sign", &SignPanel::Sign);
    d.op("BuSign", &SignPanel::BuSign);
    // Takes a 0-based day index, whereas Sign and BuSign take a day number from 1.
    d.op("GetReward", &SignPanel::GetReward);
}
