/*
 * Runs a prize board whose cells can each be won once. Init rebuilds the board from the saved cell
 * flags and takes won ids out of dwIds, the list later draws pick from. A draw goes from the free
 * button or a finished video to drawOne, which pays, saves the flag and then uncovers the cell.
 * The saved flags outlive the panel while dwIds and drawCount belong to the open one, so a draw
 * has to update both the store and dwIds.
 */
#include "frontend/GirdPanel.h"

#include <algorithm>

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
#include "platform/animation/tween.h"
#include "platform/base/log.h"
#include "platform/base/random.h"

ENG_COMPONENT(GirdItem)
ENG_COMPONENT(GirdImg)
ENG_COMPONENT(GirdPanel)

namespace {
// One saved flag per cell id, 1 once the cell is won. Cover, picture and the closed-board path in
// AdDrawBox read the same key, so they agree on what is left.
std::string boxKey(int id) {
    return game::keys::GridCell.at(id);
}
void allReceived() {
    AdShow::AdAlert("恭喜已领取完全部九宫格奖励!",
                    "Congratulations on receiving all the Nine Palaces rewards!");
}
// Calls a parameterless operation of a panel by name, so a panel another screen brings needs no include.
void callOn(std::string_view panel, std::string_view op) {
    BasePanel* p = UIManager1::Instance().find(panel);
    // A panel that is not there, or an operation that is unknown or takes arguments, makes this a
    // silent no-op.
    if (!p || !p->typeInfo()) return;
    if (const eng::OpInfo* o = p->typeInfo()->findOp(op); o && o->arity == 0) o->call(*p, {});
}
}  // namespace

// The box is the cover over the prize: 0 shows it, 1 hides it, and other values are stored without
// touching it.
void GirdItem::UpdateState(int s) {
    state = s;
    if (eng::Entity* b = box.get()) {
        if (s == 0) b->setActive(true);
        if (s == 1) b->setActive(false);
    }
}

void GirdItem::describe(eng::Describe<GirdItem>& d) {
    d.field("id", &GirdItem::id);
    d.field("state", &GirdItem::state);
    d.field("box", &GirdItem::box);
}

// Needs type and state set beforehand: type picks the sprite, state decides whether the picture
// grows in at once. The scale starts at zero so a covered prize stays invisible until ShowImg.
void GirdImg::InitItem() {
    reward = entity().get<eng::Picture>();
    eng::Picture* p = reward.get();
    if (!p) return;
    if (auto* panel = dynamic_cast<GirdPanel*>(UIManager1::Instance().find("GirdPanel")))
        p->sprite = panel->GetImg(type);
    entity().transform().setLocalScale({0, 0, 0});
    if (state == 1) ShowImg();
}

void GirdImg::ShowImg() {
    auto& tw = world().service<eng::Tweens>();
    // The handle is resolved again on completion because the image may be destroyed while the
    // tween is running.
    tw.scale(entity(), 1.0f, 1.0).realTime().onComplete([h = eng::Handle<GirdImg>(this)] {
        if (GirdImg* g = h.get())
            if (eng::Picture* p = g->reward.get()) p->setNativeSize();
    });
}

void GirdImg::describe(eng::Describe<GirdImg>& d) {
    d.field("id", &GirdImg::id);
    d.field("type", &GirdImg::type);
    d.field("state", &GirdImg::state);
}

// Cells 1, 3, 5 and 7 show stamina, the rest coins. This chooses the picture alone; amount and
// payment come from chance::gridPrize, so both must agree on a cell's type.
int GirdPanel::GetDrawType(int dwId) {
    return dwId == 1 || dwId == 3 || dwId == 5 || dwId == 7 ? 2 : 1;
}

eng::Sprite GirdPanel::GetImg(int type) const {
    // Type 2 maps to sprite 1 and other types to sprite 0. A sprite list that is too short gives
    // an empty sprite instead of an out-of-range read.
    size_t i = type == 2 ? 1 : 0;
    return i < sprites.size() ? sprites[i] : eng::Sprite{};
}

void GirdPanel::Init() {
    eng::PrefStore& prefs = game::prefs();
    for (auto& ref : Items) {
        GirdItem* item = ref.get();
        if (!item) continue;
        item->state = prefs.getInt(boxKey(item->id));
        item->UpdateState(item->state);
        if (item->state == 1) std::erase(dwIds, item->id);
    }
    for (auto& ref : imgs) {
        GirdImg* img = ref.get();
        if (!img) continue;
        img->type = GetDrawType(img->id);
        img->state = prefs.getInt(boxKey(img->id));
        img->InitItem();
        if (eng::Entity* amount = img->entity().findChild("Amount"))
            if (auto* l = amount->get<eng::Label>())
                l->text = std::to_string(chance::gridPrize(img->id).count);
    }
    wire(closeBtn, [] { UIManager1::Instance().HidePanel<GirdPanel>(); });
    if (eng::Button* b = openBtn.get()) b->entity().setActive(false);
    wire(openBtn, [this] { AdDrawBox(); });
    wire(freeBtn, [this] { DrawBox(); });
    wire(oddsBtn, [this] { ShowGirdOdds(dwIds); });
    // Has to follow the hiding of openBtn above, which would otherwise undo it. With seven or
    // fewer cells left the board starts on the video button.
    if (dwIds.size() <= 7) offerVideo();
}

void GirdPanel::ShowPanel() {
    PanelFadeIn();
    AdShow::AdOther();
}

void GirdPanel::offerVideo() {
    if (eng::Button* b = openBtn.get()) b->entity().setActive(true);
    if (eng::Button* b = freeBtn.get()) b->entity().setActive(false);
}

// Needs a non-empty dwIds, which both callers check first. The id is held in a local because
// OnDraw removes it from the list before the cover and picture are looked up by id.
void GirdPanel::drawOne() {
    int id = chance::gridPick(dwIds, eng::dice());
    OnDraw(id);
    for (auto& ref : Items)
        if (GirdItem* item = ref.get(); item && item->id == id) item->UpdateState(1);
    for (auto& ref : imgs)
        if (GirdImg* img = ref.get(); img && img->id == id) img->ShowImg();
}

void GirdPanel::DrawBox() {
    if (dwIds.empty()) {
        allReceived();
        return;
    }
    // With the limit at 2, the first press draws, and the second draws and then swaps the free
    // button for the video button. The empty check comes first, so a finished board does not use
    // up a count.
    ++drawCount;
    if (drawCount <= drawLimitCount) drawOne();
    if (drawCount == drawLimitCount) offerVideo();
}

void GirdPanel::AdDrawBox() {
    ClientIdeSystem::Control(ClientIde::Video, "GirdDraw", true,
                             [self = eng::Handle<GirdPanel>(this)](bool ok) {
                                 if (!ok) {
                                     AdShow::AdAlert("进行抽奖失败!", "Failed to draw lottery!");
                                     return;
                                 }
                                 if (GirdPanel* p = self.get()) {
                                     if (p->dwIds.empty())
                                         allReceived();
                                     else
                                         p->drawOne();
                                     return;
                                 }
                                 // The board was closed while the video ran: the watched draw is still paid,
                                 // from the stored board.
                                 std::vector<int> covered;
                                 for (int id = 0; id < 9; ++id)
                                     if (game::prefs().getInt(boxKey(id)) != 1) covered.push_back(id);
                                 // payCell is static and needs no open board; the next Init finds
                                 // the flag it saved and shows the cell as won.
                                 if (covered.empty())
                                     allReceived();
                                 else
                                     payCell(chance::gridPick(covered, eng::dice()));
                             });
}

void GirdPanel::OnDraw(int dwId) {
    payCell(dwId);
    std::erase(dwIds, dwId);
}

void GirdPanel::payCell(int dwId) {
    chance::Prize prize = chance::gridPrize(dwId);
    // The prize and its won cell land together: a kill between two flushes would
    // pay the prize and leave the cell to be won again.
    game::walletOp("nine-cell draw", [&] {
        BrawnManager& bm = BrawnManager::Instance();
        // Type 2 is credited as stamina and everything else as coins.
        if (prize.type == 2)
            bm.AddBrawns(prize.count);
        else
            bm.AddCoins(prize.count);
        game::prefs().setInt(boxKey(dwId), 1);
    });
    TipsPanel::Present(prize.type, prize.count, [] {
        callOn("MainPanel", "ChangeCoins");
        callOn("MainPanel", "ChangeBrawn");
        callOn("GunShopPanel", "ChangeCoins");
    });
}

void GirdPanel::describe(eng::Describe<GirdPanel>& d) {
    d.base<BasePanel>();
    d.field("closeBtn", &GirdPanel::closeBtn);
    d.field("openBtn", &GirdPanel::openBtn);
    d.field("freeBtn", &GirdPanel::freeBtn);
    d.field("oddsBtn", &GirdPanel::oddsBtn);
    d.field("Items", &GirdPanel::Items);
    d.field("imgs", &GirdPanel::imgs);
    d.field("sprites", &GirdPanel::sprites);
    d.field("dwIds", &GirdPanel::dwIds);
    d.field("drawCount", &GirdPanel::drawCount);
    d.field("drawLimitCount", &GirdPanel::drawLimitCount);
}
