/*
 * Runs the lucky wheel, where a frame steps from box to box and stops on the prize. OnDrawPress
 * takes one draw, chooses the box and saves it as unpaid in a single wallet operation;
 * StartLuckyDraw reads that record back and Move animates towards it. OnTurnFinished pays the
 * prize and removes the record. If the spin never ends, the record remains and PayUnfinishedDraw
 * settles it when the main menu is set up. The saved values are the authority, and the fields and
 * labels only mirror them.
 */
#include "frontend/TurnPanel_New.h"

#include <optional>

#include "core/wallet/BrawnManager.h"
#include "core/wallet/keys.h"
#include "core/wallet/store.h"
#include "frontend/MainPanel.h"
#include "frontend/OddsPanel.h"
#include "frontend/UIManager1.h"
#include "frontend/chance_odds.h"
#include "frontend/small_panels.h"
#include "host/ads/ad_show.h"
#include "host/bridge/client_ide_system.h"
#include "platform/base/log.h"
#include "platform/base/random.h"

ENG_COMPONENT(TurnPanel_New)

namespace {
constexpr const game::keys::Key& kDrawTimesKey = game::keys::DrawTimes;
constexpr const game::keys::Key& kAllDrawTimesKey = game::keys::AllDrawTimes;

// The box a counted draw has won and not yet paid, if any.
std::optional<int> unpaidBox() {
    // The box is stored plus one so that 0 can mean nothing is owed: box 0 is kept as 1 and box 7
    // as 8.
    const int stored = game::prefs().getInt(game::keys::WheelUnpaid);
    return stored > 0 ? std::optional<int>(stored - 1) : std::nullopt;
}

void refreshMainMenu() {
    if (MainPanel* m = dynamic_cast<MainPanel*>(UIManager1::Instance().find("MainPanel"))) {
        m->ChangeBrawn();
        m->ChangeCoins();
    }
}
}  // namespace

void TurnPanel_New::Init() {
    labelBoxes();
    Rewardref();
    RefreshDrawTimes();
    RefreshDrawText();
    wire(closeBtn, [] { UIManager1::Instance().HidePanel<TurnPanel_New>(); });
    if (eng::Picture* f = transparentBox.get()) f->entity().setActive(false);
    wire(
        button, [this] { OnDrawPress(); }, false);
    wire(oddsBtn, [] { ShowWheelOdds(); });
}

void TurnPanel_New::ShowPanel() {
    PanelFadeIn();
}

void TurnPanel_New::HidePanel(std::function<void()> callback) {
    BasePanel::HidePanel(std::move(callback));
    AdShow::AdHome();
}

void TurnPanel_New::RefreshDrawTimes() {
    // The field is a copy for display; OnDrawPress checks and spends the saved number.
    DrawTimes = game::prefs().getInt(kDrawTimesKey);
    if (eng::Label* l = DrawTimesText.get())
        l->text = AdShow::AdFanYi("剩余次数: ", "Times: ") + std::to_string(DrawTimes);
}

void TurnPanel_New::RefreshDrawText() {
    if (eng::Label* l = DrawText.get())
        l->text = game::prefs().getInt(kDrawTimesKey) != 0 ? AdShow::AdFanYi("抽奖", "Draw")
                                                           : AdShow::AdFanYi("获取次数", "Reward Times");
}

void TurnPanel_New::GetDrawTimes() {
    ClientIdeSystem::Control(
        ClientIde::Video, "Draws", true, [self = eng::Handle<TurnPanel_New>(this)](bool ok) {
            if (!ok) {
                AdShow::AdAlert("获取机会失败!", "Lottery failed!");
                return;
            }
            // The draws are the player's even if the wheel was closed while the video
            // ran.
            game::walletOp("lucky wheel", [] { game::prefs().setInt(kDrawTimesKey, 5); });
            // The draws are already saved here, so a closed wheel just skips the label update and
            // reads the new number in its next Init.
            if (TurnPanel_New* p = self.get()) {
                p->RefreshDrawTimes();
                p->RefreshDrawText();
            }
            AdShow::AdAlert("获得五次抽奖次数!", "Obtain five lottery draws!");
        });
}

void TurnPanel_New::OnDrawPress() {
    // A press during a spin is ignored; it would otherwise overwrite the unpaid box before that
    // box is paid.
    if (isRotate) return;
    eng::PrefStore& prefs = game::prefs();
    if (prefs.getInt(kDrawTimesKey) <= 0) {
        GetDrawTimes();
        return;
    }
    // The prize is drawn and kept with the press: a spin cut short by a quit or a kill
    // is paid at the next start instead of being lost with its counted draw.
    game::walletOp("lucky wheel", [&] {
        prefs.setInt(kDrawTimesKey, prefs.getInt(kDrawTimesKey) - 1);
        // Raised before the comparison below, so the count already includes this draw: a stored 9
        // becomes 10, and this is the tenth draw.
        prefs.setInt(kAllDrawTimesKey, game::addCash(prefs.getInt(kAllDrawTimesKey), 1));  // stops at INT_MAX
        const int target =
            prefs.getInt(kAllDrawTimesKey) == chance::kWheelFixedDraw && prefs.getInt(game::keys::Pindo) != 1
                ? chance::kWheelFixedBox
                : randomNum(AA, chance::kWheelTotal);
        prefs.setInt(game::keys::WheelUnpaid, target + 1);
    });
    // Both labels read the store, so they are refreshed after the wallet operation has changed it.
    RefreshDrawTimes();
    RefreshDrawText();
    StartLuckyDraw();
}

int TurnPanel_New::randomNum(const std::vector<int>& rate, int total) {
    return chance::weightedDraw(rate, total, eng::dice());
}

void TurnPanel_New::StartLuckyDraw() {
    isRotate = true;
    // A counted draw must end in its prize: the wheel stays open until the frame stops.
    setCloseInteractable(false);
    // The target comes from the saved record and not from a parameter, so the box that is animated
    // is the one that will be paid.
    const int target = unpaidBox().value_or(-1);
    // Without a matching entry in boxList there is nothing to stop on, so the spin is skipped, the
    // wheel is unlocked and the prize is settled at once.
    if (target < 0 || target >= static_cast<int>(boxList.size()) || !boxList[size_t(target)]) {
        isRotate = false;
        setCloseInteractable(true);
        OnTurnFinished(target);
        return;
    }
    chooseBox = boxList[size_t(target)];
    if (eng::Picture* f = transparentBox.get()) f->entity().setActive(true);
    startRoutine(Move(target));
}

void TurnPanel_New::stepTo(eng::UiRect* box) {
    eng::Picture* f = transparentBox.get();
    if (!f || !box) return;
    // The slide takes kStep, the same interval Move waits between steps, so one move ends as the
    // next begins. frameAt_ is set right away and therefore names the box the frame is heading
    // for.
    tweens().move(f->entity(), box->entity().transform().localPosition(), kStep).linkTo(*this);
    for (size_t i = 0; i < boxList.size(); ++i)
        if (boxList[i].get() == box) frameAt_ = static_cast<int>(i);
}

// The frame finishes the lap from its last stop, makes two full laps and then walks to the target.
// With 8 boxes, index 3 and target 5 that is 5 + 16 + 6 = 27 timed steps.
eng::Routine TurnPanel_New::Move(int target) {
    // Steps are timed from the spin's start, so waits that end on a frame boundary do not add up.
    const eng::Clock& clock = world().clock();
    const double start = clock.time();
    int steps = 0;
    auto nextStep = [&clock, start, &steps] {
        // Each call advances steps and computes the due time from start, so step 10 is due at
        // start + 10 * kStep however late the earlier frames were. The tiny margin keeps a
        // rounding error from costing a whole extra frame.
        const double due = start + kStep * ++steps - 1e-9;
        return eng::Until{[&clock, due] { return clock.time() >= due; }};
    };
    const int n = static_cast<int>(boxList.size());
    for (int i = index; i < n; ++i) {
        stepTo(boxList[size_t(i)].get());
        co_await nextStep();
    }
    // Changed only after the opening partial lap, which still needs the old stop. The next spin
    // starts from here, and the same value is handed to OnTurnFinished.
    index = target;
    for (int lap = 0; lap < 2; ++lap)
        for (int i = 0; i < n; ++i) {
            stepTo(boxList[size_t(i)].get());
            co_await nextStep();
        }
    for (int i = 0; i < n; ++i) {
        // Once the frame stands on the drawn box it stays there for the rest of the lap.
        eng::UiRect* at = frameAt_ >= 0 ? boxList[size_t(frameAt_)].get() : nullptr;
        // The stop is recognised by position, so two boxes must not share one. If the target is
        // the last box, the frame already stands there after the full laps and the final lap adds
        // no wait.
        if (at && chooseBox &&
            at->entity().transform().localPosition() == chooseBox->entity().transform().localPosition()) {
            stepTo(chooseBox.get());
            continue;
        }
        stepTo(boxList[size_t(i)].get());
        co_await nextStep();
    }
    // PayUnfinishedDraw stays away while this is true. Nothing suspends between clearing it and
    // the payment below, so no other code can pay the same record in between.
    isRotate = false;
    setCloseInteractable(true);
    OnTurnFinished(index);
}

chance::Prize TurnPanel_New::payBox(int box) {
    chance::Prize prize = chance::wheelPrize(box);
    // The credit and the removal of the record form one operation: split apart, an exit between
    // them could pay the prize twice or lose it.
    game::walletOp("lucky wheel", [&] {
        BrawnManager& bm = BrawnManager::Instance();
        if (prize.type == 1) bm.AddCoins(prize.count);
        if (prize.type == 2) bm.AddBrawns(prize.count);
        game::prefs().remove(game::keys::WheelUnpaid);
    });
    return prize;
}

void TurnPanel_New::OnTurnFinished(int box) {
    // Paid before the popup opens, so leaving the game while it is shown costs the player nothing.
    chance::Prize prize = payBox(box);
    TipsPanel::Present(prize.type, prize.count, [self = eng::Handle<TurnPanel_New>(this)] {
        if (TurnPanel_New* p = self.get()) {
            p->Drawflag = true;
            p->setCloseInteractable(true);
            p->Rewardref();
        }
        refreshMainMenu();
    });
}

// Returns true only when a prize was paid here. MainPanel::Init calls it without a wheel being
// open, which is why it works from the saved record.
bool TurnPanel_New::PayUnfinishedDraw() {
    std::optional<int> box = unpaidBox();
    if (!box) return false;
    // A wheel still spinning pays its own prize when it stops.
    if (auto* wheel = dynamic_cast<TurnPanel_New*>(UIManager1::Instance().find("TurnPanel_New"));
        wheel && wheel->isRotate)
        return false;
    eng::logInfo("lucky wheel: paying the draw whose spin did not end (box ", *box, ")");
    chance::Prize prize = payBox(*box);
    TipsPanel::Present(prize.type, prize.count, [] { refreshMainMenu(); });
    return true;
}

void TurnPanel_New::Rewardref() {
    // Marks boxes whose weight in AA is 0, using child 2 of the box. Markers are switched on and
    // not off again, and the shorter of the two lists sets the end.
    for (size_t i = 0; i < boxList.size() && i < AA.size(); ++i)
        if (eng::UiRect* b = boxList[i].get(); b && AA[i] == 0)
            if (eng::Entity* marker = b->entity().child(2)) marker->setActive(true);
}

// The boxes show the prizes of the table the draw pays from: picture 0 of a box, amount 1.
void TurnPanel_New::labelBoxes() {
    for (size_t i = 0; i < boxList.size(); ++i) {
        eng::UiRect* b = boxList[i].get();
        if (!b) continue;
        // The position in boxList is the box number in the prize table, so reordering the list
        // changes which prize a box shows.
        chance::Prize prize = chance::wheelPrize(static_cast<int>(i));
        // Stamina uses sprite 1 and everything else sprite 0; if that sprite is not in the list,
        // the box keeps its current picture.
        size_t pic = prize.type == 2 ? 1 : 0;
        if (eng::Entity* icon = b->entity().child(0))
            if (auto* p = icon->get<eng::Picture>(); p && pic < sprites.size()) p->sprite = sprites[pic];
        if (eng::Entity* amount = b->entity().child(1))
            if (auto* l = amount->get<eng::Label>()) l->text = std::to_string(prize.count);
    }
}

void TurnPanel_New::setCloseInteractable(bool on) {
    if (eng::Button* b = closeBtn.get()) b->interactable = on;
}

void TurnPanel_New::describe(eng::Describe<TurnPanel_New>& d) {
    d.base<BasePanel>();
    d.field("obj", &TurnPanel_New::obj);
    d.field("closeBtn", &TurnPanel_New::closeBtn);
    d.field("dwId", &TurnPanel_New::dwId);
    d.field("Drawflag", &TurnPanel_New::Drawflag);
    d.field("transparentBox", &TurnPanel_New::transparentBox);
    d.field("boxList", &TurnPanel_New::boxList);
    d.field("button", &TurnPanel_New::button);
    d.field("oddsBtn", &TurnPanel_New::oddsBtn);
    d.field("isRotate", &TurnPanel_New::isRotate);
    d.field("index", &TurnPanel_New::index);
    d.field("DrawTimes", &TurnPanel_New::DrawTimes);
    d.field("DrawTimesText", &TurnPanel_New::DrawTimesText);
    d.field("DrawText", &TurnPanel_New::DrawText);
    d.field("AA", &TurnPanel_New::AA);
    d.field("sprites", &TurnPanel_New::sprites);
    d.op("RefreshDrawTimes", &TurnPanel_New::RefreshDrawTimes);
    d.op("RefreshDrawText", &TurnPanel_New::RefreshDrawText);
}
