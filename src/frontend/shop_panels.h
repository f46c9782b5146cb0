#pragma once
// The shops: ammunition for coins (the one the main menu opens), character
// skins for coins, guns for coins with their five stat bars, and skins for a
// rewarded video. An item's state is stored under its catalogue's key prefix
// followed by its id: 0 not owned, 1 owned, 2 in use.
#include <string>
#include <string_view>
#include <vector>

#include "core/wallet/keys.h"
#include "frontend/BasePanel.h"
#include "platform/scene/routine.h"

namespace eng {
class PrefStore;
}

namespace front {
// Where a skin catalogue keeps its items' states and the one in use.
struct SkinKeys {
    const char* state;
    const char* current;
};
inline constexpr SkinKeys kCoinSkins{"BorikItemSkin", "CurrentBorikSkinNum"};
inline constexpr SkinKeys kVideoSkins{"MisArItemSkin", "CurrentMisarSkinNum"};
// The skin the player wears: a video skin's id in `video`, else a coin skin's in `coin`; -1 for none.
struct Worn {
    int coin = -1, video = -1;
};
Worn wornSkin(eng::PrefStore& prefs);
// The gun of the gun shop the player carries as the rifle: the one put in hand
// while it is owned, else gun 0, which always is.
int gunInHand(eng::PrefStore& prefs);
}  // namespace front

// The shops whose rows are SkinItems: a row asks the shop it sits in.
class RowShop {
  public:
    virtual ~RowShop() = default;
    virtual void Buy(int id) = 0;
    virtual void Use(int id) = 0;
};

// One row of the ammunition shop or the skin shop.
class SkinItem : public eng::Component {
  public:
    int id = 0;
    eng::Ref<eng::Label> num;  // the ammunition count; skins have none
    int price = 0;
    int state = 0;
    eng::Ref<eng::Entity> priceObj;
    eng::Ref<eng::Label> priceText;
    eng::Ref<eng::Button> buyBtn, UseBtn, UsedBtn;

    void UpdateState(int s);
    // The stored count of weapon n (0 rifle, 1 rockets, 2 machine gun); others change nothing.
    void RefreshAmmo(int n);
    void onStart() override;
    static void describe(eng::Describe<SkinItem>& d);

  private:
    RowShop* shop();
};

class ShopPanel : public BasePanel, public RowShop {
  public:
    eng::Ref<eng::Label> coins;
    eng::Ref<eng::Button> CloseBtn, GetCoinsBtn;
    eng::Ref<eng::Entity> RoleForm;
    std::vector<eng::Ref<SkinItem>> skinItems;
    std::string SaveSkinName{game::keys::AmmoRowState.name};
    std::string SaveWearName{game::keys::AmmoWearState.name};
    // The doors to the other three catalogues.
    eng::Ref<eng::Button> skinShopBtn, gunShopBtn, videoSkinShopBtn;

    void Buy(int id) override;
    void Use(int id) override;
    void RefItem();
    void ChangeCoins();
    void ChangeBrawn() {}
    void ShowPanel() override;
    void HidePanel(std::function<void()> callback) override;
    static void describe(eng::Describe<ShopPanel>& d);

    // The ammunition key and the rounds a pack of row `id` adds; null for any other row.
    struct Pack {
        std::string_view key;
        int rounds;
    };
    static const Pack* packOf(int id);

  protected:
    void Init() override;
};

class SkinShopPanel : public BasePanel, public RowShop {
  public:
    eng::Ref<eng::Label> coins;
    eng::Ref<eng::Button> CloseBtn, GetCoinsBtn;
    std::vector<eng::Ref<SkinItem>> skinItems;
    std::string SaveSkinName{game::keys::SkinState.name};
    std::string SaveCurrentSkinName{game::keys::SkinInUse.name};

    void Buy(int id) override;
    void Use(int id) override;
    void RefItem();
    void ChangeCoins();
    void ShowPanel() override;
    void HidePanel(std::function<void()> callback) override;
    static void describe(eng::Describe<SkinShopPanel>& d);

  protected:
    void Init() override;

  private:
    SkinItem* item(int id);
};

// One gun of the gun shop, its values authored; the stats are bar fills in 0..1.
class GunsItem : public eng::Component {
  public:
    int id = 0;
    std::string name, nameCh;
    int price = 0;
    int state = 0;
    float Damage = 0, Accuracy = 0, FireRate = 0, Portablity = 0, Bullets = 0;
    static void describe(eng::Describe<GunsItem>& d);
};

class GunShopPanel : public BasePanel {
  public:
    std::vector<eng::Ref<GunsItem>> gunsItems;
    eng::Ref<eng::Button> buyBtn;
    eng::Ref<eng::Button> UseBtn, UsedBtn;  // put an owned gun in hand; the mark of the one in hand
    eng::Ref<eng::Label> GunName, GunPrice;
    eng::Ref<eng::Picture> damageBar, accuracyBar, fireRateBar, portablityBar, bulletsBar;
    eng::Ref<eng::Label> coins;
    eng::Ref<eng::Button> coinsBtn, closeBtn;
    std::string saveGunName{game::keys::GunOwned.name};
    int selectGunId = 0;

    void GetGun(int id);
    void BuyGun(int id);
    void UseGun(int id);
    void ChangeCoins();
    void ShowPanel() override;
    void HidePanel(std::function<void()> callback) override;
    static void describe(eng::Describe<GunShopPanel>& d);

  protected:
    void Init() override;

  private:
    GunsItem* gun(int id);
    eng::Routine fillBar(eng::Handle<eng::Picture> bar, float target, int generation);
    // Showing another gun stops the bars of the one before.
    int barGeneration_ = 0;
};

class UnlockSkinItem : public eng::Component {
  public:
    int id = 0;
    int state = 0;
    // Unlock for a video; put on (an owned skin); the in-use marker.
    eng::Ref<eng::Button> unlockBtn, unlockedBtn, usedBtn;

    void UpdateState(int s);
    void onStart() override;
    static void describe(eng::Describe<UnlockSkinItem>& d);
};

class UnlockSkinShopPanel : public BasePanel {
  public:
    eng::Ref<eng::Button> CloseBtn;
    std::vector<eng::Ref<UnlockSkinItem>> skinItems;
    std::string SaveSkinName{game::keys::VideoSkinState.name};
    std::string SaveCurrentSkinName{game::keys::VideoSkinInUse.name};
    int tempId = 0;

    // Offers skin `id` for a video.
    void UnLock(int id);
    // The video for the offered skin.
    void UnLockSkin();
    void Use(int id);
    void RefItem();
    void ShowPanel() override;
    void HidePanel(std::function<void()> callback) override;
    static void describe(eng::Describe<UnlockSkinShopPanel>& d);

  protected:
    void Init() override;
};

// A wear of the character; its buttons do nothing yet.
class WearItem : public eng::Component {
  public:
    int id = 0, price = 0, state = 0;
    eng::Ref<eng::Entity> priceObj;
    eng::Ref<eng::Label> priceText;
    eng::Ref<eng::Button> buyBtn, UseBtn, UsedBtn;

    void UpdateState(int s);
    void onStart() override;
    static void describe(eng::Describe<WearItem>& d);
};

// Shows the wear stored under "CurrentWearNum" (0..3) on a character; none when unset.
class WearEquip : public eng::Component {
  public:
    std::vector<eng::Ref<eng::Entity>> wears;
    void onStart() override;
    static void describe(eng::Describe<WearEquip>& d);
};

class SkinAmmo : public eng::Component {};
