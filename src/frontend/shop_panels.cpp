/*
 * Runs the ammunition, coin-skin, gun and video-skin shops, and shows the chosen wear on a
 * character. A click on a skin or ammunition row climbs the entity tree to the shop that holds it,
 * which checks the request, changes coins and stored values inside walletOp, and redraws from the
 * store. The preference store is therefore the source of truth, and the state fields on the rows
 * are copies for display. The two skin catalogues share one rule, that a single skin is worn, so
 * putting on a skin in one resets the other. Guns work differently: ownership is stored per gun,
 * while one number names the gun in hand.
 */
#include "frontend/shop_panels.h"

#include "core/wallet/BrawnManager.h"
#include "core/wallet/keys.h"
#include "core/wallet/store.h"
#include "frontend/BKMusic.h"
#include "frontend/UIManager1.h"
#include "frontend/level_panels.h"
#include "frontend/reward_panels.h"
#include "frontend/small_panels.h"
#include "frontend/wallet_ops.h"
#include "host/ads/ad_show.h"
#include "platform/base/log.h"
#include "platform/scene/entity.h"

ENG_COMPONENT(SkinItem)
ENG_COMPONENT(ShopPanel)
ENG_COMPONENT(SkinShopPanel)
ENG_COMPONENT(GunsItem)
ENG_COMPONENT(GunShopPanel)
ENG_COMPONENT(UnlockSkinItem)
ENG_COMPONENT(UnlockSkinShopPanel)
ENG_COMPONENT(WearItem)
ENG_COMPONENT(WearEquip)
ENG_COMPONENT(SkinAmmo)

namespace {

void show(eng::Entity* e, bool on) {
    if (e) e->setActive(on);
}
// Switches the whole entity that carries the component, so a button disappears together with
// whatever hangs below it.
template <class T>
void show(eng::Ref<T>& r, bool on) {
    if (T* c = r.get()) show(&c->entity(), on);
}
// Entity references need their own overload: the template asks its target for entity(), while here
// the target is the entity itself.
void show(eng::Ref<eng::Entity>& r, bool on) {
    show(r.get(), on);
}

// An unset label is skipped, which lets a row leave out labels it has no use for.
void setText(eng::Ref<eng::Label>& label, std::string text) {
    if (eng::Label* l = label.get()) l->text = std::move(text);
}

void coinLabel(eng::Ref<eng::Label>& label) {
    setText(label, std::to_string(BrawnManager::Instance().Coins()));
}

// The price block, buy, use and in-use marker of a row for state s; other states change nothing.
void drawRow(int s, eng::Ref<eng::Entity>& priceObj, eng::Ref<eng::Button>& buy, eng::Ref<eng::Button>& use,
             eng::Ref<eng::Button>& used) {
    if (s < 0 || s > 2) return;
    show(priceObj, s == 0);
    show(buy, s == 0);
    show(use, s == 1);
    show(used, s == 2);
}

}  // namespace

// Rows

RowShop* SkinItem::shop() {
    for (eng::Entity* e = &entity(); e; e = e->parent()) {
        if (auto* s = e->get<ShopPanel>()) return s;
        if (auto* s = e->get<SkinShopPanel>()) return s;
    }
    return nullptr;
}

void SkinItem::onStart() {
    setText(priceText, "X" + std::to_string(price));
    // Skin rows pass through here too. Their id may match a pack, but with no num label the text
    // goes nowhere.
    RefreshAmmo(id);
    // A row asks the shop it sits in, so a skin row buys a skin, not ammunition.
    if (eng::Button* b = buyBtn.get())
        b->addListener([this] {
            if (RowShop* s = shop()) s->Buy(id);
        });
    if (eng::Button* b = UseBtn.get())
        b->addListener([this] {
            if (RowShop* s = shop()) s->Use(id);
        });
}

// The argument picks the ammunition type and need not be this row's id; RefItem passes the row's
// position in the list.
void SkinItem::RefreshAmmo(int n) {
    const ShopPanel::Pack* pack = ShopPanel::packOf(n);
    if (!pack) return;
    setText(num, AdShow::AdFanYi("已拥有: ", "Have: ") + std::to_string(game::prefs().getInt(pack->key)));
}

// The value is kept even when it lies outside 0..2, but the buttons then stay as they were.
void SkinItem::UpdateState(int s) {
    state = s;
    drawRow(s, priceObj, buyBtn, UseBtn, UsedBtn);
}

void SkinItem::describe(eng::Describe<SkinItem>& d) {
    d.field("id", &SkinItem::id);
    d.field("num", &SkinItem::num);
    d.field("price", &SkinItem::price);
    d.field("state", &SkinItem::state);
    d.field("priceObj", &SkinItem::priceObj);
    d.field("priceText", &SkinItem::priceText);
    d.field("buyBtn", &SkinItem::buyBtn);
    d.field("UseBtn", &SkinItem::UseBtn);
    d.field("UsedBtn", &SkinItem::UsedBtn);
    d.op("UpdateState", &SkinItem::UpdateState);
    d.op("RefreshAmmo", &SkinItem::RefreshAmmo);
}

// Ammunition shop

const ShopPanel::Pack* ShopPanel::packOf(int id) {
    static constexpr Pack kPacks[] = {{game::keys::RifleAmmo.name, 50},
                                      {game::keys::MissileAmmo.name, 20},
                                      {game::keys::MachineGunAmmo.name, 200}};
    return id >= 0 && id < 3 ? &kPacks[id] : nullptr;
}

void ShopPanel::Init() {
    ChangeCoins();
    wire(CloseBtn, [] { UIManager1::Instance().HidePanel<ShopPanel>(); });
    wire(GetCoinsBtn, [] { UIManager1::Instance().ShowPanel<GetCoinsPanel>(); });
    wire(skinShopBtn, [] { UIManager1::Instance().ShowPanel<SkinShopPanel>(); });
    wire(gunShopBtn, [] { UIManager1::Instance().ShowPanel<GunShopPanel>(); });
    wire(videoSkinShopBtn, [] { UIManager1::Instance().ShowPanel<UnlockSkinShopPanel>(); });
    // States are read under each row's own id, not its place in the list, and empty slots are
    // skipped.
    for (auto& row : skinItems)
        if (SkinItem* r = row.get())
            r->UpdateState(game::prefs().getInt(front::itemKey(SaveSkinName, r->id)));
}

// The id is used both as a position in skinItems and as a pack number, so the rows must be listed
// in id order. Row and pack are checked before the coins, so a refused purchase costs nothing.
void ShopPanel::Buy(int id) {
    buttonSound();
    SkinItem* row = id >= 0 && id < static_cast<int>(skinItems.size()) ? skinItems[id].get() : nullptr;
    const Pack* pack = packOf(id);
    if (!row || !pack) {
        // Coins for a row that adds nothing would be taken for nothing.
        eng::logWarning("ammunition shop: row ", id, " sells nothing; no coins taken");
        return;
    }
    BrawnManager& bm = BrawnManager::Instance();
    // Having exactly the price is enough: 50 coins buy a pack costing 50, while 49 open the coin
    // panel instead.
    if (bm.Coins() < row->price) {
        UIManager1::Instance().ShowPanel<GetCoinsPanel>();
        return;
    }
    // Payment and rounds belong in the same walletOp, so keep them together. The lambda captures
    // locals by reference and the code below reads the results, so it has to run before walletOp
    // returns.
    game::walletOp("ammunition shop", [&] {
        eng::PrefStore& prefs = game::prefs();
        bm.DelCoins(row->price);
        prefs.setInt(pack->key, game::addCash(prefs.getInt(pack->key), pack->rounds));
    });
    front::refreshCoins();
    RefItem();
}

// The state is looked up by the row's id but the count by its position, so the two agree only
// while the rows are listed in id order.
void ShopPanel::RefItem() {
    for (size_t i = 0; i < skinItems.size(); ++i)
        if (SkinItem* r = skinItems[i].get()) {
            r->UpdateState(game::prefs().getInt(front::itemKey(SaveSkinName, r->id)));
            r->RefreshAmmo(static_cast<int>(i));
        }
}

void ShopPanel::Use(int id) {
    buttonSound();
    // Ammunition rows are never owned, so their stored states stay 0; only the choice is kept.
    game::walletOp("ammunition shop", [id] { game::prefs().setInt(game::keys::AmmoChoice, id); });
    RefItem();
}

void ShopPanel::ChangeCoins() {
    coinLabel(coins);
}

void ShopPanel::ShowPanel() {
    PanelFadeIn();
    AdShow::AdCom();
}

// Counterpart of ShowPanel: AdCom is called on opening and AdHome on closing. The callback is
// moved into the base call and must not be used after it.
void ShopPanel::HidePanel(std::function<void()> callback) {
    BasePanel::HidePanel(std::move(callback));
    AdShow::AdHome();
}

void ShopPanel::describe(eng::Describe<ShopPanel>& d) {
    d.base<BasePanel>();
    d.field("coins", &ShopPanel::coins);
    d.field("CloseBtn", &ShopPanel::CloseBtn);
    d.field("GetCoinsBtn", &ShopPanel::GetCoinsBtn);
    d.field("RoleForm", &ShopPanel::RoleForm);
    d.field("skinItems", &ShopPanel::skinItems);
    d.field("SaveSkinName", &ShopPanel::SaveSkinName);
    d.field("SaveWearName", &ShopPanel::SaveWearName);
    d.field("skinShopBtn", &ShopPanel::skinShopBtn);
    d.field("gunShopBtn", &ShopPanel::gunShopBtn);
    d.field("videoSkinShopBtn", &ShopPanel::videoSkinShopBtn);
    d.op("Buy", &ShopPanel::Buy);
    d.op("Use", &ShopPanel::Use);
    d.op("RefItem", &ShopPanel::RefItem);
    d.op("ChangeCoins", &ShopPanel::ChangeCoins);
    d.op("ChangeBrawn", &ShopPanel::ChangeBrawn);
}

// Skin shop

SkinItem* SkinShopPanel::item(int id) {
    return id >= 0 && id < static_cast<int>(skinItems.size()) ? skinItems[id].get() : nullptr;
}

void SkinShopPanel::Init() {
    ChangeCoins();
    wire(CloseBtn, [] { UIManager1::Instance().HidePanel<SkinShopPanel>(); });
    wire(GetCoinsBtn, [] { UIManager1::Instance().ShowPanel<GetCoinsPanel>(); });
    eng::PrefStore& prefs = game::prefs();
    for (auto& row : skinItems) {
        SkinItem* r = row.get();
        if (!r) continue;
        const std::string key = front::itemKey(SaveSkinName, r->id);
        // Only a stored 0 triggers this. Once another skin has been put on, skin 0 is stored as 1,
        // so later openings leave the player's choice alone.
        if (r->id == 0 && prefs.getInt(key) == 0) {
            // Skin 0 is owned and worn from the first opening.
            game::walletOp("skin shop", [&] {
                prefs.setInt(key, 2);
                prefs.setInt(SaveCurrentSkinName, 0);
            });
        }
        r->UpdateState(prefs.getInt(key));
    }
}

// A bought skin is stored as 1, owned but not worn; the player still has to press its use button,
// which goes through Use.
void SkinShopPanel::Buy(int id) {
    buttonSound();
    SkinItem* r = item(id);
    if (!r) return;
    BrawnManager& bm = BrawnManager::Instance();
    if (bm.Coins() < r->price) {
        UIManager1::Instance().ShowPanel<GetCoinsPanel>();
        return;
    }
    game::walletOp("skin shop", [&] {
        bm.DelCoins(r->price);
        game::prefs().setInt(front::itemKey(SaveSkinName, r->id), 1);
    });
    front::refreshCoins();
    RefItem();
}

namespace front {
namespace {
// Catalogues hold a handful of skins; ids past this are never written.
constexpr int kMaxSkins = 16;

// The player wears one skin: putting on one of a catalogue takes off the
// other catalogue's and leaves it on its starting skin, the plain look.
void takeOff(eng::PrefStore& prefs, const SkinKeys& other) {
    for (int id = 0; id < kMaxSkins; ++id) {
        const std::string key = itemKey(other.state, id);
        if (prefs.getInt(key) == 2) prefs.setInt(key, 1);
    }
    prefs.setInt(itemKey(other.state, 0), 2);
    prefs.setInt(other.current, 0);
}

// The current number counts only if that skin's own state is also 2. Current 3 with state 1 gives
// -1. The range test comes first, so no key is built from an id outside 0..15.
int inUse(eng::PrefStore& prefs, const SkinKeys& keys) {
    const int id = prefs.getInt(keys.current);
    return id >= 0 && id < kMaxSkins && prefs.getInt(itemKey(keys.state, id)) == 2 ? id : -1;
}
}  // namespace

// Ownership is read through GunOwned, while the gun shop writes it under saveGunName; both must
// name the same prefix or a bought gun would fall back to gun 0 here.
int gunInHand(eng::PrefStore& prefs) {
    const int id = prefs.getInt(game::keys::GunInHand);
    return id > 0 && prefs.getInt(game::keys::GunOwned.at(id)) == 1 ? id : 0;
}

// A video skin other than 0 wins, and the coin catalogue is then not read. After coin skin 2 is
// put on, takeOff has left the video side at 0, which becomes -1, so the result is coin 2. With
// video skin 3 worn the result is video 3 and coin -1.
Worn wornSkin(eng::PrefStore& prefs) {
    Worn w;
    w.video = inUse(prefs, kVideoSkins);
    if (w.video == 0) w.video = -1;  // the starting video skin is the plain look
    if (w.video < 0) w.coin = inUse(prefs, kCoinSkins);
    return w;
}
}  // namespace front

// Puts on a skin in three steps inside one walletOp: demote whatever is worn here, mark the chosen
// one, reset the video catalogue.
void SkinShopPanel::Use(int id) {
    buttonSound();
    SkinItem* chosen = item(id);
    if (!chosen) return;
    game::walletOp("skin shop", [&] {
        eng::PrefStore& prefs = game::prefs();
        for (auto& row : skinItems)
            if (SkinItem* r = row.get()) {
                const std::string key = front::itemKey(SaveSkinName, r->id);
                // Demoting comes before marking. If the chosen skin is already worn it drops to 1
                // here and is raised to 2 again below; the other way round it would end up merely
                // owned.
                if (prefs.getInt(key) == 2) prefs.setInt(key, 1);
            }
        prefs.setInt(front::itemKey(SaveSkinName, chosen->id), 2);
        prefs.setInt(SaveCurrentSkinName, chosen->id);
        // Without this a video skin would stay worn, and wornSkin would prefer it to the coin skin
        // just chosen. The keys in kVideoSkins must match those the video-skin shop writes.
        front::takeOff(prefs, front::kVideoSkins);
    });
    RefItem();
}

void SkinShopPanel::RefItem() {
    for (auto& row : skinItems)
        if (SkinItem* r = row.get())
            r->UpdateState(game::prefs().getInt(front::itemKey(SaveSkinName, r->id)));
}

void SkinShopPanel::ChangeCoins() {
    coinLabel(coins);
}

void SkinShopPanel::ShowPanel() {
    PanelFadeIn();
    AdShow::AdCom();
}

void SkinShopPanel::HidePanel(std::function<void()> callback) {
    BasePanel::HidePanel(std::move(callback));
    AdShow::AdHome();
}

void SkinShopPanel::describe(eng::Describe<SkinShopPanel>& d) {
    d.base<BasePanel>();
    d.field("coins", &SkinShopPanel::coins);
    d.field("CloseBtn", &SkinShopPanel::CloseBtn);
    d.field("GetCoinsBtn", &SkinShopPanel::GetCoinsBtn);
    d.field("skinItems", &SkinShopPanel::skinItems);
    d.field("SaveSkinName", &SkinShopPanel::SaveSkinName);
    d.field("SaveCurrentSkinName", &SkinShopPanel::SaveCurrentSkinName);
    d.op("Buy", &SkinShopPanel::Buy);
    d.op("Use", &SkinShopPanel::Use);
    d.op("RefItem", &SkinShopPanel::RefItem);
    d.op("ChangeCoins", &SkinShopPanel::ChangeCoins);
}

// Gun shop

void GunsItem::describe(eng::Describe<GunsItem>& d) {
    d.field("id", &GunsItem::id);
    d.field("name", &GunsItem::name);
    d.field("nameCh", &GunsItem::nameCh);
    d.field("price", &GunsItem::price);
    d.field("state", &GunsItem::state);
    d.field("Damage", &GunsItem::Damage);
    d.field("Accuracy", &GunsItem::Accuracy);
    d.field("FireRate", &GunsItem::FireRate);
    d.field("Portablity", &GunsItem::Portablity);
    d.field("Bullets", &GunsItem::Bullets);
}

// Searches by the id on the gun, so unlike the skin rows the guns may be listed in any order.
// Empty slots are skipped, and an unknown id gives null.
GunsItem* GunShopPanel::gun(int id) {
    for (auto& g : gunsItems)
        if (g && g->id == id) return g.get();
    return nullptr;
}

void GunShopPanel::Init() {
    GetGun(0);
    ChangeCoins();
    wire(coinsBtn, [] { UIManager1::Instance().ShowPanel<GetCoinsPanel>(); });
    wire(closeBtn, [] { UIManager1::Instance().HidePanel<GunShopPanel>(); });
    // Both buttons read selectGunId at the time of the click, so they act on the gun then on
    // display, not the one shown when they were wired.
    wire(buyBtn, [this] { BuyGun(selectGunId); });
    wire(UseBtn, [this] { UseGun(selectGunId); });
}

// Fills one bar from empty in steps of a hundredth, waiting 0.01 game seconds before each. A
// target of 0.5 ends after step 50, a target of 0.555 is rounded up to 0.56, and a target of 0
// leaves the bar empty.
eng::Routine GunShopPanel::fillBar(eng::Handle<eng::Picture> bar, float target, int generation) {
    if (eng::Picture* p = bar.get()) p->setFillAmount(0);
    // Counted in whole steps so the float sum cannot drift past a round target.
    for (int step = 0; static_cast<float>(step) / 100.0f < target;) {
        co_await eng::GameSeconds{0.01};
        eng::Picture* p = bar.get();
        // Checked after each wait because both can change meanwhile: the picture may be gone, or
        // another GetGun call may have raised the generation, and two routines would then fight
        // over one bar.
        if (!p || generation != barGeneration_) co_return;
        ++step;
        p->setFillAmount(static_cast<float>(step) / 100.0f);
    }
}

// Puts a gun on display and redraws everything that depends on it; buying and using also end here
// to refresh the view. An unknown id leaves the gun on display and the selection untouched.
void GunShopPanel::GetGun(int id) {
    GunsItem* g = gun(id);
    if (!g) {
        eng::logWarning("gun shop: there is no gun ", id);
        return;
    }
    selectGunId = id;
    // All models are hidden first and the selected one shown after, so the gun shown before needs
    // no tracking.
    for (auto& other : gunsItems)
        if (other) other->entity().setActive(false);
    g->entity().setActive(true);
    setText(GunName, AdShow::AdFanYi(g->nameCh, g->name));
    // Raised before the new routines start: they carry the new number, while those of the earlier
    // call find a mismatch at their next wake and stop. Showing the same gun again also restarts
    // its bars.
    const int generation = ++barGeneration_;
    const std::pair<eng::Ref<eng::Picture>*, float> bars[] = {{&damageBar, g->Damage},
                                                              {&accuracyBar, g->Accuracy},
                                                              {&fireRateBar, g->FireRate},
                                                              {&portablityBar, g->Portablity},
                                                              {&bulletsBar, g->Bullets}};
    for (auto& [bar, target] : bars)
        if (eng::Picture* p = bar->get())
            startRoutine(fillBar(eng::Handle<eng::Picture>(p), target, generation));
    eng::PrefStore& prefs = game::prefs();
    const std::string key = front::itemKey(saveGunName, id);
    g->state = prefs.getInt(key);
    if (id == 0) {
        // Gun 0 is always owned.
        g->state = 1;
        if (prefs.getInt(key) != 1) game::walletOp("gun shop", [&] { prefs.setInt(key, 1); });
    }
    // gunInHand already falls back to gun 0, so gun 0 gets the in-use mark when the stored gun is
    // not owned. An owned gun shows either the use button or the mark, and one not owned shows
    // only the buy button.
    const bool inHand = g->state == 1 && front::gunInHand(prefs) == id;
    show(UseBtn, g->state == 1 && !inHand);
    show(UsedBtn, inHand);
    if (g->state == 1) {
        setText(GunPrice, AdShow::AdFanYi("已拥有", "Owned"));
        show(buyBtn, false);
    } else {
        setText(GunPrice, std::to_string(g->price) + AdShow::AdFanYi(" 金币", " Coins"));
        show(buyBtn, true);
    }
}

// A gun bought is for use: it goes into the player's hand as the rifle of every mission.
void GunShopPanel::UseGun(int id) {
    GunsItem* g = gun(id);
    eng::PrefStore& prefs = game::prefs();
    // Guns that are unknown or not owned are refused. Gun 0 passes without a look at the store,
    // because it counts as owned in any case.
    if (!g || (id != 0 && prefs.getInt(front::itemKey(saveGunName, id)) != 1)) return;
    // One stored number names the gun in hand, so replacing it is enough; no other gun's state has
    // to be demoted as with skins.
    game::walletOp("gun shop", [&] { prefs.setInt(game::keys::GunInHand, id); });
    GetGun(id);
}

void GunShopPanel::BuyGun(int id) {
    GunsItem* g = gun(id);
    if (!g) return;
    BrawnManager& bm = BrawnManager::Instance();
    if (bm.Coins() < g->price) {
        UIManager1::Instance().ShowPanel<GetCoinsPanel>();
        return;
    }
    // Payment, ownership and the gun in hand are written in the same walletOp. Ownership matters
    // to the last one, since gunInHand ignores a gun that is not stored as owned.
    game::walletOp("gun shop", [&] {
        bm.DelCoins(g->price);
        game::prefs().setInt(front::itemKey(saveGunName, id), 1);
        game::prefs().setInt(game::keys::GunInHand, id);
    });
    // Comes after the writes because GetGun reads ownership and the gun in hand back from the
    // store to choose the buttons.
    GetGun(id);
    front::refreshCoins();
    if (MsgPanel* msg = UIManager1::Instance().ShowPanel<MsgPanel>())
        msg->setMessage("购买商品成功!", "Buy item successful!");
}

void GunShopPanel::ChangeCoins() {
    coinLabel(coins);
}

// Each opening starts again from gun 0, whichever gun was on display or in hand before, and reads
// the coins afresh because they may have changed elsewhere.
void GunShopPanel::ShowPanel() {
    PanelFadeIn();
    GetGun(0);
    ChangeCoins();
    AdShow::AdCom();
}

void GunShopPanel::HidePanel(std::function<void()> callback) {
    BasePanel::HidePanel(std::move(callback));
    AdShow::AdHome();
}

void GunShopPanel::describe(eng::Describe<GunShopPanel>& d) {
    d.base<BasePanel>();
    d.field("gunsItems", &GunShopPanel::gunsItems);
    d.field("buyBtn", &GunShopPanel::buyBtn);
    d.field("UseBtn", &GunShopPanel::UseBtn);
    d.field("UsedBtn", &GunShopPanel::UsedBtn);
    d.field("GunName", &GunShopPanel::GunName);
    d.field("GunPrice", &GunShopPanel::GunPrice);
    d.field("damageBar", &GunShopPanel::damageBar);
    d.field("accuracyBar", &GunShopPanel::accuracyBar);
    d.field("fireRateBar", &GunShopPanel::fireRateBar);
    d.field("portablityBar", &GunShopPanel::portablityBar);
    d.field("bulletsBar", &GunShopPanel::bulletsBar);
    d.field("coins", &GunShopPanel::coins);
    d.field("coinsBtn", &GunShopPanel::coinsBtn);
    d.field("closeBtn", &GunShopPanel::closeBtn);
    d.field("saveGunName", &GunShopPanel::saveGunName);
    d.field("selectGunId", &GunShopPanel::selectGunId);
    d.op("GetGun", &GunShopPanel::GetGun);
    d.op("BuyGun", &GunShopPanel::BuyGun);
    d.op("UseGun", &GunShopPanel::UseGun);
    d.op("ChangeCoins", &GunShopPanel::ChangeCoins);
}

// Video-skin shop

void UnlockSkinItem::onStart() {
    // Finds the shop by climbing the parents at click time. Both listeners hold their own copy of
    // this lambda, so it can outlive onStart.
    auto owner = [this]() -> UnlockSkinShopPanel* {
        for (eng::Entity* e = &entity(); e; e = e->parent())
            if (auto* s = e->get<UnlockSkinShopPanel>()) return s;
        return nullptr;
    };
    if (eng::Button* b = unlockBtn.get())
        b->addListener([this, owner] {
            if (UnlockSkinShopPanel* s = owner()) s->UnLock(id);
            if (BKMusic* m = BKMusic::instance.get()) m->PlaySound("Sounds/Button");
        });
    // An unlocked skin is put on with its button; the one in use shows its marker instead.
    if (eng::Button* b = unlockedBtn.get())
        b->addListener([this, owner] {
            if (UnlockSkinShopPanel* s = owner()) s->Use(id);
        });
}

void UnlockSkinItem::UpdateState(int s) {
    state = s;
    if (s < 0 || s > 2) return;
    show(unlockBtn, s == 0);
    show(unlockedBtn, s == 1);
    show(usedBtn, s == 2);
}

void UnlockSkinItem::describe(eng::Describe<UnlockSkinItem>& d) {
    d.field("id", &UnlockSkinItem::id);
    d.field("state", &UnlockSkinItem::state);
    d.field("unlockBtn", &UnlockSkinItem::unlockBtn);
    d.field("unlockedBtn", &UnlockSkinItem::unlockedBtn);
    d.field("usedBtn", &UnlockSkinItem::usedBtn);
    d.op("UpdateState", &UnlockSkinItem::UpdateState);
}

void UnlockSkinShopPanel::Init() {
    wire(CloseBtn, [] { UIManager1::Instance().HidePanel<UnlockSkinShopPanel>(); });
    eng::PrefStore& prefs = game::prefs();
    for (auto& row : skinItems) {
        UnlockSkinItem* r = row.get();
        if (!r) continue;
        if (prefs.getInt(front::itemKey(SaveSkinName, 0)) == 0) {
            game::walletOp("video-skin shop", [&] {
                prefs.setInt(front::itemKey(SaveSkinName, r->id), 2);
                prefs.setInt(SaveCurrentSkinName, r->id);
            });
        }
        r->UpdateState(prefs.getInt(front::itemKey(SaveSkinName, r->id)));
    }
}

// The id is remembered in tempId because UnLockSkin takes no argument; it must be set before the
// offer opens.
void UnlockSkinShopPanel::UnLock(int id) {
    tempId = id;
    if (UnlockPanel* offer = UIManager1::Instance().ShowPanel<UnlockPanel>()) offer->OfferSkin();
}

void UnlockSkinShopPanel::UnLockSkin() {
    if (tempId < 0 || tempId >= static_cast<int>(skinItems.size()) || !skinItems[tempId]) {
        eng::logWarning("video-skin shop: there is no skin ", tempId, " to unlock");
        return;
    }
    // The key is worked out before the video starts and copied into the callback, so a change of
    // tempId during the video cannot redirect the reward to another skin.
    const std::string key = front::itemKey(SaveSkinName, skinItems[tempId]->id);
    front::rewardVideo(
        "unlockSkin",
        [self = eng::Handle<UnlockSkinShopPanel>(this), key] {
            // The reward is stored even if the shop panel has gone by then; only the redraw needs
            // the panel. The skin becomes owned, not worn, so the player still puts it on through
            // Use.
            game::walletOp("video-skin shop", [&key] { game::prefs().setInt(key, 1); });
            if (UnlockSkinShopPanel* s = self.get()) s->RefItem();
            UIManager1::Instance().HidePanel<UnlockPanel>();
            AdShow::AdAlert("恭喜成功获得新皮肤!", "Congratulations on successfully obtaining a new skin!");
        },
        [] { AdShow::AdAlert("领取皮肤失败!", "Failed to claim skin!"); });
}

// Mirror of the coin shop's Use: demote the worn video skin, mark the chosen one, then reset the
// coin catalogue. If coin skin 4 was worn, it drops to 1 and coin skin 0 goes to 2.
void UnlockSkinShopPanel::Use(int id) {
    UnlockSkinItem* chosen =
        id >= 0 && id < static_cast<int>(skinItems.size()) ? skinItems[id].get() : nullptr;
    if (!chosen) return;
    game::walletOp("video-skin shop", [&] {
        eng::PrefStore& prefs = game::prefs();
        for (auto& row : skinItems)
            if (UnlockSkinItem* r = row.get()) {
                const std::string key = front::itemKey(SaveSkinName, r->id);
                if (prefs.getInt(key) == 2) prefs.setInt(key, 1);
            }
        prefs.setInt(front::itemKey(SaveSkinName, chosen->id), 2);
        prefs.setInt(SaveCurrentSkinName, chosen->id);
        front::takeOff(prefs, front::kCoinSkins);
    });
    RefItem();
}

// Redraws all rows, because putting on one skin changes two of them: the one taken off and the one
// chosen.
void UnlockSkinShopPanel::RefItem() {
    for (auto& row : skinItems)
        if (UnlockSkinItem* r = row.get())
            r->UpdateState(game::prefs().getInt(front::itemKey(SaveSkinName, r->id)));
}

void UnlockSkinShopPanel::ShowPanel() {
    PanelFadeIn();
    AdShow::AdCom();
}

void UnlockSkinShopPanel::HidePanel(std::function<void()> callback) {
    BasePanel::HidePanel(std::move(callback));
    AdShow::AdHome();
}

void UnlockSkinShopPanel::describe(eng::Describe<UnlockSkinShopPanel>& d) {
    d.base<BasePanel>();
    d.field("CloseBtn", &UnlockSkinShopPanel::CloseBtn);
    d.field("skinItems", &UnlockSkinShopPanel::skinItems);
    d.field("SaveSkinName", &UnlockSkinShopPanel::SaveSkinName);
    d.field("SaveCurrentSkinName", &UnlockSkinShopPanel::SaveCurrentSkinName);
    d.field("tempId", &UnlockSkinShopPanel::tempId);
    d.op("UnLock", &UnlockSkinShopPanel::UnLock);
    d.op("UnLockSkin", &UnlockSkinShopPanel::UnLockSkin);
    d.op("Use", &UnlockSkinShopPanel::Use);
    d.op("RefItem", &UnlockSkinShopPanel::RefItem);
}

// Wear

void WearItem::onStart() {
    setText(priceText, std::to_string(price));
    if (eng::Button* b = buyBtn.get()) b->addListener([] {});
    if (eng::Button* b = UseBtn.get()) b->addListener([] {});
}

void WearItem::UpdateState(int s) {
    state = s;
    drawRow(s, priceObj, buyBtn, UseBtn, UsedBtn);
}

void WearItem::describe(eng::Describe<WearItem>& d) {
    d.field("id", &WearItem::id);
    d.field("price", &WearItem::price);
    d.field("state", &WearItem::state);
    d.field("priceObj", &WearItem::priceObj);
    d.field("priceText", &WearItem::priceText);
    d.field("buyBtn", &WearItem::buyBtn);
    d.field("UseBtn", &WearItem::UseBtn);
    d.field("UsedBtn", &WearItem::UsedBtn);
    d.op("UpdateState", &WearItem::UpdateState);
}

// Hides all wears before showing one, so the result does not depend on which were left active in
// the scene.
void WearEquip::onStart() {
    for (auto& w : wears)
        show(w, false);
    eng::PrefStore& prefs = game::prefs();
    // Wear 0 is a real choice, so a missing key has to be told apart from a stored 0; it becomes
    // -1, and nothing is shown.
    const int n = prefs.has(game::keys::WearInUse) ? prefs.getInt(game::keys::WearInUse) : -1;
    // The list may be shorter than the range of ids: with two wears listed, a stored 3 shows
    // nothing instead of reading past the end.
    if (n >= 0 && n <= 3 && n < static_cast<int>(wears.size())) show(wears[n], true);
}

void WearEquip::describe(eng::Describe<WearEquip>& d) {
    d.field("wears", &WearEquip::wears);
}
