#pragma once
// An enemy gunman of a mission objective: turns to the player, fires at a
// fixed cadence while the player is in range, and owns its health and the
// floating bar that shows it. At death it leaves its objective (the director
// counts an objective's children) and asks for the objective to be re-checked.
// It fires only while no building stands between its gun and the player.
#include "platform/animation/animation.h"
#include "platform/audio/audio.h"
#include "platform/scene/component.h"
#include "platform/scene/types.h"
#include "platform/ui/ui.h"

class GameManager1;

class EnemyFireGrounded : public eng::Component {
  public:
    eng::TemplateRef bullet;
    eng::Ref<eng::Entity> bulletSpawnLocation;
    float fireRate = 1;
    float fireRateSound = 1;
    eng::AudioClipRef gunSound;
    float maxRange = 2500;  // squared distance: 2500 is 50 units
    float enemyHealth = 100;
    float destroyEnemyAfterDeathIn = 3;
    eng::Ref<eng::Entity> mainCanvas;
    eng::Ref<eng::Slider> healthSlider;
    eng::TemplateRef blast;
    bool useBlastOnDeath = false;
    bool lockToYaxis = true;
    float nextFireTime = 0;
    float nextFireTimeSound = 0;
    eng::Ref<eng::Entity> target;
    eng::Vec3 playerPos;
    bool isInRange = false;
    bool dead = false;
    bool triggerAnime = true;
    bool inSight = false;  // no building between the muzzle and the target this frame

    void ReduceEnemyHealth(float damage);
    void StartAnimation();
    void StopAnimation();
    int shotsFired() const { return shots_; }
    // A sight ray is long and its answer seldom changes: it is asked again once either
    // end has moved, or after this many frames for what moved between still ends.
    static constexpr int kRecheckFrames = 4;

    void onStart() override;
    void onFrame() override;
    static void describe(eng::Describe<EnemyFireGrounded>& d);

  private:
    void showBarIfSeen(GameManager1* gm);
    eng::Handle<eng::AudioSource> audioSource_;
    eng::Handle<eng::Animator> anime_;
    int shots_ = 0;
    // Whether the city's fixed geometry stands between two points, as last asked.
    class Sight {
      public:
        bool ask(eng::World& w, const eng::Entity* looker, eng::Vec3 from, eng::Vec3 to,
                 const eng::Entity* ignore);
        void forget() { looker_ = nullptr; }

      private:
        const eng::Entity* looker_ = nullptr;  // none: ask at the next frame
        eng::Vec3 from_, to_;
        int64_t frame_ = 0;
        bool clear_ = false;
    };
    // Turns an object to look at a point, once for each new point or move of the object.
    class Facing {
      public:
        void face(eng::Entity& e, eng::Vec3 aim, bool upright);

      private:
        eng::Vec3 aim_;
        bool upright_ = false;
        const eng::Entity* parent_ = nullptr;
        uint64_t version_ = ~0ull;
    };
    Facing facing_, canvasFacing_;
    Sight barSight_;  // from the camera to the bar
    Sight gunSight_;  // from the muzzle to the target
};
